/*
 * Stands in for the C library's getdents64 and can spoil directory reads in two independent ways:
 * an error for one chosen directory, or a deliberate memory fault off the main thread. Other calls
 * go straight to the kernel. The directory is known by device and inode, so a descriptor matches
 * whatever path opened it.
 */
#include "support/getdents_seam.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<bool> Armed{false};
std::atomic<bool> FaultOffMain{false};
std::atomic<int> Failures{0};
dev_t FailingDevice = 0;
ino_t FailingIno = 0;
int FailingError = 0;

bool FailsHere(int fd) {
    if (!Armed.load(std::memory_order_acquire)) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_dev != FailingDevice || st.st_ino != FailingIno) return false;
    // Asks for the offset without moving it. It is 0 before the first read, so that one succeeds
    // and a later one fails partway through the listing.
    return ::lseek(fd, 0, SEEK_CUR) != 0;
}

}  // namespace

extern "C" ssize_t getdents64(int fd, void* buffer, size_t length) noexcept {
    // On Linux only the main thread's id equals the process id.
    if (FaultOffMain.load(std::memory_order_relaxed) && ::gettid() != ::getpid()) {
        volatile uintptr_t nowhere = 16;  // not null (the sanitizer's own check) and unknown to the compiler
        *reinterpret_cast<volatile int*>(nowhere) = 1;
    }
    if (FailsHere(fd)) {
        Failures.fetch_add(1, std::memory_order_relaxed);
        errno = FailingError;
        return -1;
    }
    return ::syscall(SYS_getdents64, fd, buffer, length);
}

void FailGetdentsPastStart(const std::string& path, int error) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return;
    FailingDevice = st.st_dev;
    FailingIno = st.st_ino;
    FailingError = error;
    Failures.store(0);
    Armed.store(true, std::memory_order_release);
}

void StopFailingGetdents() { Armed.store(false, std::memory_order_release); }

int GetdentsFailuresMet() { return Failures.load(); }

// Nothing clears this flag again, so it holds until the process ends.
void FaultGetdentsOffMainThread() { FaultOffMain.store(true); }
