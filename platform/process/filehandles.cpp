/*
 * Keeps one table for the whole process, in which the index is the DOS handle number and the entry
 * says what stands behind it. Calls look a number up through Find and then work on the descriptor
 * from DescriptorOf, or on the console. Creating and duplicating fill a slot through Add; closing
 * resets the slot, so its number can be given out again.
 */
#include "platform/process/filehandles.h"

#include "platform/console/console.h"
#include "platform/dosfs/dosnewfile.h"
#include "platform/dosfs/dostypes.h"
#include "platform/host/hostfd.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Closed is the default, so a fresh or reset entry is a free slot.
enum class Kind { Closed, Console, NewFile, Duplicate };

struct Handle {
    Kind What = Kind::Closed;
    HostFd Copy;     // Duplicate: a host descriptor of its own
    DosNewFile Made; // NewFile: the file made new and its directory
};

// Numbers below this are neither given out by Add nor closed.
constexpr size_t FirstFree = 5;

std::vector<Handle>& Table() {
    // Handles 0, 3 and 4 stay Closed, so calls on them return DosInvalidHandle.
    static std::vector<Handle> table = [] {
        std::vector<Handle> t(FirstFree);
        t[StdOutHandle].What = Kind::Console;
        t[StdErrHandle].What = Kind::Console;
        return t;
    }();
    return table;
}

// The pointer goes into the vector: use it before the next Add, which may move the entries.
Handle* Find(uint16_t handle) {
    std::vector<Handle>& t = Table();
    if (handle >= t.size() || t[handle].What == Kind::Closed) return nullptr;
    return &t[handle];
}

// Takes the lowest free number: with 5 and 7 open, the next is 6.
uint16_t Add(Handle h) {
    std::vector<Handle>& t = Table();
    for (size_t i = FirstFree; i < t.size(); i++) {
        if (t[i].What == Kind::Closed) {
            t[i] = std::move(h);
            return uint16_t(i);
        }
    }
    t.push_back(std::move(h));
    return uint16_t(t.size() - 1);
}

// The host descriptor of a file or duplicate handle, -1 for the console.
int DescriptorOf(const Handle& h) {
    if (h.What == Kind::NewFile) return h.Made.Fd;
    if (h.What == Kind::Duplicate) return h.Copy.Get();
    return -1;
}

}  // namespace

int DosHandleCreateNew(const std::string& path, DosReplaceable mayReplace, uint16_t& handle) {
    Handle h;
    h.What = Kind::NewFile;
    int rc = DosCreateNewFile(path, mayReplace, h.Made);
    // A failure leaves the table and the caller's handle untouched, as no slot is taken yet.
    if (rc != DosOk) return rc;
    handle = Add(std::move(h));
    return DosOk;
}

int DosHandleClose(uint16_t handle) {
    Handle* h = Find(handle);
    if (!h || handle < FirstFree) return DosInvalidHandle;
    // Made holds plain descriptors, closed by hand; a duplicate's belongs to its HostFd.
    if (h->What == Kind::NewFile) {
        ::close(h->Made.Fd);
        ::close(h->Made.DirFd);
    }
    *h = Handle{};
    return DosOk;
}

int DosHandleRead(uint16_t handle, void* buffer, size_t count, size_t& got) {
    got = 0;
    Handle* h = Find(handle);
    if (!h || h->What == Kind::Console) return DosInvalidHandle;
    for (;;) {
        ssize_t n = ::read(DescriptorOf(*h), buffer, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return DosAccessDenied;
        // May be less than count; DosOk with 0 means the end of the file.
        got = size_t(n);
        return DosOk;
    }
}

int DosHandleWrite(uint16_t handle, const void* buffer, size_t count, size_t& written) {
    written = 0;
    Handle* h = Find(handle);
    if (!h) return DosInvalidHandle;
    if (h->What == Kind::Console) {
        // Shown at once: a text written here announces what comes next
        // (the swap's "Swapping out..." the copy of the image).
        ConWrite(std::string(static_cast<const char*>(buffer), count));
        ConPresent();
        written = count;
        return DosOk;
    }
    const char* data = static_cast<const char*>(buffer);
    while (written < count) {
        ssize_t n = ::write(DescriptorOf(*h), data + written, count - written);
        if (n < 0 && errno == EINTR) continue;
        // An error after part of the data still returns DosOk, so the caller must compare written
        // with count: 4096 of 10000 bytes is a success with written = 4096.
        if (n <= 0) return written ? DosOk : DosWriteFault;
        written += size_t(n);
    }
    return DosOk;
}

int DosHandleSeek(uint16_t handle, int64_t offset, int from, int64_t& position) {
    Handle* h = Find(handle);
    if (!h) return DosInvalidHandle;
    int fd = DescriptorOf(*h);
    if (fd < 0) {
        position = 0;
        return DosOk;  // the console has no position
    }
    // Any other origin becomes -1 and is refused before the file position moves.
    int whence = from == 0 ? SEEK_SET : from == 1 ? SEEK_CUR : from == 2 ? SEEK_END : -1;
    if (whence < 0) return 1;  // invalid function
    off_t at = ::lseek(fd, off_t(offset), whence);
    if (at < 0) return DosAccessDenied;
    position = int64_t(at);
    return DosOk;
}

int DosHandleDuplicate(uint16_t handle, uint16_t& duplicate) {
    Handle* h = Find(handle);
    if (!h) return DosInvalidHandle;
    Handle d;
    if (h->What == Kind::Console) {
        d.What = Kind::Console;
    } else {
        // Both descriptors share one file position, so a seek through either moves both. The copy
        // is a Duplicate even when the source is a NewFile, so DosHandleNewFile returns null for
        // it.
        int fd = ::fcntl(DescriptorOf(*h), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return 4;  // too many open files
        d.What = Kind::Duplicate;
        d.Copy = HostFd(fd);
    }
    duplicate = Add(std::move(d));
    return DosOk;
}

int DosHandleMakePrivate(uint16_t handle) {
    Handle* h = Find(handle);
    if (!h) return DosInvalidHandle;
    int fd = DescriptorOf(*h);
    if (fd < 0) return DosAccessDenied;
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) return DosAccessDenied;
    // Fails at once instead of waiting for another holder. The lock belongs to the open file, so
    // it lasts until the duplicates are closed as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return DosAccessDenied;
    return DosOk;
}

// The result points into the table: creating or duplicating a handle may move it, and closing this
// one resets it.
const DosNewFile* DosHandleNewFile(uint16_t handle) {
    Handle* h = Find(handle);
    return h && h->What == Kind::NewFile ? &h->Made : nullptr;
}

int DosHandleCloseAndErase(uint16_t handle) {
    Handle* h = Find(handle);
    if (!h) return DosInvalidHandle;
    // A duplicate carries no name to erase, so it is only closed.
    if (h->What != Kind::NewFile) {
        DosHandleClose(handle);
        return DosFileNotFound;
    }
    int rc = DosCloseAndEraseNewFile(h->Made);
    *h = Handle{};
    return rc;
}
