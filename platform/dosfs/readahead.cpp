// The read-ahead of a tree walk. Every directory met is a node of a tree
// that grows as directories are read: reading one gives its subdirectories
// their nodes, in the walk's order (by DOS name). Every worker keeps the
// unread nodes it found on a stack of its own, the first in the walk's
// order on top: it goes on with that one, so a deep chain is read by one
// thread without a hand-off, and a worker's subtree comes out in the order
// the walk takes it. Each node carries a key of its place in the walk's
// order (a share of its parent's range), and each stack shows its top's:
// a worker takes the top of another's stack (the walk's included) instead
// of its own whenever that comes first, and one with nothing of its own
// takes any. So the workers read nearly in the walk's order, all of them
// close to where the walk reads: each following its own subtree, they
// left the walk waiting on one of them while the others read far ahead,
// and then with the results read last still to take when the reading was
// done (and stealing the oldest, a subtree the walk needs last, filled the
// window with results far ahead while the walk read what it needed
// itself). No lock is shared on the hot path: a stack's lock is its
// owner's but for a steal. The walk follows the tree in pre-order: a node already
// read it takes at once; one nobody has taken yet it reads itself, there
// and then (its subdirectories go on a stack of the walk's, for the
// workers to steal); only for one a worker is reading does it wait
// (briefly spinning, then sleeping on the node). A node's state is one
// atomic word, so taking a result costs no lock and wakes nobody, and the
// node is taken by whoever claims it first: a stack holds a reference, and
// a node met there already taken is passed over. Idle workers sleep on one
// word that is woken only when there are sleepers and more work than the
// pusher takes itself.
//
// Bounded: workers stop while the results ahead of the walk hold more than
// a number of bytes (their subdirectories' nodes and names, each node
// counted once, with its parent's result), but
// for the nodes on the walk's way (below one the walk had to read itself),
// which they read on up to twice that: a full window of results the walk
// takes only later must not leave it reading alone what it needs now. A
// directory's descriptor is held only while some of its subdirectories are
// still to be opened (through it, never by a path); when too many are held
// at once the workers stop and, at the first directory they left unread,
// the walk gives up the read-ahead and reads the rest itself.
//
// The threads end as soon as every directory is read, while the walk still
// takes the last results: its end does not wait for them to wake and end.
//
// Deep on a cold disk: a worker whose reading had to wait (it gave up the
// processor of its own accord, as a thread does that waits on the disk)
// says so; once several have, more threads join, up to many times the
// processors, so that many more requests are in flight than there are
// cores. Each of those threads parks again once its readings run without
// waiting for a while (the cache serves): the workers are then one per
// processor again.
//
// A worker never meets the out-of-memory stop: while a walk runs, an
// allocation that fails on a worker throws there, the worker gives its
// directory back unread, the workers stop, and the walk reads it itself
// (where a failure does reach the stop). That holds wherever it fails: a
// job a worker runs for another directory's reader is done all the same,
// its failure left for that reader to meet on its own thread, so nobody
// waits for it for ever.
//
// The workers, their stacks and the nodes belong to one read-ahead
// object: made, it starts the workers on its root; ended, it stops and
// joins them and releases every node and descriptor still held.
#include "platform/dosfs/readahead.h"

#include "platform/dosfs/treeread.h"
#include "platform/host/homecache.h"
#include "platform/host/hostdir.h"
#include "platform/host/hostthread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <linux/futex.h>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct ThreadCaches;

// A directory whose subdirectories are being opened through it; the count
// of those held at once is its read-ahead's.
struct SharedDir {
    int Fd = -1;
    std::atomic<int> Refs{0};
    std::atomic<int>* Held = nullptr;
    ThreadCaches* Home = nullptr;  // the thread that made it takes it back
    SharedDir* NextFree = nullptr;
};

struct Node;

// What a thread made that others use and give back (see HomeCache).
struct ThreadCaches {
    HomeCache<Node> Nodes;
    HomeCache<SharedDir> Dirs;
};

void Release(SharedDir* d);

// A node's state; Sleeper is set beside it while the walk sleeps on it.
constexpr int Unread = 0, Reading = 1, Read = 2, GivenBack = 3;
constexpr int Sleeper = 4;

