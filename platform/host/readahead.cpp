// The read-ahead of a tree walk. Every directory ahead of the walk is a
// node of one list in the walk's order (pre-order, subdirectories by DOS
// name): the walk takes the list's head. A node is first unread, then being
// read by a worker, then read; when it is read its subdirectories go into
// the list right after it, unread, which is where the walk comes to them.
// The unread nodes are also on a second list in the same order, so that a
// worker always takes the first unread directory: the one the walk needs
// soonest. The walk sees every directory exactly where it would have read
// it itself.
//
// Bounded: the workers stop taking directories while the results waiting
// for the walk reach a limit (one of them goes on with the first unread
// directory, which the walk needs before any of those). A directory's
// descriptor is held only while some of its subdirectories are still to be
// opened (through it, never by a path); when too many are held at once (a
// tree whose every level still has subdirectories to come) the read-ahead
// gives up and the walk reads the rest itself.
#include "platform/host/readahead.h"

#include "platform/host/treeread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {


// A directory whose subdirectories are being opened through it.
struct SharedDir {
    int Fd;
    std::atomic<int> Refs;
};

std::atomic<int> HeldDirs{0};

void Release(SharedDir* d) {
    if (d && d->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ::close(d->Fd);
        HeldDirs.fetch_sub(1, std::memory_order_relaxed);
        delete d;
    }
}

enum class NodeState { Unread, Reading, Read, GiveUp };

// One directory ahead of the walk.
struct Node {
    Node* Next = nullptr;  // in the walk's order
    Node* NextUnread = nullptr;
    Node* PrevUnread = nullptr;
    NodeState State = NodeState::Unread;
    SharedDir* Parent = nullptr;  // one reference, given back once it is opened
    int OwnFd = -1;               // the walk's root comes open
    std::string Host;
    uint64_t Ino = 0;
    dev_t Device = 0;
    bool MountPoint = false;
    TreeResult* Result = nullptr;
};

struct Pool {
    std::mutex Lock;
    std::condition_variable WorkWanted;
    std::condition_variable ResultCame;
    Node* Head = nullptr;  // what the walk takes next
    Node* Tail = nullptr;
    Node* FirstUnread = nullptr;
    Node* LastUnread = nullptr;
    std::vector<std::thread> Threads;
    HostMount Mount;
    size_t Waiting = 0;  // read results not yet taken
    size_t WaitingLimit = 0;
    size_t Reading = 0;
    int Idle = 0;   // workers waiting for work
    int Woken = 0;  // of them, those already told to look again
    int Budget = 0;
    bool WalkWaits = false;
    bool GaveUp = false;
    bool Stopping = false;
    bool Active = false;
    TreeReader WalkReader;  // for the directories the walk reads itself
};

// Never destroyed, so that a program ending in the middle of a walk never
// destroys it under its workers.
Pool& P() {
    static Pool* pool = new Pool;
    return *pool;
}

thread_local bool OnWorker = false;

void WakeOne(Pool& p) {
    if (p.Idle > p.Woken) {
        p.Woken++;
        p.WorkWanted.notify_one();
    }
}

void Unlink(Pool& p, Node* n) {
    (n->PrevUnread ? n->PrevUnread->NextUnread : p.FirstUnread) = n->NextUnread;
    (n->NextUnread ? n->NextUnread->PrevUnread : p.LastUnread) = n->PrevUnread;
    n->NextUnread = n->PrevUnread = nullptr;
}

// The first unread directory, when one may be taken now: while results
// wait up to the limit, only the one the walk needs next (before all of
// them) is read, by one worker at a time.
Node* TakeUnread(Pool& p) {
    if (p.GaveUp) return nullptr;
    Node* n = p.FirstUnread;
    while (n && n->State != NodeState::Unread) n = n->NextUnread;
    if (!n) return nullptr;
    if (p.Waiting >= p.WaitingLimit && (n != p.FirstUnread || p.Reading > 0)) return nullptr;
    n->State = NodeState::Reading;
    p.Reading++;
    return n;
}

