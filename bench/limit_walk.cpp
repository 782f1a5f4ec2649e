// The machine's limit for a scan, used by bench/compare.sh and
// bench/cold.sh as their yardstick: a bare walk that only sums, making the
// calls DORVA's scan makes. Each directory is opened with openat on its
// parent's descriptor and read with getdents64, one statx per entry with
// the masks the scan asks for; it stays on the tree's file system and
// follows no symlink, as the scan does, and counts what the scan counts
// (a mount point as a directory, not entered). Where a short getdents call
// is known to be the last (ext4, tmpfs), no call is made to find the end.
//
// Work goes out in one of two ways (--design):
//   steal   (the default, the fastest here) every thread keeps its own stack:
//           it goes on into the first subdirectory it read, pushes the
//           others, and an idle thread steals the oldest item of another's
//           stack; no lock is shared and nobody is woken per directory.
//   shared  one stack under one mutex for every thread (the yardstick before).
// In both a large directory's later getdents batches are items of their
// own, statted by whichever thread takes them, each with a descriptor of
// its own (threads that share one open file contend for its count).
//
//   bench_limit [--design steal|shared] [--threads N] DIR
//       prints directories, files, bytes and the walk's seconds
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t BufferBytes = 32 * 1024;
constexpr size_t MostRecord = 280;

// A directory whose subdirectories (or batches) are still to be read
// through it.
struct Parent {
    int Fd;
    std::atomic<int> Refs;
};

void Release(Parent* p) {
    if (p && p->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ::close(p->Fd);
        delete p;
    }
}

// A directory to open below Of, or (Batch set) getdents records of Of to stat.
struct Item {
    Parent* Of = nullptr;
    std::string Name;
    char* Batch = nullptr;
    size_t Bytes = 0;
};

uint64_t MountId = 0;
bool WholeReads = false;
std::atomic<uint64_t> Dirs{0}, Files{0}, Bytes{0};

// What a thread counted, added once at its end.
struct Sums {
    uint64_t Dirs = 0, Files = 0, Bytes = 0;
};

// The scan's own masks and flags (HostDirReader::StatEntry).
void StatRecords(int fd, Parent*& self, int selfFd, const char* buffer, size_t n, std::vector<Item>& found, Sums& s) {
    for (size_t at = 0; at < n;) {
        uint16_t length;
        std::memcpy(&length, buffer + at + 16, sizeof length);
        uint8_t type = uint8_t(buffer[at + 18]);
        const char* name = buffer + at + 19;
        at += length;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        bool dirHint = type == DT_DIR || type == DT_UNKNOWN;
        struct statx sx;
        unsigned mask = STATX_TYPE | STATX_SIZE | STATX_INO;
        int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
        if (dirHint) {
            mask |= STATX_MNT_ID | STATX_BTIME;
            flags |= AT_STATX_DONT_SYNC;
        }
        if (::statx(fd, name, flags, mask, &sx) != 0) continue;
        if (S_ISDIR(sx.stx_mode)) {
            s.Dirs++;  // counted here, read (or not, a mount point) by whoever takes it
            if ((sx.stx_mask & STATX_MNT_ID) && sx.stx_mnt_id != MountId) continue;
            if (!self) self = new Parent{selfFd, {1}};
            self->Refs.fetch_add(1, std::memory_order_relaxed);
            found.push_back(Item{self, name, nullptr, 0});
            continue;
        }
        s.Files++;
        s.Bytes += sx.stx_size;
    }
}

// Reads the directory open on fd: its first batch here, the later ones of
// a large directory handed out as items. The descriptor goes with the last
// reference.
void ReadDir(int fd, std::vector<Item>& found, std::vector<Item>& batches, char* buffer, Sums& s) {
    Parent* self = nullptr;
    long n = ::syscall(SYS_getdents64, fd, buffer, BufferBytes);
    bool last = n <= 0 || (WholeReads && BufferBytes - size_t(n) >= MostRecord);
    if (!last) {
        // A large directory: the rest goes out in batches first, so that
        // other threads stat them while this one stats the first.
        self = new Parent{fd, {1}};
        for (;;) {
            char* batch = static_cast<char*>(std::malloc(BufferBytes));
            long m = ::syscall(SYS_getdents64, fd, batch, BufferBytes);
            if (m <= 0) {
                std::free(batch);
                break;
            }
            self->Refs.fetch_add(1, std::memory_order_relaxed);
            batches.push_back(Item{self, std::string(), batch, size_t(m)});
            if (WholeReads && BufferBytes - size_t(m) >= MostRecord) break;
        }
    }
    if (n > 0) StatRecords(fd, self, fd, buffer, size_t(n), found, s);
    if (self) {
        Release(self);
    } else {
        ::close(fd);
    }
}