struct Node {
    std::atomic<int> State{Unread};
    std::atomic<int> Refs{1};
    union {
        SharedDir* Parent = nullptr;  // one reference, given back once it is opened
        Node* NextFree;               // while it waits in a cache (and has no parent)
    };
    int OwnFd = -1;               // the walk's root comes open
    bool MountPoint = false;
    // On the walk's way: its parent was read by the walk itself (nobody had
    // taken it) or was on the walk's way too.
    bool Urgent = false;
    // Where it stands in the walk's order: its subtree's nodes have keys
    // from Key up to KeyEnd, a subdirectory's below a later one's (the
    // range is cut in equal parts, so a very deep tree's keys may tie).
    uint64_t Key = 0;
    uint64_t KeyEnd = UINT64_MAX;
    // What its parent's reading gave it; never changed after.
    std::string Host;
    uint64_t Ino = 0;
    dev_t Device = 0;
    uint64_t Stamp = 0;
    uint64_t Code = 0;  // its DOS name, by that reading
    // Once read, what the walk takes: the sums, and the subdirectories as
    // nodes (in the walk's order), each with what its parent's reading
    // gave it. Held as many bytes as results are read ahead, so no more.
    uint64_t Bytes = 0;
    uint64_t Files = 0;
    std::unique_ptr<std::vector<LinkedFile>> Linked;  // only where the reading met any
    int ReadError = 0;  // as TreeDir has them
    bool ReadInPart = false;
    std::vector<Node*> Kids;  // one reference each, for the walk
    // The thread that made it takes it back to make again (null: freed).
    // A field added here is reset in Recycle too (a node made again from
    // the cache is not constructed anew: that measured slower). Kept small:
    // the nodes are most of what the results ahead of the walk hold.
    ThreadCaches* Home = nullptr;
};

// At most this many nodes and shared directories wait in a thread's
// caches; the rest are freed (by their owner, in its own arena).
constexpr size_t MostCachedNodes = 64;
constexpr size_t MostCachedDirs = 16;
// A node's list or name larger than this is freed before the node waits.
constexpr size_t MostCachedKids = 64;
constexpr size_t MostCachedHost = 64;

// The caches of the thread running here, for what it gives back itself.
thread_local ThreadCaches* OwnCaches = nullptr;

// A node ready to be read: from the thread's cache when it has one.
Node* MakeNode(ThreadCaches* home) {
    Node* n = home ? home->Nodes.Take(MostCachedNodes) : nullptr;
    if (!n) {
        n = new Node;
        n->Home = home;
        return n;
    }
    n->State.store(Unread, std::memory_order_relaxed);
    n->Refs.store(1, std::memory_order_relaxed);
    n->Parent = nullptr;
    return n;
}

// A node whose last reference went, back to the thread that made it.
void Recycle(Node* n) {
    ThreadCaches* home = n->Home;
    if (!home) {
        delete n;
        return;
    }
    // Parent is the cache's link while it waits there; MakeNode sets it.
    n->OwnFd = -1;
    n->MountPoint = false;
    n->Urgent = false;
    if (n->Host.capacity() > MostCachedHost) n->Host = std::string();
    n->Host.clear();
    n->Ino = n->Stamp = n->Code = 0;
    n->Device = 0;
    n->Bytes = n->Files = 0;
    n->Linked.reset();
    n->ReadError = 0;
    n->ReadInPart = false;
    if (n->Kids.capacity() > MostCachedKids) n->Kids = std::vector<Node*>();
    n->Kids.clear();
    home->Nodes.GiveBack(n, home == OwnCaches, MostCachedNodes);
}

// A shared directory open on fd for `refs` subdirectories.
SharedDir* MakeSharedDir(ThreadCaches* home, int fd, int refs, std::atomic<int>& held) {
    SharedDir* d = home ? home->Dirs.Take(MostCachedDirs) : nullptr;
    if (!d) {
        d = new SharedDir;
        d->Home = home;
    }
    d->Fd = fd;
    d->Refs.store(refs, std::memory_order_relaxed);
    d->Held = &held;
    return d;
}

void Release(SharedDir* d) {
    if (d && d->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ::close(d->Fd);
        d->Held->fetch_sub(1, std::memory_order_relaxed);
        if (d->Home) {
            d->Home->Dirs.GiveBack(d, d->Home == OwnCaches, MostCachedDirs);
        } else {
            delete d;
        }
    }
}

// Frees the nodes whose last reference goes, with what they still hold.
void Unref(Node* n) {
    std::vector<Node*> pending;
    for (;;) {
        if (n && n->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            Release(n->Parent);
            if (n->OwnFd >= 0) ::close(n->OwnFd);
            for (Node* k : n->Kids) pending.push_back(k);
            Recycle(n);
        }
        if (pending.empty()) return;
        n = pending.back();
        pending.pop_back();
    }
}

