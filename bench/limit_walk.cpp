// The machine's limit for a scan, used by bench/compare.sh as its yardstick:
// a bare walk that only sums. Each directory is opened with openat on its
// parent's descriptor and read with getdents64, one statx per entry with
// the smallest mask that gives what the sums need; a thread goes on into
// one subdirectory of what it read itself and puts the others on one
// shared work stack that every core takes from (a chain is read without a
// hand-off). Where a short getdents call is known to be the last (ext4,
// tmpfs), no call is made to find the end. It stays on the tree's file
// system and follows no symlink, as the scan does.
//
//   bench_limit DIR   prints directories, files, bytes and the walk's seconds
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A directory whose subdirectories are still to be opened through it.
struct Parent {
    int Fd;
    std::atomic<int> Refs;
};

void Release(Parent* p) {
    if (p && p->Refs.fetch_sub(1) == 1) {
        ::close(p->Fd);
        delete p;
    }
}

struct Item {
    Parent* Of;
    std::string Name;
};

std::mutex Lock;
std::condition_variable Wanted;
std::vector<Item> Stack;
int Busy = 0;
uint64_t MountId = 0;
bool WholeReads = false;
std::atomic<uint64_t> Dirs{0}, Files{0}, Bytes{0};

void ReadOne(int fd, std::vector<Item>& found, std::vector<char>& buffer) {
    uint64_t files = 0, bytes = 0;
    Parent* self = nullptr;
    size_t subdirs = 0;
    for (;;) {
        long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        bool last = WholeReads && buffer.size() - size_t(n) >= 280;
        for (long at = 0; at < n;) {
            uint16_t length;
            std::memcpy(&length, buffer.data() + at + 16, sizeof length);
            uint8_t type = uint8_t(buffer[size_t(at) + 18]);
            const char* name = buffer.data() + at + 19;
            at += length;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            bool dirHint = type == DT_DIR || type == DT_UNKNOWN;
            struct statx sx;
            unsigned mask = dirHint ? STATX_TYPE | STATX_MNT_ID : STATX_SIZE;
            if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &sx) != 0) continue;
            if (dirHint && S_ISDIR(sx.stx_mode)) {
                if ((sx.stx_mask & STATX_MNT_ID) && sx.stx_mnt_id != MountId) continue;
                if (!self) self = new Parent{fd, {0}};
                self->Refs++;
                subdirs++;
                found.push_back(Item{self, name});
                continue;
            }
            files++;
            bytes += sx.stx_size;
        }
        if (last) break;
    }
    Files += files;
    Bytes += bytes;
    Dirs++;
    if (!self) ::close(fd);
    (void)subdirs;
}

void Work() {
    std::vector<char> buffer(64 * 1024);
    std::vector<Item> found;
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
        while (Stack.empty() && Busy > 0) Wanted.wait(lock);
        if (Stack.empty()) break;
        Item item = std::move(Stack.back());
        Stack.pop_back();
        Busy++;
        lock.unlock();
        for (;;) {
            int fd = ::openat(item.Of->Fd, item.Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            Release(item.Of);
            found.clear();
            if (fd >= 0) ReadOne(fd, found, buffer);
            if (found.empty()) break;
            item = std::move(found.back());
            found.pop_back();
            if (found.empty()) continue;
            size_t more = found.size();
            {
                std::lock_guard<std::mutex> hold(Lock);
                for (Item& f : found) Stack.push_back(std::move(f));
            }
            if (more > 1) {
                Wanted.notify_all();
            } else {
                Wanted.notify_one();
            }
        }
        lock.lock();
        Busy--;
        if (Busy == 0 && Stack.empty()) Wanted.notify_all();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_limit DIR\n");
        return 2;
    }
    int root = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct statx sx;
    if (root < 0 || ::statx(root, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    MountId = sx.stx_mnt_id;
    struct statfs fs;
    WholeReads = ::fstatfs(root, &fs) == 0 && (fs.f_type == 0xEF53 || fs.f_type == 0x01021994);
    // The root goes on the stack as "." below itself.
    Stack.push_back(Item{new Parent{root, {1}}, "."});
    auto start = std::chrono::steady_clock::now();
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < cores; i++) threads.emplace_back(Work);
    for (std::thread& t : threads) t.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%llu directories, %llu files, %llu bytes, %.3f s\n", (unsigned long long)Dirs.load(),
                (unsigned long long)Files.load(), (unsigned long long)Bytes.load(), seconds);
    return 0;
}