// Reads a taken directory (without the lock).
TreeResult* ReadNode(Node& n, TreeReader& reader, const HostMount& mount, SharedDir*& shared) {
    auto* r = new TreeResult;
    int fd = n.OwnFd;
    n.OwnFd = -1;
    if (fd < 0 && n.Parent && !n.MountPoint) fd = OpenBelow(n.Parent->Fd, n.Host.c_str(), O_RDONLY | O_DIRECTORY, mount);
    Release(n.Parent);
    n.Parent = nullptr;
    if (fd >= 0) reader.Read(fd, mount, *r);
    r->SelfHost = std::move(n.Host);
    r->SelfIno = n.Ino;
    r->SelfDevice = n.Device;
    size_t toOpen = 0;
    for (const TreeSubdir& s : r->Subdirs) toOpen += s.MountPoint ? 0 : 1;
    shared = nullptr;
    if (toOpen > 0 && fd >= 0) {
        shared = new SharedDir{fd, {int(toOpen)}};
        HeldDirs.fetch_add(1, std::memory_order_relaxed);
        fd = -1;
    }
    if (fd >= 0) ::close(fd);
    return r;
}

// Under the lock: the read directory's subdirectories come right after it,
// in both lists, where it stood.
void Publish(Pool& p, Node* n, TreeResult* r, SharedDir* shared) {
    n->Result = r;
    n->State = NodeState::Read;
    p.Reading--;
    p.Waiting++;
    Node* after = n->Next;
    Node* at = n;
    Node* unreadAfter = n->NextUnread;
    Node* unreadAt = n->PrevUnread;
    Unlink(p, n);
    for (const TreeSubdir& s : r->Subdirs) {
        auto* c = new Node;
        c->Host = r->HostOf(s);
        c->Ino = s.Ino;
        c->Device = s.Device;
        c->MountPoint = s.MountPoint;
        c->Parent = s.MountPoint ? nullptr : shared;
        at->Next = c;
        at = c;
        c->PrevUnread = unreadAt;
        (unreadAt ? unreadAt->NextUnread : p.FirstUnread) = c;
        unreadAt = c;
    }
    at->Next = after;
    if (!after) p.Tail = at;
    if (unreadAt) {
        unreadAt->NextUnread = unreadAfter;
        (unreadAfter ? unreadAfter->PrevUnread : p.LastUnread) = unreadAt;
    }
    if (HeldDirs.load(std::memory_order_relaxed) > p.Budget) {
        // From here on the walk reads itself: what follows is not read.
        auto* stop = new Node;
        stop->State = NodeState::GiveUp;
        stop->Next = n->Next;
        n->Next = stop;
        if (p.Tail == n) p.Tail = stop;
        p.GaveUp = true;
    }
    if (p.WalkWaits && p.Head == n) p.ResultCame.notify_one();
    for (size_t k = 0; k < r->Subdirs.size() && p.Idle > p.Woken; k++) WakeOne(p);
}

void Work(Pool& p) {
    OnWorker = true;
    // Signals are the program's main thread's business.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    TreeReader reader;
    std::unique_lock<std::mutex> lock(p.Lock);
    while (!p.Stopping) {
        Node* n = TakeUnread(p);
        if (!n) {
            p.Idle++;
            p.WorkWanted.wait(lock);
            p.Idle--;
            if (p.Woken > 0) p.Woken--;
            continue;
        }
        lock.unlock();
        SharedDir* shared;
        TreeResult* r = ReadNode(*n, reader, p.Mount, shared);
        lock.lock();
        Publish(p, n, r, shared);
    }
}

void FreeNode(Node* n) {
    Release(n->Parent);
    if (n->OwnFd >= 0) ::close(n->OwnFd);
    delete n->Result;
    delete n;
}