void StatBatch(Item& item, std::vector<Item>& found, Sums& s) {
    int own = ::openat(item.Of->Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Parent* self = item.Of;
    // Subdirectories found here are opened through the shared parent.
    self->Refs.fetch_add(1, std::memory_order_relaxed);
    StatRecords(own >= 0 ? own : item.Of->Fd, self, item.Of->Fd, item.Batch, item.Bytes, found, s);
    Release(self);
    if (own >= 0) ::close(own);
    std::free(item.Batch);
    Release(item.Of);
}

int OpenItem(Item& item) {
    int fd = ::openat(item.Of->Fd, item.Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    Release(item.Of);
    return fd;
}

// ---- steal: a stack per thread ----

struct alignas(64) Stack {
    std::atomic_flag Busy = ATOMIC_FLAG_INIT;
    std::vector<Item> Items;
    size_t Head = 0;  // items before it were stolen
    void Lock() {
        while (Busy.test_and_set(std::memory_order_acquire)) {
#if defined(__x86_64__)
            __builtin_ia32_pause();
#endif
        }
    }
    void Unlock() { Busy.clear(std::memory_order_release); }
};

std::vector<Stack> Stacks;
std::atomic<long> Pending{0};  // items pushed and not yet done
std::atomic<int> Epoch{0};
std::atomic<int> Sleepers{0};
std::atomic<bool> Over{false};

void WakeSleepers(int n) {
    if (Sleepers.load(std::memory_order_seq_cst) == 0) return;
    Epoch.fetch_add(1, std::memory_order_seq_cst);
    ::syscall(SYS_futex, reinterpret_cast<int*>(&Epoch), FUTEX_WAKE_PRIVATE, n, nullptr, nullptr, 0);
}

void Push(Stack& st, std::vector<Item>& items) {
    if (items.empty()) return;
    Pending.fetch_add(long(items.size()), std::memory_order_relaxed);
    st.Lock();
    // Reversed: the first found is taken first, as the scan's walk wants it.
    for (size_t k = items.size(); k-- > 0;) st.Items.push_back(std::move(items[k]));
    st.Unlock();
    WakeSleepers(int(std::min<size_t>(items.size(), INT_MAX)));
    items.clear();
}

bool PopOwn(Stack& st, Item& out) {
    st.Lock();
    bool got = st.Items.size() > st.Head;
    if (got) {
        out = std::move(st.Items.back());
        st.Items.pop_back();
        if (st.Items.size() == st.Head) {
            st.Items.clear();
            st.Head = 0;
        }
    }
    st.Unlock();
    return got;
}

bool StealOne(size_t self, Item& out) {
    size_t n = Stacks.size();
    for (size_t k = 1; k < n; k++) {
        Stack& st = Stacks[(self + k) % n];
        if (st.Items.size() == st.Head) continue;  // a glance, no lock
        st.Lock();
        bool got = st.Items.size() > st.Head;
        if (got) {
            out = std::move(st.Items[st.Head++]);
            if (st.Items.size() == st.Head) {
                st.Items.clear();
                st.Head = 0;
            }
        }
        st.Unlock();
        if (got) return true;
    }
    return false;
}

void Run(Item& item, Stack& own, std::vector<Item>& found, std::vector<Item>& batches, char* buffer, Sums& s) {
    if (item.Batch) {
        StatBatch(item, found, s);
        return;
    }
    int fd = OpenItem(item);
    if (fd >= 0) ReadDir(fd, found, batches, buffer, s);
    Push(own, batches);
}

void StealWork(size_t self) {
    Stack& own = Stacks[self];
    std::unique_ptr<char[]> buffer(new char[BufferBytes]);
    std::vector<Item> found, batches;
    Sums s;
    Item item;
    for (;;) {
        bool got = PopOwn(own, item);
        for (int spin = 0; !got && spin < 64 && !Over.load(std::memory_order_acquire); spin++) {
            got = StealOne(self, item);
#if defined(__x86_64__)
            if (!got) __builtin_ia32_pause();
#endif
        }
        if (!got) {
            if (Over.load(std::memory_order_acquire)) break;
            int epoch = Epoch.load(std::memory_order_seq_cst);
            Sleepers.fetch_add(1, std::memory_order_seq_cst);
            got = StealOne(self, item);
            if (!got && !Over.load(std::memory_order_acquire)) {
                ::syscall(SYS_futex, reinterpret_cast<int*>(&Epoch), FUTEX_WAIT_PRIVATE, epoch, nullptr, nullptr, 0);
            }
            Sleepers.fetch_sub(1, std::memory_order_seq_cst);
            if (!got) continue;
        }
        // A chain of directories goes on here, without the stack.
        for (;;) {
            Run(item, own, found, batches, buffer.get(), s);
            long done = 1;
            if (found.empty()) {
                if (Pending.fetch_sub(done, std::memory_order_acq_rel) == done) {
                    Over.store(true, std::memory_order_release);
                    Epoch.fetch_add(1);
                    ::syscall(SYS_futex, reinterpret_cast<int*>(&Epoch), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr,
                              0);
                }
                break;
            }
            // The first found stays with this thread: its count passes on.
            item = std::move(found.front());
            found.erase(found.begin());
            Push(own, found);
        }
    }
    Dirs += s.Dirs;
    Files += s.Files;
    Bytes += s.Bytes;
}

// ---- shared: one stack under one mutex ----

std::mutex Lock;
std::condition_variable Wanted;
std::vector<Item> Shared;
int Busy = 0;

void SharedWork() {
    std::unique_ptr<char[]> buffer(new char[BufferBytes]);
    std::vector<Item> found, batches;
    Sums s;
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
        while (Shared.empty() && Busy > 0) Wanted.wait(lock);
        if (Shared.empty()) break;
        Item item = std::move(Shared.back());
        Shared.pop_back();
        Busy++;
        lock.unlock();
        for (;;) {
            found.clear();
            if (item.Batch) {
                StatBatch(item, found, s);
            } else {
                int fd = OpenItem(item);
                if (fd >= 0) ReadDir(fd, found, batches, buffer.get(), s);
            }
            for (Item& b : batches) found.push_back(std::move(b));
            batches.clear();
            if (found.empty()) break;
            item = std::move(found.front());
            found.erase(found.begin());
            if (found.empty()) continue;
            size_t more = found.size();
            {
                std::lock_guard<std::mutex> hold(Lock);
                for (size_t k = found.size(); k-- > 0;) Shared.push_back(std::move(found[k]));
            }
            found.clear();
            if (more > 1) {
                Wanted.notify_all();
            } else {
                Wanted.notify_one();
            }
        }
        lock.lock();
        Busy--;
        if (Busy == 0 && Shared.empty()) Wanted.notify_all();
    }
    lock.unlock();
    Dirs += s.Dirs;
    Files += s.Files;
    Bytes += s.Bytes;
}

}  // namespace

