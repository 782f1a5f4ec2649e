// The read-ahead of a tree walk. Every directory met is a node of a tree
// that grows as directories are read: reading one gives its subdirectories
// their nodes, in the walk's order (by DOS name). The unread nodes are also
// on one list in that order (a directory's subdirectories take its place
// there), and a worker always takes the first unread one: the one the walk
// needs soonest. A worker publishes what it read and takes its next
// directory under one lock, so a deep chain is read by one thread without
// a hand-off. The walk follows the tree in pre-order: a node already read
// it takes at once; one nobody has taken yet it reads itself, there and
// then; only for one a worker is reading does it wait (briefly spinning,
// then sleeping on the node). A node's state is one atomic word, so taking
// a result costs no lock and wakes nobody.
//
// Bounded: workers stop while the results ahead of the walk reach a limit.
// A directory's descriptor is held only while some of its subdirectories
// are still to be opened (through it, never by a path); when too many are
// held at once the workers stop and, at the first directory they left
// unread, the walk gives up the read-ahead and reads the rest itself.
//
// A worker never meets the out-of-memory stop: while a walk runs, an
// allocation that fails on a worker throws there, the worker gives its
// directory back unread, the workers stop, and the walk reads it itself
// (where a failure does reach the stop). That holds wherever it fails: a
// job a worker runs for another directory's reader is done all the same,
// its failure left for that reader to meet on its own thread, so nobody
// waits for it for ever.
//
// The workers, the unread list and the nodes belong to one read-ahead
// object: made, it starts the workers on its root; ended, it stops and
// joins them and releases every node and descriptor still held.
#include "platform/dosfs/readahead.h"

#include "platform/dosfs/treeread.h"
#include "platform/host/hostdir.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <cstdlib>
#include <fcntl.h>
#include <linux/futex.h>
#include <malloc.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A directory whose subdirectories are being opened through it; the count
// of those held at once is its read-ahead's.
struct SharedDir {
    int Fd;
    std::atomic<int> Refs;
    std::atomic<int>& Held;
};

void Release(SharedDir* d) {
    if (d && d->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ::close(d->Fd);
        d->Held.fetch_sub(1, std::memory_order_relaxed);
        delete d;
    }
}

// A node's state; Sleeper is set beside it while the walk sleeps on it.
constexpr int Unread = 0, Reading = 1, Read = 2, GivenBack = 3;
constexpr int Sleeper = 4;

struct Node {
    std::atomic<int> State{Unread};
    std::atomic<int> Refs{1};
    SharedDir* Parent = nullptr;  // one reference, given back once it is opened
    int OwnFd = -1;               // the walk's root comes open
    bool MountPoint = false;
    bool Listed = false;
    // What its parent's reading gave it; never changed after.
    std::string Host;
    uint64_t Ino = 0;
    dev_t Device = 0;
    uint64_t Stamp = 0;
    uint64_t Code = 0;  // its DOS name, by that reading
    // Once read, what the walk takes: the sums, and the subdirectories as
    // nodes (in the walk's order), each with what its parent's reading
    // gave it. Held as many times as results are read ahead, so no more.
    uint64_t Bytes = 0;
    uint64_t Files = 0;
    std::vector<LinkedFile> Linked;
    int ReadError = 0;  // as TreeDir has them
    bool ReadInPart = false;
    std::vector<Node*> Kids;  // one reference each, for the walk
    // On the list of unread nodes (which holds a reference) until read.
    Node* NextUnread = nullptr;
    Node* PrevUnread = nullptr;
};

// Frees the nodes whose last reference goes, with what they still hold.
void Unref(Node* n) {
    std::vector<Node*> pending;
    for (;;) {
        if (n && n->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            Release(n->Parent);
            if (n->OwnFd >= 0) ::close(n->OwnFd);
            for (Node* k : n->Kids) pending.push_back(k);
            delete n;
        }
        if (pending.empty()) return;
        n = pending.back();
        pending.pop_back();
    }
}