void Wake(std::atomic<int>& word, int count = INT_MAX) {
    ::syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}
// Whether this thread has slept on a word since its last reading was
// judged: the time it was off its processor then says nothing of the disk.
thread_local bool SleptSinceLook = false;

void SleepOn(std::atomic<int>& word, int value) {
    SleptSinceLook = true;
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

// A lock held for a few instructions at a time, by the owner of what it
// guards but for a steal.
class SpinLock {
public:
    void lock() {
        while (Busy.exchange(true, std::memory_order_acquire)) {
            while (Busy.load(std::memory_order_relaxed)) Pause();
        }
    }
    void unlock() { Busy.store(false, std::memory_order_release); }

private:
    std::atomic<bool> Busy{false};
};

// A thread's unread nodes, one reference each, the first in the walk's
// order on top.
struct alignas(64) WorkStack {
    SpinLock Lock;
    std::vector<Node*> Items;
    std::atomic<size_t> Count{0};  // a glance without the lock
    std::atomic<uint64_t> TopKey{UINT64_MAX};  // likewise: the top's key

    // After a change, under the lock.
    void Changed(std::memory_order order) {
        Count.store(Items.size(), order);
        TopKey.store(Items.empty() ? UINT64_MAX : Items.back()->Key, std::memory_order_relaxed);
    }
};

// The bytes a result holds while it waits for the walk.
size_t HeldBytes(const Node& n) {
    // Its own node is its parent's (counted with the parent's subdirectories).
    size_t bytes = n.Kids.capacity() * sizeof(Node*) + (n.Linked ? n.Linked->capacity() * sizeof(LinkedFile) : 0);
    for (const Node* c : n.Kids) bytes += sizeof(Node) + (c->Host.size() > 15 ? c->Host.capacity() + 1 : 0);
    return bytes;
}

}  // namespace

struct ReadAheadPool final : StatHelpers {
    ReadAheadPool(const HostMount& mount, const ReadAheadSettings& settings);
    // The statx calls of large directories, for any thread.
    void Post(StatJob& job) override;
    bool RunOne() override;