int main(int argc, char** argv) {
    std::string design = "steal";
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const char* dir = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--design") == 0 && i + 1 < argc) {
            design = argv[++i];
        } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            threads = unsigned(std::max(1, std::atoi(argv[++i])));
        } else if (!dir && argv[i][0] != '-') {
            dir = argv[i];
        } else {
            dir = nullptr;
            break;
        }
    }
    if (!dir || (design != "steal" && design != "shared")) {
        std::fprintf(stderr, "usage: bench_limit [--design steal|shared] [--threads N] DIR\n");
        return 2;
    }
    int root = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct statx sx;
    if (root < 0 || ::statx(root, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0) {
        std::fprintf(stderr, "cannot open %s\n", dir);
        return 1;
    }
    MountId = sx.stx_mnt_id;
    struct statfs fs;
    WholeReads = ::fstatfs(root, &fs) == 0 && (fs.f_type == 0xEF53 || fs.f_type == 0x01021994);
    // The root is an item of its own: "." below itself, counted as a directory.
    Dirs = 1;
    Item top{new Parent{root, {1}}, ".", nullptr, 0};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    if (design == "steal") {
        Stacks = std::vector<Stack>(threads);
        Pending = 1;
        Stacks[0].Items.push_back(std::move(top));
        for (unsigned i = 0; i < threads; i++) pool.emplace_back(StealWork, size_t(i));
    } else {
        Shared.push_back(std::move(top));
        for (unsigned i = 0; i < threads; i++) pool.emplace_back(SharedWork);
    }
    for (std::thread& t : pool) t.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%llu directories, %llu files, %llu bytes, %.3f s\n", (unsigned long long)Dirs.load(),
                (unsigned long long)Files.load(), (unsigned long long)Bytes.load(), seconds);
    return 0;
}
