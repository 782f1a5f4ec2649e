// Unnamed files, read and written whole at positions.
#include "platform/host/scratchfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// One loop for both directions: Byte is const char for writing and char for reading. With n of 0
// nothing is called and the result is true.
template <typename Byte, typename Transfer>
bool WholeAt(Transfer transfer, int fd, Byte* data, size_t n, off_t at) {
    while (n > 0) {
        ssize_t done = transfer(fd, data, n, at);
        if (done < 0 && errno == EINTR) continue;
        // A transfer of 0 bytes, as at a file's end, counts as failure; retrying it could go on
        // forever.
        if (done <= 0) return false;
        data += done;
        n -= size_t(done);
        at += done;
    }
    return true;
}

}  // namespace

int MakeScratchFile(const char* memoryName) {
    const char* dir = std::getenv("TMPDIR");
    // A relative TMPDIR is treated as unset.
    if (!dir || dir[0] != '/') dir = "/tmp";
    int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Not tried again when /tmp was the first choice.
    if (fd < 0 && std::strcmp(dir, "/tmp") != 0) fd = ::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) fd = ::memfd_create(memoryName, MFD_CLOEXEC);
    return fd;
}

bool WriteWholeAt(int fd, const void* data, size_t n, off_t at) {
    return WholeAt(::pwrite, fd, static_cast<const char*>(data), n, at);
}

bool ReadWholeAt(int fd, void* data, size_t n, off_t at) {
    return WholeAt(::pread, fd, static_cast<char*>(data), n, at);
}