void Wake(std::atomic<int>& word) {
    ::syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
void SleepOn(std::atomic<int>& word, int value) {
    ::syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}
void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Sets a node's state, keeping the walk's mark, and wakes the walk when it
// sleeps on the node.
void SetState(Node* n, int state) {
    if (n->State.exchange(state, std::memory_order_acq_rel) & Sleeper) Wake(n->State);
}

// Takes an unread node (or one given back, for the walk only).
bool Claim(Node* n, bool givenBackToo) {
    int s = n->State.load(std::memory_order_acquire);
    for (;;) {
        int v = s & ~Sleeper;
        if (v != Unread && !(givenBackToo && v == GivenBack)) return false;
        if (n->State.compare_exchange_weak(s, Reading | (s & Sleeper), std::memory_order_acq_rel)) return true;
    }
}

}  // namespace

struct ReadAheadPool final : StatHelpers {
    ReadAheadPool(const HostMount& mount, const ReadAheadSettings& settings);
    // The statx calls of large directories, for any thread.
    void Post(StatJob& job) override;
    bool RunOne() override;

    std::mutex Lock;  // the unread list and the sleeping workers
    std::condition_variable WorkWanted;  // nothing was left unread
    std::condition_variable RoomWanted;  // too many results were ahead
    Node* FirstUnread = nullptr;
    Node* LastUnread = nullptr;
    std::deque<StatJob*> Jobs;  // statx calls of large directories, for any thread
    size_t UnreadCount = 0;  // listed and not yet taken
    int Idle = 0;
    std::vector<std::thread> Threads;
    const HostMount Mount;
    const HashRangeSizes Sizes;
    // Results read ahead of the walk (the walk's own are taken at once).
    std::atomic<long> Ahead{0};
    long Limit = 0;
    long Resume = 0;
    std::atomic<int> LimitSleepers{0};
    std::atomic<bool> WorkersOff{false};  // out of descriptors or of memory
    std::atomic<bool> OutOfDescriptors{false};
    std::atomic<bool> Stopping{false};
    bool Stopped = false;
    int Budget = 0;
    std::atomic<int> HeldDirs{0};  // SharedDirs open at once
    std::vector<Node*> Cursor;  // the walk's way on: the top is the next directory
    TreeReader WalkReader;      // for the directories the walk reads itself
    TreeDir WalkRead;
    std::atomic<size_t> RangesRead{0};  // by the readers that have ended
    std::atomic<int> FailuresLeft{0};
    TreeWalkCounts* Counts = nullptr;
    std::new_handler Before = nullptr;
    ReadAheadPool* Outer = nullptr;  // the one made before it and still running
};

