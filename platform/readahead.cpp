// The read-ahead of a tree walk. The walk is cut into tasks, each reading
// one subtree depth-first in the walk's own order and queueing what it read;
// where the walk will come to a subtree that another task reads, the queue
// holds a link to that task's queue. Workers split the shallowest subtree
// still waiting off a task whenever one of them is idle, so all of them
// read, and the walk takes the queues in order: it sees every directory
// exactly where it would have read it itself.
//
// Bounded: a task stops when its queue is full, the tasks are few, and a
// directory's descriptor is held only while some of its subdirectories are
// still to be opened (through it, never by a path). When too many are held
// (a deep tree whose every level still has subdirectories to come) the
// read-ahead gives up and the walk reads the rest itself.
#include "platform/treeread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr size_t QueueLimit = 128;  // results waiting in one task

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

struct Task;

// A directory still to be read, with what its parent's reading saw of it.
struct Pending {
    SharedDir* Parent = nullptr;  // one reference, given back once it is opened
    int OwnFd = -1;               // the walk's root comes open
    std::string Host;
    uint64_t Ino = 0;
    dev_t Device = 0;
    bool MountPoint = false;
    Task* Delegated = nullptr;  // another task reads this subtree
};

struct Item {
    TreeResult* Result = nullptr;
    Task* Link = nullptr;
    bool GiveUp = false;
};

struct Task {
    std::vector<Pending> Stack;  // the next to read at the back; only the thread running the task touches it
    std::deque<Item> Out;
    bool Running = false;
    bool Done = false;
};

struct Pool {
    std::mutex Lock;
    std::condition_variable WorkWanted;
    std::condition_variable ResultCame;
    std::vector<Task*> Tasks;  // every live task, oldest first
    std::vector<Task*> Chain;  // the tasks the walk is inside; it reads from the last
    std::vector<std::thread> Threads;
    HostMount Mount;
    size_t TaskLimit = 0;
    int Idle = 0;
    int Budget = 0;
    bool Stopping = false;
    bool Active = false;
    TreeReader WalkReader;  // for the steps the walk runs itself
};

// Never destroyed: a program that ends in the middle of a walk (the
// out-of-memory stop) stops the workers first, from its exit handler.
Pool& P() {
    static Pool* pool = new Pool;
    return *pool;
}

thread_local bool OnWorker = false;

bool Runnable(const Task* t) { return !t->Running && !t->Done && t->Out.size() < QueueLimit; }

// Reads the task's next directory (without the lock; the task is marked
// running by the caller).
Item Step(Task& t, TreeReader& reader, const HostMount& mount) {
    Item item;
    Pending p = std::move(t.Stack.back());
    t.Stack.pop_back();
    if (p.Delegated) {
        item.Link = p.Delegated;
        return item;
    }
    auto* r = new TreeResult;
    int fd = p.OwnFd;
    if (fd < 0 && p.Parent && !p.MountPoint) fd = OpenBelow(p.Parent->Fd, p.Host.c_str(), O_RDONLY | O_DIRECTORY, mount);
    Release(p.Parent);
    if (fd >= 0) reader.Read(fd, mount, *r);
    r->SelfHost = std::move(p.Host);
    r->SelfIno = p.Ino;
    r->SelfDevice = p.Device;
    size_t toOpen = 0;
    for (const TreeSubdir& s : r->Subdirs) toOpen += s.MountPoint ? 0 : 1;
    SharedDir* shared = nullptr;
    if (toOpen > 0 && fd >= 0) {
        shared = new SharedDir{fd, {int(toOpen)}};
        HeldDirs.fetch_add(1, std::memory_order_relaxed);
        fd = -1;
    }
    if (fd >= 0) ::close(fd);
    for (size_t i = r->Subdirs.size(); i-- > 0;) {
        const TreeSubdir& s = r->Subdirs[i];
        Pending c;
        c.Host = r->HostOf(s);
        c.Ino = s.Ino;
        c.Device = s.Device;
        c.MountPoint = s.MountPoint;
        c.Parent = s.MountPoint ? nullptr : shared;
        t.Stack.push_back(std::move(c));
    }
    item.Result = r;
    return item;
}

