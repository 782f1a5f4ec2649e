/*
 * Stands in for the C library's statx and ioctl by making the raw system calls, and while armed
 * alters two answers: birth times are stripped from successful statx results, and generation
 * requests are served from a table keyed by device and inode. A mutex guards the table, while the
 * flag and the counter are atomic, so calls may come from several threads.
 */
#include "support/birthtime_seam.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace {

std::atomic<bool> Armed{false};
std::atomic<int> Asked{0};
std::mutex TableLock;
std::map<std::pair<dev_t, ino_t>, uint32_t> Generations;

}  // namespace

extern "C" int statx(int dirFd, const char* path, int flags, unsigned int mask, struct statx* out) noexcept {
    long r = ::syscall(SYS_statx, dirFd, path, flags, mask, out);
    if (r == 0 && Armed.load(std::memory_order_acquire)) {
        // The mask bit is what tells a caller whether the birth time was filled in, so it has to
        // go along with the value.
        out->stx_mask &= ~unsigned(STATX_BTIME);
        out->stx_btime = {};
    }
    return int(r);
}

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (request == FS_IOC_GETVERSION && Armed.load(std::memory_order_acquire)) {
        // F_GETFL and fstat both work on an O_PATH descriptor, so without this check such a
        // descriptor would get a generation.
        int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0) return -1;
        if (flags & O_PATH) {  // as the kernel refuses it
            errno = EBADF;
            return -1;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0) return -1;
        uint32_t generation = 1;
        {
            std::lock_guard<std::mutex> lock(TableLock);
            auto found = Generations.find({st.st_dev, st.st_ino});
            if (found != Generations.end()) generation = found->second;
        }
        Asked.fetch_add(1, std::memory_order_relaxed);
        *static_cast<int*>(arg) = int(generation);  // as ext4 writes it
        return 0;
    }
    return int(::syscall(SYS_ioctl, fd, request, arg));
}

void HideBirthTimes() {
    Asked.store(0);
    Armed.store(true, std::memory_order_release);
}

void ShowBirthTimes() {
    Armed.store(false, std::memory_order_release);
    std::lock_guard<std::mutex> lock(TableLock);
    Generations.clear();
}

void SetGeneration(const std::string& path, uint32_t generation) {
    struct stat st;
    // lstat does not follow a symlink, so the entry is for the link itself. If nothing is at path,
    // the table stays as it was.
    if (::lstat(path.c_str(), &st) != 0) return;
    std::lock_guard<std::mutex> lock(TableLock);
    Generations[{st.st_dev, st.st_ino}] = generation;
}

int GenerationsAsked() { return Asked.load(); }