// The program ends in the middle of a walk (the out-of-memory stop): the
// workers are stopped first, unless the walk was stopped inside the
// read-ahead itself (then they end with the process).
void StopAtExit() {
    Pool& p = P();
    if (!p.Active || OnWorker || !p.Lock.try_lock()) return;
    p.Lock.unlock();
    StopReadAhead();
}

int DescriptorBudget() {
    struct rlimit r;
    long limit = ::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != RLIM_INFINITY ? long(r.rlim_cur) : 1024;
    // Half of what is left after what the program itself may hold.
    return int(std::clamp<long>((limit - 64) / 2, 16, 4096));
}

}  // namespace

int ReadAheadWorkers() {
    const char* set = std::getenv("DORVA_READAHEAD");
    if (set && *set) {
        char* end = nullptr;
        long n = std::strtol(set, &end, 10);
        if (end && *end == 0 && n >= 0) return int(std::min<long>(n, 64));
    }
    unsigned cores = std::thread::hardware_concurrency();
    return int(std::clamp<unsigned>(cores, 1, 64));
}

bool StartReadAhead(int rootFd, const HostMount& mount, int workers, size_t lookahead) {
    Pool& p = P();
    if (p.Active || workers <= 0) {
        ::close(rootFd);
        return false;
    }
    p.Mount = mount;
    p.Stopping = false;
    p.Idle = p.Woken = 0;
    p.Waiting = p.Reading = 0;
    p.WaitingLimit = std::max<size_t>(lookahead, 1);
    p.WalkWaits = false;
    p.GaveUp = false;
    p.Budget = DescriptorBudget();
    auto* root = new Node;
    root->OwnFd = rootFd;
    p.Head = p.Tail = root;
    p.FirstUnread = p.LastUnread = root;
    p.Active = true;
    // Once: the program ends with the workers stopped; and one malloc arena
    // for all threads, as the workers' allocations are few and small and
    // an arena of their own each would cost more memory than it saves time.
    static bool once = (std::atexit(StopAtExit), mallopt(M_ARENA_MAX, 1), true);
    (void)once;
    for (int i = 0; i < workers; i++) p.Threads.emplace_back(Work, std::ref(p));
    return true;
}

bool NextReadAhead(TreeResult& out) {
    Pool& p = P();
    if (!p.Active) return false;
    std::unique_lock<std::mutex> lock(p.Lock);
    for (;;) {
        Node* n = p.Head;
        if (!n || n->State == NodeState::GiveUp) return false;
        if (n->State == NodeState::Read) {
            p.Head = n->Next;
            if (!p.Head) p.Tail = nullptr;
            if (p.Waiting-- == p.WaitingLimit) WakeOne(p);
            out = std::move(*n->Result);
            FreeNode(n);
            return true;
        }
        if (n->State == NodeState::Unread && p.Idle <= p.Woken) {
            // Every worker is busy: the walk reads what it needs next itself.
            n->State = NodeState::Reading;
            p.Reading++;
            lock.unlock();
            SharedDir* shared;
            TreeResult* r = ReadNode(*n, p.WalkReader, p.Mount, shared);
            lock.lock();
            Publish(p, n, r, shared);
            continue;
        }
        if (n->State == NodeState::Unread) WakeOne(p);
        p.WalkWaits = true;
        p.ResultCame.wait(lock);
        p.WalkWaits = false;
    }
}

void StopReadAhead() {
    Pool& p = P();
    if (!p.Active || OnWorker) return;
    {
        std::lock_guard<std::mutex> lock(p.Lock);
        p.Stopping = true;
    }
    p.WorkWanted.notify_all();
    for (std::thread& t : p.Threads) t.join();
    p.Threads.clear();
    for (Node* n = p.Head; n;) {
        Node* next = n->Next;
        FreeNode(n);
        n = next;
    }
    p.Head = p.Tail = p.FirstUnread = p.LastUnread = nullptr;
    p.Active = false;
}