    // One stack per thread that may run, and the walk's own (the last).
    std::unique_ptr<WorkStack[]> Stacks;
    std::unique_ptr<ThreadCaches[]> Caches;  // one a stack, for the thread that owns it
    size_t StackCount = 0;
    std::atomic<size_t> StacksInUse{0};  // the walk's and the threads started
    size_t WalkStack = 0;
    // Idle workers sleep on Epoch, those the window stops on RoomEpoch, the
    // deep queue's threads parked on ParkEpoch.
    std::atomic<int> Epoch{0};
    std::atomic<int> Sleepers{0};
    std::atomic<int> RoomEpoch{0};
    std::atomic<int> RoomSleepers{0};
    std::atomic<int> ParkEpoch{0};
    std::atomic<int> Parked{0};
    // Statx calls of large directories, for any thread, before any directory.
    SpinLock JobLock;
    std::vector<StatJob*> Jobs;
    std::atomic<int> JobsWaiting{0};
    std::vector<HostThread> Threads;
    std::vector<HostThread> DeepThreads;  // started by a worker, joined after the workers
    int Workers = 1;
    int DeepMost = 0;  // threads beyond the workers a cold disk may have
    bool JudgedCold = false;  // every block of readings says cold (tests)
    std::atomic<bool> DeepStarted{false};
    const HostMount Mount;
    const HashRangeSizes Sizes;
    // The bytes of the results read ahead of the walk (the walk's own are
    // taken at once).
    std::atomic<long> Ahead{0};
    // The directories made nodes but not yet read (the root at first); at
    // none, every directory of the walk is read and the threads end. Beside
    // Ahead: a reader that publishes changes both.
    std::atomic<long> ToRead{1};
    std::atomic<long> Limit{0};  // deeper while the disk is cold
    std::atomic<long> Resume{0};
    long ColdLimit = 0;
    std::atomic<bool> WorkersOff{false};  // out of descriptors or of memory
    std::atomic<bool> OutOfDescriptors{false};
    std::atomic<bool> Stopping{false};
    bool Stopped = false;
    std::atomic<bool> AllRead{false};  // ToRead came to none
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
// (two references each: the walk's and a stack's, `to`, which gets room
// for them here, so that their push cannot fail). False when memory ran
// out on a worker: the node is as it was, unread.
bool ReadNode(Pool& p, Node& n, TreeReader& reader, TreeDir& r, WorkStack& to) {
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
        // The subdirectories share what follows its own key, in equal parts.
        uint64_t first = n.Key < n.KeyEnd ? n.Key + 1 : n.Key;
        uint64_t part = r.Subdirs.empty() ? 0 : (n.KeyEnd - first) / r.Subdirs.size();
        for (const TreeSubdir& s : r.Subdirs) {
            Node* c = MakeNode(OwnCaches);
            c->Key = first + part * n.Kids.size();
            c->KeyEnd = part ? c->Key + part : c->Key;
            c->Refs.store(2, std::memory_order_relaxed);
            c->Host = r.HostOf(s);
            c->Ino = s.Ino;
            c->Device = s.Device;
            c->Stamp = s.Stamp;
            c->Code = s.Code;
            c->MountPoint = s.MountPoint;
            c->Urgent = n.Urgent || !OnWorker;
            n.Kids.push_back(c);
        }
        if (!n.Kids.empty()) {
            // Only its owner adds to a stack: what it reserves stays.
            std::lock_guard<SpinLock> lock(to.Lock);
            to.Items.reserve(to.Items.size() + n.Kids.size());
        }
        n.Bytes = r.Bytes;
        n.Files = r.Files;
        if (r.Linked.empty()) {
            n.Linked.reset();
        } else {
            n.Linked = std::make_unique<std::vector<LinkedFile>>(std::move(r.Linked));
        }
        n.ReadError = fd < 0 && n.Parent && !n.MountPoint ? -fd : r.ReadError;
        n.ReadInPart = r.ReadInPart;
        // A very large directory leaves no large buffer behind.
        if (r.Subdirs.capacity() > 1024) r = TreeDir();
        size_t toOpen = 0;
        for (Node* c : n.Kids) toOpen += c->MountPoint ? 0 : 1;
        if (toOpen > 0 && fd >= 0) shared = MakeSharedDir(OwnCaches, fd, int(toOpen), p.HeldDirs);
    } catch (const std::bad_alloc&) {
        // On the walk's own thread the failure goes on to the stop.
        if (!OnWorker) throw;
        for (Node* c : n.Kids) Recycle(c);
        n.Kids = std::vector<Node*>();
        if (opened) {
            ::close(fd);
        } else if (fd >= 0) {
            // Its own descriptor (the root's) is read again by the walk.
            ::lseek(fd, 0, SEEK_SET);
        }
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

// Wakes up to `count` idle workers, when any sleeps.
void WakeIdle(Pool& p, size_t count) {
    if (count == 0 || p.Sleepers.load(std::memory_order_seq_cst) == 0) return;
    p.Epoch.fetch_add(1, std::memory_order_seq_cst);
    Wake(p.Epoch, int(std::min<size_t>(count, INT_MAX)));
}

// Puts a read node's subdirectories on a stack, the first on top; `keeps`
// says whether the pusher goes on with the top one itself.
void PushKids(Pool& p, WorkStack& st, const Node& n, bool keeps) {
    if (n.Kids.empty()) return;
    {
        std::lock_guard<SpinLock> lock(st.Lock);
        for (size_t k = n.Kids.size(); k-- > 0;) st.Items.push_back(n.Kids[k]);
        st.Changed(std::memory_order_seq_cst);
    }
    size_t more = n.Kids.size() - (keeps ? 1 : 0);
    WakeIdle(p, more);
    if (n.Kids.front()->Urgent && more > 0 && p.RoomSleepers.load(std::memory_order_seq_cst) > 0) {
        p.RoomEpoch.fetch_add(1, std::memory_order_seq_cst);
        Wake(p.RoomEpoch, int(std::min<size_t>(more, INT_MAX)));
    }
}

// Every thread that sleeps, whatever it waits for (once they are to end).
void WakeEveryThread(Pool& p) {
    for (std::atomic<int>* word : {&p.Epoch, &p.RoomEpoch, &p.ParkEpoch}) {
        word->fetch_add(1, std::memory_order_seq_cst);
        Wake(*word);
    }
}

// A node just read, out for the walk: its result counted in the window
// (the walk takes off the same HeldBytes when it takes it), its
// subdirectories on the stack, its state Read.
void Publish(Pool& p, Node& n, WorkStack& st, bool keeps) {
    p.Ahead.fetch_add(long(HeldBytes(n)), std::memory_order_seq_cst);
    // Its subdirectories are counted before anyone can take them, and it
    // as read: the count reaches none only when every directory is read.
    long kids = long(n.Kids.size());
    bool last = p.ToRead.fetch_add(kids - 1, std::memory_order_acq_rel) + kids - 1 == 0;
    PushKids(p, st, n, keeps);
    SetState(&n, Read);
    if (last) {
        // The walk takes the rest of the results alone: the threads end
        // meanwhile, not once it is done.
        p.AllRead.store(true, std::memory_order_seq_cst);
        WakeEveryThread(p);
    }
}

// The node on top of a stack, the first of its nodes in the walk's order:
// a thread's own next, or one a thief takes (the walk's stack included);
// taken, or null when none is unread. A node met already taken (by the
// walk) is passed over.
Node* TakeNewest(WorkStack& st) {
    for (;;) {
        Node* n = nullptr;
        {
            std::lock_guard<SpinLock> lock(st.Lock);
            if (st.Items.empty()) return nullptr;
            n = st.Items.back();
            st.Items.pop_back();
            st.Changed(std::memory_order_relaxed);
        }
        if (Claim(n, false)) return n;
        Unref(n);
    }
}

// The node on top of a stack when it is on the walk's way.
Node* TakeUrgent(WorkStack& st) {
    for (;;) {
        Node* n = nullptr;
        {
            std::lock_guard<SpinLock> lock(st.Lock);
            if (st.Items.empty() || !st.Items.back()->Urgent) return nullptr;
            n = st.Items.back();
            st.Items.pop_back();
            st.Changed(std::memory_order_relaxed);
        }
        if (Claim(n, false)) return n;
        Unref(n);
    }
}

Node* TakeUrgentAnywhere(Pool& p, size_t self) {
    size_t n = p.StacksInUse.load(std::memory_order_acquire);
    for (size_t k = 0; k < n; k++) {
        size_t at = (self + k) % n;
        if (p.Stacks[at].Count.load(std::memory_order_relaxed) == 0) continue;
        if (Node* got = TakeUrgent(p.Stacks[at])) return got;
    }
    return nullptr;
}

Node* Steal(Pool& p, size_t self) {
    size_t n = p.StacksInUse.load(std::memory_order_acquire);
    for (size_t k = 1; k <= n; k++) {
        size_t at = (self + k) % n;
        if (at == self || p.Stacks[at].Count.load(std::memory_order_seq_cst) == 0) continue;
        if (Node* got = TakeNewest(p.Stacks[at])) return got;
    }
    return nullptr;
}

// The top of another's stack when it comes before the top of its own in
// the walk's order: the workers read as near the walk's order as their
// stacks let them, so that the walk, which takes them in that order, is
// not left with the results read last.
Node* TakeEarliest(Pool& p, size_t self) {
    size_t n = p.StacksInUse.load(std::memory_order_acquire);
    uint64_t best = p.Stacks[self].TopKey.load(std::memory_order_relaxed);
    size_t at = self;
    for (size_t k = 0; k < n; k++) {
        uint64_t key = p.Stacks[k].TopKey.load(std::memory_order_relaxed);
        if (key < best) {
            best = key;
            at = k;
        }
    }
    return at == self ? nullptr : TakeNewest(p.Stacks[at]);
}

bool AnyWork(Pool& p) {
    if (p.JobsWaiting.load(std::memory_order_seq_cst) > 0) return true;
    size_t n = p.StacksInUse.load(std::memory_order_acquire);
    for (size_t k = 0; k < n; k++) {
        if (p.Stacks[k].Count.load(std::memory_order_seq_cst) > 0) return true;
    }
    return false;
}

bool RunJob(Pool& p) {
    if (p.JobsWaiting.load(std::memory_order_acquire) == 0) return false;
    StatJob* job = nullptr;
    {
        std::lock_guard<SpinLock> lock(p.JobLock);
        if (p.Jobs.empty()) return false;
        job = p.Jobs.back();
        p.Jobs.pop_back();
        p.JobsWaiting.fetch_sub(1, std::memory_order_relaxed);
    }
    job->Run();
    return true;
}

// Over for the threads: the walk stopped, or every directory is read (the
// walk takes the last results without them).
bool Ended(Pool& p) { return p.Stopping.load(std::memory_order_acquire) || p.AllRead.load(std::memory_order_acquire); }

// The next node for a thread; null when the walk is over.
Node* Take(Pool& p, size_t self) {
    WorkStack& own = p.Stacks[self];
    for (int spin = 0;; spin++) {
        if (Ended(p)) return nullptr;
        // Before any directory: the thread that posted it waits for it.
        if (RunJob(p)) {
            spin = 0;
            continue;
        }
        if (p.WorkersOff.load(std::memory_order_acquire)) {
            // Only jobs are left to run, until the walk ends.
            int e = p.Epoch.load(std::memory_order_seq_cst);
            p.Sleepers.fetch_add(1, std::memory_order_seq_cst);
            if (!Ended(p) && p.JobsWaiting.load(std::memory_order_seq_cst) == 0) SleepOn(p.Epoch, e);
            p.Sleepers.fetch_sub(1, std::memory_order_seq_cst);
            continue;
        }
        long ahead = p.Ahead.load(std::memory_order_seq_cst);
        long limit = p.Limit.load(std::memory_order_relaxed);
        if (ahead >= limit) {
            // What the walk is about to read itself goes on beyond the
            // window (as far again): else the walk reads alone, behind
            // results far ahead that it takes only later.
            if (ahead < 2 * limit) {
                if (Node* n = TakeUrgentAnywhere(p, self)) return n;
            }
            // Seen again after the count is up: the walk wakes those it counts.
            p.RoomSleepers.fetch_add(1, std::memory_order_seq_cst);
            int e = p.RoomEpoch.load(std::memory_order_seq_cst);
            if (!Ended(p) && p.Ahead.load(std::memory_order_seq_cst) >= p.Limit.load(std::memory_order_seq_cst)) {
                SleepOn(p.RoomEpoch, e);
            }
            p.RoomSleepers.fetch_sub(1, std::memory_order_seq_cst);
            continue;
        }
        if (Node* n = TakeEarliest(p, self)) return n;
        if (Node* n = TakeNewest(own)) return n;
        if (Node* n = Steal(p, self)) return n;
        if (spin < 64) {
            Pause();
            continue;
        }
        int e = p.Epoch.load(std::memory_order_seq_cst);
        p.Sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (!Ended(p) && !AnyWork(p)) SleepOn(p.Epoch, e);
        p.Sleepers.fetch_sub(1, std::memory_order_seq_cst);
        spin = 0;
    }
}

// A node a worker could not read: the workers stop, and the node is left
// for the walk (the worker's reference goes).
void GiveBack(Pool& p, Node* n) {
    p.WorkersOff.store(true, std::memory_order_release);
    SetState(n, GivenBack);
    Unref(n);
    WakeIdle(p, INT_MAX);
}

// What this thread has used so far.
ThreadLook LookAtThread() {
    ThreadLook look;
    struct rusage u;
    if (::getrusage(RUSAGE_THREAD, &u) == 0) {
        look.DiskBlocks = u.ru_inblock;
        look.Waits = u.ru_nvcsw;
        look.CpuUs = (int64_t(u.ru_utime.tv_sec) + int64_t(u.ru_stime.tv_sec)) * 1000000 + u.ru_utime.tv_usec +
                     u.ru_stime.tv_usec;
    }
    look.WallUs = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    return look;
}

void StartDeep(Pool& p);

// A thread judges the disk by blocks of its readings. A block in which at
// least half waited on the storage (WaitedOnStorage) says the disk is
// cold: the deep queue's threads start, or wake. Warm, none of a block
// waits (or a few, where the cache lacks a block), cold nearly all; a deep
// queue's thread whose block says warm parks.
constexpr int ReadingsJudged = 32;
constexpr int ColdWaits = ReadingsJudged / 2;
// How many times the usual window a cold disk's may hold.
constexpr long ColdWindow = 4;

void Work(Pool& p, size_t self) {
    OnWorker = true;
    bool deep = self >= size_t(p.Workers);
    // The deep queue's threads wait on the disk, not on the heap's locks:
    // their nodes are freed where they go, and a hundred caches hold no
    // memory meanwhile.
    OwnCaches = deep ? nullptr : &p.Caches[self];
    // The signal mask came from the thread that made it (ReadAhead's
    // constructor, or a worker): the asynchronous signals blocked, the
    // faults not.
    TreeReader reader(&p, p.Sizes);
    TreeDir read;
    Node* n = Take(p, self);
    // A failure the settings ask for comes at a worker's first directory.
    if (n && TakeFailure(p) && MemoryRunsOut()) {
        GiveBack(p, n);
        n = nullptr;
    }
    int readings = 0, waited = 0;
    ThreadLook last = LookAtThread();
    SleptSinceLook = false;
    try {
        for (;;) {
            if (!n) n = Take(p, self);
            if (!n) break;
            if (!ReadNode(p, *n, reader, read, p.Stacks[self])) {
                GiveBack(p, n);
                n = nullptr;
                continue;
            }
            Publish(p, *n, p.Stacks[self], true);
            Unref(n);  // the stack's reference
            n = nullptr;
            if (p.DeepMost == 0) continue;
            // One look a reading, against the last: what this thread did
            // between (another's statx calls) counts too; a reading after a
            // sleep for want of work is not judged.
            ThreadLook now = LookAtThread();
            bool judged = !SleptSinceLook;
            SleptSinceLook = false;
            bool wait = judged && WaitedOnStorage(last, now);
            last = now;
            if (!judged) continue;
            waited += wait ? 1 : 0;
            if (++readings < ReadingsJudged) continue;
            bool cold = p.JudgedCold || waited >= ColdWaits;
            readings = waited = 0;
            if (cold) {
                if (!p.DeepStarted.load(std::memory_order_relaxed)) StartDeep(p);
                if (p.Parked.load(std::memory_order_seq_cst) > 0) {
                    p.ParkEpoch.fetch_add(1, std::memory_order_seq_cst);
                    Wake(p.ParkEpoch);
                }
            } else if (deep) {
                // The cache serves: one thread per processor is enough.
                int e = p.ParkEpoch.load(std::memory_order_seq_cst);
                p.Parked.fetch_add(1, std::memory_order_seq_cst);
                if (!Ended(p)) SleepOn(p.ParkEpoch, e);
                p.Parked.fetch_sub(1, std::memory_order_seq_cst);
            }
        }
    } catch (const std::bad_alloc&) {
        // Memory ran out outside a directory's reading (a job run for
        // another reader): the workers stop, and what this one held goes
        // to the walk.
        p.WorkersOff.store(true, std::memory_order_release);
        if (n) GiveBack(p, n);
        WakeIdle(p, INT_MAX);
    }
    p.RangesRead.fetch_add(reader.RangesRead(), std::memory_order_relaxed);
}

// The deep queue's threads, started once by the worker that saw the disk
// wait: their stacks are in use from then on.
void StartDeep(Pool& p) {
    if (p.DeepStarted.exchange(true)) return;
    // A cold disk's readings take long: each result ahead of the walk hides
    // one, so the window is deeper too (the chain of a deep tree is read
    // one level after the other while the rest goes on).
    p.Resume.store(p.ColdLimit - p.ColdLimit / 4, std::memory_order_relaxed);
    p.Limit.store(p.ColdLimit, std::memory_order_seq_cst);
    if (p.RoomSleepers.load(std::memory_order_seq_cst) > 0) {
        p.RoomEpoch.fetch_add(1, std::memory_order_seq_cst);
        Wake(p.RoomEpoch);
    }
    size_t first = size_t(p.Workers) + 1;  // after the workers' and the walk's stacks
    try {
        p.DeepThreads.reserve(size_t(p.DeepMost));
        for (int i = 0; i < p.DeepMost; i++) {
            if (Ended(p)) break;
            p.StacksInUse.store(first + size_t(i) + 1, std::memory_order_release);
            size_t self = first + size_t(i);
            p.DeepThreads.emplace_back([&p, self] { Work(p, self); });
        }
    } catch (const std::system_error&) {
        // No more threads: those started do.
        size_t started = first + p.DeepThreads.size();
        p.StacksInUse.store(started, std::memory_order_release);
    }
}

// Ends the walk (also before its end): the workers stop, every descriptor
// and waiting result is released, the new handler goes back.
void Stop(Pool& p) {
    if (p.Stopped || OnWorker) return;
    p.Stopped = true;
    p.Stopping.store(true, std::memory_order_seq_cst);
    WakeEveryThread(p);
    for (HostThread& t : p.Threads) t.Join();
    p.Threads.clear();
    // Started by the workers, every one of which has ended.
    for (HostThread& t : p.DeepThreads) t.Join();
    p.DeepThreads.clear();
    for (size_t k = 0; k < p.StackCount; k++) {
        WorkStack& st = p.Stacks[k];
        for (Node* n : st.Items) Unref(n);
        st.Items = std::vector<Node*>();
        st.Count.store(0);
        st.TopKey.store(UINT64_MAX);
    }
    for (Node* n : p.Cursor) Unref(n);
    p.Cursor.clear();
    // Every node and shared directory is back: none is left to give back.
    for (size_t k = 0; k < p.StackCount; k++) {
        if (OwnCaches == &p.Caches[k]) OwnCaches = nullptr;
        p.Caches[k].Nodes.Empty();
        p.Caches[k].Dirs.Empty();
    }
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

bool WaitedOnStorage(const ThreadLook& before, const ThreadLook& after) {
    if (after.DiskBlocks != before.DiskBlocks) return true;
    int64_t offCpu = (after.WallUs - before.WallUs) - (after.CpuUs - before.CpuUs);
    return after.Waits != before.Waits && offCpu >= OffCpuWaitUs;
}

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

int DeepReadAheadThreads(int workers) {
    return std::max(0, std::min(MostReadAheadThreads, 8 * workers) - workers);
}

ReadAheadPool::ReadAheadPool(const HostMount& mount, const ReadAheadSettings& settings)
    : Mount(mount), Sizes(settings.Ranges), WalkReader(this, settings.Ranges) {}

void ReadAheadPool::Post(StatJob& job) {
    {
        std::lock_guard<SpinLock> lock(JobLock);
        Jobs.push_back(&job);
        JobsWaiting.fetch_add(1, std::memory_order_seq_cst);
    }
    WakeIdle(*this, 1);
}

bool ReadAheadPool::RunOne() { return RunJob(*this); }

ReadAhead::ReadAhead(HostFd root, const HostMount& mount, const ReadAheadSettings& settings)
    : P(std::make_unique<Pool>(mount, settings)) {
    Pool& p = *P;
    long limit = long(std::max<size_t>(settings.LookaheadBytes, 1));
    p.Limit.store(limit);
    p.Resume.store(limit - std::max<long>(limit / 4, 1));
    p.ColdLimit = limit * ColdWindow;
    p.Budget = DescriptorBudget();
    p.FailuresLeft.store(settings.FailingReads);
    p.Counts = settings.Counts;
    p.Workers = std::max(settings.Workers, 1);
    p.DeepMost = settings.DeepThreads < 0 ? DeepReadAheadThreads(p.Workers) : settings.DeepThreads;
    p.JudgedCold = settings.JudgedCold;
    p.StackCount = size_t(p.Workers) + 1 + size_t(p.DeepMost);
    p.Stacks = std::make_unique<WorkStack[]>(p.StackCount);
    p.Caches = std::make_unique<ThreadCaches[]>(p.StackCount);
    p.WalkStack = size_t(p.Workers);
    p.StacksInUse.store(size_t(p.Workers) + 1);
    auto* top = new Node;
    top->OwnFd = root.Release();
    top->Refs.store(2, std::memory_order_relaxed);  // the walk's and the first stack's
    p.Cursor.assign(1, top);
    p.Stacks[0].Items.push_back(top);
    p.Stacks[0].Count.store(1);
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
    try {
        p.Threads.reserve(size_t(p.Workers));
        for (int i = 0; i < p.Workers; i++) p.Threads.emplace_back([&p, i] { Work(p, size_t(i)); });
    } catch (const std::system_error&) {
        // No more threads: those started do, and the walk reads what none takes.
    }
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
    OwnCaches = &p.Caches[p.WalkStack];
    Node* n = p.Cursor.back();
    for (;;) {
        int s = AwaitNode(n);
        if (s == Read) break;
        if (p.OutOfDescriptors.load(std::memory_order_acquire)) return false;
        // Nobody has it: the walk reads it itself, now.
        if (!Claim(n, true)) continue;
        ReadNode(p, *n, p.WalkReader, p.WalkRead, p.Stacks[p.WalkStack]);
        Publish(p, *n, p.Stacks[p.WalkStack], false);
        break;
    }
    p.Cursor.pop_back();
    long held = long(HeldBytes(*n));  // as it was counted, before the walk takes its parts
    // The result from the node and its subdirectories' nodes, in buffers
    // the walk may keep from one directory to the next.
    if (out.Subdirs.capacity() > 1024 && n->Kids.size() < 256) out = TreeDir();
    out.Clear();
    out.Bytes = n->Bytes;
    out.Files = n->Files;
    if (n->Linked) out.Linked = std::move(*n->Linked);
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
    if (p.Ahead.fetch_sub(held, std::memory_order_seq_cst) - held < p.Resume.load(std::memory_order_relaxed) &&
        p.RoomSleepers.load(std::memory_order_seq_cst) > 0) {
        p.RoomEpoch.fetch_add(1, std::memory_order_seq_cst);
        Wake(p.RoomEpoch);
    }
    Unref(n);
    return true;
}

bool ReadAhead::Finished() const { return !P->Stopped && P->Cursor.empty(); }