namespace {

using Pool = ReadAheadPool;

thread_local bool OnWorker = false;

// The new handler in place before any read-ahead, and the read-ahead made
// last, for the program's end: both are the process's, not one walk's.
std::atomic<std::new_handler> HandlerOutsideWalks{nullptr};
std::atomic<Pool*> Running{nullptr};

// On a worker an allocation that fails throws, to be caught there; on
// any other thread it goes where it went before the walk.
void WalkNewHandler() {
    if (OnWorker) throw std::bad_alloc();
    std::new_handler before = HandlerOutsideWalks.load();
    if (!before) throw std::bad_alloc();
    before();
}

// What a failing allocation does here: the handler in place is called, as
// operator new calls it when the heap refuses. True when it threw
// bad_alloc (as it does on a worker).
bool MemoryRunsOut() {
    try {
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    } catch (const std::bad_alloc&) {
        return true;
    }
    return false;
}

// One of the failures the settings ask for, taken.
bool TakeFailure(Pool& p) {
    int left = p.FailuresLeft.load(std::memory_order_relaxed);
    while (left > 0) {
        if (p.FailuresLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return true;
    }
    return false;
}

// Reads a taken node's directory and gives its subdirectories their nodes
// (two references each: the walk's and the unread list's). False when
// memory ran out on a worker: the node is as it was, unread.
bool ReadNode(Pool& p, Node& n, TreeReader& reader, TreeDir& r) {
    int fd = n.OwnFd;
    bool opened = false;
    if (fd < 0 && n.Parent && !n.MountPoint) {
        fd = OpenBelow(n.Parent->Fd, n.Host.c_str(), O_RDONLY | O_DIRECTORY, p.Mount);
        opened = fd >= 0;
    }
    SharedDir* shared = nullptr;
    try {
        r.Clear();
        if (fd >= 0) reader.Read(fd, p.Mount, r);
        n.Kids.reserve(r.Subdirs.size());
        for (const TreeSubdir& s : r.Subdirs) {
            auto* c = new Node;
            c->Refs.store(2, std::memory_order_relaxed);
            c->Host = r.HostOf(s);
            c->Ino = s.Ino;
            c->Device = s.Device;
            c->Stamp = s.Stamp;
            c->Code = s.Code;
            c->MountPoint = s.MountPoint;
            n.Kids.push_back(c);
        }
        n.Bytes = r.Bytes;
        n.Files = r.Files;
        n.Linked = std::move(r.Linked);
        n.ReadError = fd < 0 && n.Parent && !n.MountPoint ? -fd : r.ReadError;
        n.ReadInPart = r.ReadInPart;
        // A very large directory leaves no large buffer behind.
        if (r.Subdirs.capacity() > 1024) r = TreeDir();
        size_t toOpen = 0;
        for (Node* c : n.Kids) toOpen += c->MountPoint ? 0 : 1;
        if (toOpen > 0 && fd >= 0) shared = new SharedDir{fd, {int(toOpen)}, p.HeldDirs};
    } catch (const std::bad_alloc&) {
        // On the walk's own thread the failure goes on to the stop.
        if (!OnWorker) throw;
        for (Node* c : n.Kids) delete c;
        n.Kids = std::vector<Node*>();
        if (opened) ::close(fd);
        return false;
    }
    if (shared) {
        p.HeldDirs.fetch_add(1, std::memory_order_relaxed);
        for (Node* c : n.Kids) c->Parent = c->MountPoint ? nullptr : shared;
        fd = -1;
    }
    if (fd >= 0) ::close(fd);
    n.OwnFd = -1;
    Release(n.Parent);
    n.Parent = nullptr;
    if (p.HeldDirs.load(std::memory_order_relaxed) > p.Budget) {
        p.OutOfDescriptors.store(true, std::memory_order_relaxed);
        p.WorkersOff.store(true, std::memory_order_release);
    }
    return true;
}

bool MayWork(Pool& p) {
    return !p.Stopping.load(std::memory_order_acquire) && !p.WorkersOff.load(std::memory_order_acquire) &&
           p.Ahead.load() < p.Limit;
}

// Under the lock: a node read (or given back, with no subdirectories
// known) leaves the unread list, its subdirectories taking its place. Gives
// the list references the caller is to drop (the node's own).
bool Replace(Pool& p, Node* n) {
    Node* before = n->Listed ? n->PrevUnread : nullptr;
    Node* after = n->Listed ? n->NextUnread : p.FirstUnread;
    bool dropped = false;
    if (n->Listed) {
        n->Listed = false;
        n->NextUnread = n->PrevUnread = nullptr;
        dropped = true;
    }
    Node* at = before;
    for (Node* c : n->Kids) {
        c->Listed = true;
        c->PrevUnread = at;
        (at ? at->NextUnread : p.FirstUnread) = c;
        at = c;
    }
    p.UnreadCount += n->Kids.size();
    (at ? at->NextUnread : p.FirstUnread) = after;
    (after ? after->PrevUnread : p.LastUnread) = at;
    return dropped;
}

// Under the lock: the first unread node, taken; null when there is none
// (or none may be taken now).
Node* TakeFirst(Pool& p) {
    if (!MayWork(p)) return nullptr;
    for (Node* n = p.FirstUnread; n; n = n->NextUnread) {
        if ((n->State.load(std::memory_order_acquire) & ~Sleeper) != Unread) continue;
        if (Claim(n, false)) {
            p.UnreadCount--;
            return n;
        }
    }
    return nullptr;
}

void Notify(Pool& p, int idle, size_t more) {
    if (idle == 0 || more == 0) return;
    if (more >= size_t(idle)) {
        p.WorkWanted.notify_all();
    } else {
        for (size_t i = 0; i < more; i++) p.WorkWanted.notify_one();
    }
}

// Publishes a node read (under the lock, with the list) and, for a worker,
// takes the next one in the same hold.
Node* PublishAndTake(Pool& p, Node* n, bool take) {
    Node* next = nullptr;
    int idle;
    size_t more;
    bool drop;
    {
        std::lock_guard<std::mutex> lock(p.Lock);
        drop = Replace(p, n);
        // Before the walk can see it (and free it), while it is still ours.
        if (take) next = TakeFirst(p);
        idle = p.Idle;
        more = p.UnreadCount;
    }
    Notify(p, idle, more);
    SetState(n, Read);
    if (drop) Unref(n);
    return next;
}

// The next node for a worker; null when the walk is over.
Node* Pop(Pool& p) {
    std::unique_lock<std::mutex> lock(p.Lock);
    for (;;) {
        if (!p.Jobs.empty()) {
            // Before any directory: the thread that posted it waits for it.
            StatJob* job = p.Jobs.front();
            p.Jobs.pop_front();
            lock.unlock();
            job->Run();
            lock.lock();
            continue;
        }
        if (p.Stopping.load(std::memory_order_acquire)) return nullptr;
        if (Node* n = TakeFirst(p)) return n;
        if (!p.WorkersOff.load(std::memory_order_acquire) && p.UnreadCount > 0) {
            if (p.Ahead.load() >= p.Limit) {
                // Seen again after the count is up: the walk wakes those it counts.
                p.LimitSleepers.fetch_add(1);
                if (p.Ahead.load() >= p.Limit) p.RoomWanted.wait(lock);
                p.LimitSleepers.fetch_sub(1);
            } else {
                // The walk has just taken the only one: it counts it off under the lock.
                lock.unlock();
                std::this_thread::yield();
                lock.lock();
            }
            continue;
        }
        p.Idle++;
        p.WorkWanted.wait(lock);
        p.Idle--;
    }
}

// A node a worker could not read: the workers stop, and the node is left
// where it stands on the list, for the walk.
void GiveBack(Pool& p, Node* n) {
    p.WorkersOff.store(true, std::memory_order_release);
    SetState(n, GivenBack);
}

void Work(Pool& p) {
    OnWorker = true;
    // The signal mask came from the thread that made it (ReadAhead's
    // constructor): the asynchronous signals blocked, the faults not.
    TreeReader reader(&p, p.Sizes);
    TreeDir read;
    Node* n = Pop(p);
    // A failure the settings ask for comes at a worker's first directory.
    if (n && TakeFailure(p) && MemoryRunsOut()) {
        GiveBack(p, n);
        n = nullptr;
    }
    try {
        for (;;) {
            if (!n) n = Pop(p);
            if (!n) break;
            if (!ReadNode(p, *n, reader, read)) {
                GiveBack(p, n);
                n = nullptr;
                continue;
            }
            p.Ahead.fetch_add(1);
            n = PublishAndTake(p, n, true);
        }
    } catch (const std::bad_alloc&) {
        // Memory ran out outside a directory's reading (a job run from the
        // queue): the workers stop, and what this one held goes to the walk.
        p.WorkersOff.store(true, std::memory_order_release);
        if (n) GiveBack(p, n);
    }
    p.RangesRead.fetch_add(reader.RangesRead(), std::memory_order_relaxed);
}

// Ends the walk (also before its end): the workers stop, every descriptor
// and waiting result is released, the new handler goes back.
void Stop(Pool& p) {
    if (p.Stopped || OnWorker) return;
    p.Stopped = true;
    {
        std::lock_guard<std::mutex> lock(p.Lock);
        p.Stopping.store(true);
    }
    p.WorkWanted.notify_all();
    p.RoomWanted.notify_all();
    for (std::thread& t : p.Threads) t.join();
    p.Threads.clear();
    for (Node* n = p.FirstUnread; n;) {
        Node* next = n->NextUnread;
        n->Listed = false;
        Unref(n);
        n = next;
    }
    p.FirstUnread = p.LastUnread = nullptr;
    p.UnreadCount = 0;
    for (Node* n : p.Cursor) Unref(n);
    p.Cursor.clear();
    std::set_new_handler(p.Before);
    p.Before = nullptr;
    p.RangesRead.fetch_add(p.WalkReader.RangesRead(), std::memory_order_relaxed);
    // What the workers allocated and freed goes back to the host: the walk
    // makes its report next, and the scan's peak would hold both.
    malloc_trim(0);
}

// The program ends in the middle of a walk (the out-of-memory stop): the
// workers are stopped first, unless the walk was stopped on a worker
// (then they end with the process).
void StopAtExit() {
    if (OnWorker) return;
    for (Pool* p = Running.load(); p; p = p->Outer) Stop(*p);
}

int DescriptorBudget() {
    struct rlimit r;
    long limit = ::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != RLIM_INFINITY ? long(r.rlim_cur) : 1024;
    // Half of what is left after what the program itself may hold.
    return int(std::clamp<long>((limit - 64) / 2, 16, 4096));
}

// Waits until the node is no longer being read; gives its state.
int AwaitNode(Node* n) {
    int s = n->State.load(std::memory_order_acquire);
    for (int spin = 0; (s & ~Sleeper) == Reading; spin++) {
        if (spin < 4000) {
            Pause();
        } else {
            if (!(s & Sleeper) && !n->State.compare_exchange_weak(s, s | Sleeper, std::memory_order_acq_rel)) continue;
            SleepOn(n->State, Reading | Sleeper);
        }
        s = n->State.load(std::memory_order_acquire);
    }
    return s & ~Sleeper;
}

}  // namespace

bool ReadAheadWorkersFromText(const char* text, long& workers) {
    if (!text || !*text) return false;
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (!end || *end != 0 || n < 0) return false;
    workers = n;
    return true;
}

int ReadAheadWorkers() {
    long n = 0;
    if (ReadAheadWorkersFromText(std::getenv("DORVA_READAHEAD"), n)) return int(std::min<long>(n, MaxReadAheadWorkers));
    unsigned cores = std::thread::hardware_concurrency();
    return int(std::clamp<unsigned>(cores, 1, MaxReadAheadWorkers));
}

ReadAheadPool::ReadAheadPool(const HostMount& mount, const ReadAheadSettings& settings)
    : Mount(mount), Sizes(settings.Ranges), WalkReader(this, settings.Ranges) {}

void ReadAheadPool::Post(StatJob& job) {
    int idle;
    {
        std::lock_guard<std::mutex> lock(Lock);
        Jobs.push_back(&job);
        idle = Idle;
    }
    if (idle > 0) WorkWanted.notify_one();
}

bool ReadAheadPool::RunOne() {
    StatJob* job;
    {
        std::lock_guard<std::mutex> lock(Lock);
        if (Jobs.empty()) return false;
        job = Jobs.front();
        Jobs.pop_front();
    }
    job->Run();
    return true;
}

ReadAhead::ReadAhead(HostFd root, const HostMount& mount, const ReadAheadSettings& settings)
    : P(std::make_unique<Pool>(mount, settings)) {
    Pool& p = *P;
    p.Limit = long(std::max<size_t>(settings.Lookahead, 1));
    p.Resume = p.Limit - std::max<long>(p.Limit / 4, 1);
    p.Budget = DescriptorBudget();
    p.FailuresLeft.store(settings.FailingReads);
    p.Counts = settings.Counts;
    auto* top = new Node;
    top->OwnFd = root.Release();
    p.Cursor.assign(1, top);
    // Once: the program ends with the workers stopped.
    static bool once = (std::atexit(StopAtExit), true);
    (void)once;
    p.Before = std::set_new_handler(WalkNewHandler);
    if (p.Before != WalkNewHandler) HandlerOutsideWalks.store(p.Before);
    p.Outer = Running.exchange(&p);
    // Signals are the main thread's business: the workers start with the
    // asynchronous ones blocked (a thread takes its maker's mask), so that
    // none runs a handler there. A fault is the faulting thread's own and
    // stays open: a worker's runs the crash path as the main thread's does.
    sigset_t async, before;
    sigfillset(&async);
    for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&async, fault);
    pthread_sigmask(SIG_BLOCK, &async, &before);
    for (int i = 0; i < std::max(settings.Workers, 1); i++) p.Threads.emplace_back(Work, std::ref(p));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ReadAhead::~ReadAhead() {
    Stop(*P);
    Running.store(P->Outer);
    if (P->Counts) {
        P->Counts->RangesRead += P->RangesRead.load();
        P->Counts->FailuresLeft = P->FailuresLeft.load();
    }
}

bool ReadAhead::Next(TreeDir& out, SeenAs& seen) {
    Pool& p = *P;
    if (p.Stopped || p.Cursor.empty()) return false;
    Node* n = p.Cursor.back();
    for (;;) {
        int s = AwaitNode(n);
        if (s == Read) break;
        if (p.OutOfDescriptors.load(std::memory_order_acquire)) return false;
        // Nobody has it: the walk reads it itself, now.
        if (!Claim(n, true)) continue;
        if (s == Unread) {
            std::lock_guard<std::mutex> lock(p.Lock);
            if (n->Listed) p.UnreadCount--;
        }
        ReadNode(p, *n, p.WalkReader, p.WalkRead);
        p.Ahead.fetch_add(1);
        PublishAndTake(p, n, false);
        break;
    }
    p.Cursor.pop_back();
    // The result from the node and its subdirectories' nodes, in buffers
    // the walk may keep from one directory to the next.
    if (out.Subdirs.capacity() > 1024 && n->Kids.size() < 256) out = TreeDir();
    out.Clear();
    out.Bytes = n->Bytes;
    out.Files = n->Files;
    out.Linked = n->Linked;
    out.ReadError = n->ReadError;
    out.ReadInPart = n->ReadInPart;
    seen.Host = n->Host;
    seen.Ino = n->Ino;
    seen.Device = n->Device;
    out.Subdirs.reserve(n->Kids.size());
    for (const Node* c : n->Kids) {
        TreeSubdir s;
        s.Code = c->Code;
        s.Ino = c->Ino;
        s.Device = c->Device;
        s.Stamp = c->Stamp;
        s.HostAt = uint32_t(out.Hosts.size());
        s.HostLength = uint16_t(c->Host.size());
        s.MountPoint = c->MountPoint;
        out.Hosts += c->Host;
        out.Subdirs.push_back(s);
    }
    for (size_t k = n->Kids.size(); k-- > 0;) p.Cursor.push_back(n->Kids[k]);
    n->Kids.clear();
    if (p.Ahead.fetch_sub(1) == p.Resume && p.LimitSleepers.load() > 0) {
        std::lock_guard<std::mutex> lock(p.Lock);
        p.RoomWanted.notify_all();
    }
    Unref(n);
    return true;
}

bool ReadAhead::Finished() const { return !P->Stopped && P->Cursor.empty(); }