// Under the lock, by the thread running t: when a worker waits for work
// and none is waiting, the shallowest subtree t has still to read becomes a
// task of its own.
void MaybeSplit(Pool& p, Task& t) {
    if (p.Idle == 0 || p.Tasks.size() >= p.TaskLimit) return;
    for (const Task* other : p.Tasks) {
        if (Runnable(other)) return;
    }
    for (size_t i = 0; i + 1 < t.Stack.size(); i++) {
        Pending& e = t.Stack[i];
        if (e.Delegated || e.MountPoint) continue;
        auto* n = new Task;
        n->Stack.push_back(std::move(e));
        e = Pending{};
        e.Delegated = n;
        p.Tasks.push_back(n);
        p.WorkWanted.notify_one();
        return;
    }
}

// Publishes what a step gave, under the lock.
void Publish(Pool& p, Task& t, Item item) {
    t.Out.push_back(item);
    if (t.Stack.empty()) t.Done = true;
    if (!t.Done && HeldDirs.load(std::memory_order_relaxed) > p.Budget) {
        Item stop;
        stop.GiveUp = true;
        t.Out.push_back(stop);
        t.Done = true;
    }
    p.ResultCame.notify_all();
}

Task* PickTask(Pool& p) {
    if (!p.Chain.empty() && Runnable(p.Chain.back())) return p.Chain.back();
    for (Task* t : p.Tasks) {
        if (Runnable(t)) return t;
    }
    return nullptr;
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
        Task* t = PickTask(p);
        if (!t) {
            p.Idle++;
            p.WorkWanted.wait(lock);
            p.Idle--;
            continue;
        }
        t->Running = true;
        while (!p.Stopping) {
            lock.unlock();
            Item item = Step(*t, reader, p.Mount);
            lock.lock();
            Publish(p, *t, item);
            if (t->Done || t->Out.size() >= QueueLimit) break;
            MaybeSplit(p, *t);
        }
        t->Running = false;
    }
}

void FreeTask(Task* t) {
    for (Pending& e : t->Stack) {
        Release(e.Parent);
        if (e.OwnFd >= 0) ::close(e.OwnFd);
    }
    for (Item& i : t->Out) delete i.Result;
    delete t;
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

bool StartReadAhead(int rootFd, const HostMount& mount, int workers) {
    Pool& p = P();
    if (p.Active || workers <= 0) {
        ::close(rootFd);
        return false;
    }
    p.Mount = mount;
    p.Stopping = false;
    p.Idle = 0;
    p.Budget = DescriptorBudget();
    p.TaskLimit = size_t(workers) * 2;
    auto* root = new Task;
    Pending first;
    first.OwnFd = rootFd;
    root->Stack.push_back(std::move(first));
    p.Tasks.push_back(root);
    p.Chain.push_back(root);
    p.Active = true;
    static bool stopAtExit = (std::atexit(StopReadAhead), true);
    (void)stopAtExit;
    for (int i = 0; i < workers; i++) p.Threads.emplace_back(Work, std::ref(p));
    return true;
}

bool NextReadAhead(TreeResult& out) {
    Pool& p = P();
    if (!p.Active) return false;
    std::unique_lock<std::mutex> lock(p.Lock);
    for (;;) {
        if (p.Chain.empty()) return false;
        Task* t = p.Chain.back();
        if (!t->Out.empty()) {
            bool wasFull = t->Out.size() >= QueueLimit;
            Item item = t->Out.front();
            t->Out.pop_front();
            if (wasFull) p.WorkWanted.notify_one();
            if (item.GiveUp) return false;
            if (item.Link) {
                p.Chain.push_back(item.Link);
                continue;
            }
            out = std::move(*item.Result);
            delete item.Result;
            return true;
        }
        if (t->Done) {
            p.Chain.pop_back();
            p.Tasks.erase(std::find(p.Tasks.begin(), p.Tasks.end(), t));
            FreeTask(t);
            continue;
        }
        if (!t->Running) {
            // Nobody reads what the walk needs next: it reads it itself.
            t->Running = true;
            lock.unlock();
            Item item = Step(*t, p.WalkReader, p.Mount);
            lock.lock();
            Publish(p, *t, item);
            t->Running = false;
            continue;
        }
        p.ResultCame.wait(lock);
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
    for (Task* t : p.Tasks) FreeTask(t);
    p.Tasks.clear();
    p.Chain.clear();
    p.Active = false;
}
