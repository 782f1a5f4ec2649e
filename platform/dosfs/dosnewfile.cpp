/*
 * Makes a file that did not exist before and can later take its name away again, working through a
 * held directory descriptor instead of the path. Creation locates the entry, removes an existing
 * name only if the caller's callback agrees, and then creates exclusively. The descriptors, host
 * name, device and inode pass to the caller in a DosNewFile, which the closing call uses to
 * recognise the file and then resets.
 */
#include "platform/dosfs/dosnewfile.h"

#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/entrytarget.h"
#include "platform/host/hostfd.h"
#include "platform/dosfs/nametables.h"
#include "platform/dosfs/openbeneath.h"
#include "platform/dosfs/recentlistings.h"
#include "platform/host/hostdir.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the entry under the name may go: a plain file of this user whose
// first bytes the caller recognises. It is only read; removing the name
// leaves the file as another name of it may still reach it.
bool MayRemove(int dirFd, const EntryInfo& entry, DosReplaceable mayReplace) {
    if (!mayReplace) return false;
    struct stat st;
    if (::fstatat(dirFd, entry.Host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
    HostFd fd(::openat(dirFd, entry.Host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return false;
    struct stat opened;
    // The name may have come to mean another file between the two calls; equal device and inode
    // show that the bytes read belong to the file just checked.
    if (::fstat(fd.Get(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) return false;
    uint8_t head[DosNewFileHeadBytes];
    size_t got = 0;
    // A read may give less than asked, so it goes on until 64 bytes, the end or an error. A
    // 10-byte file reaches the callback with a length of 10.
    while (got < sizeof head) {
        ssize_t n = ::pread(fd.Get(), head + got, sizeof head - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    return mayReplace(head, got);
}

}  // namespace

int DosCreateNewFile(const std::string& path, DosReplaceable mayReplace, DosNewFile& file) {
    file = DosNewFile{};
    EntryTarget t;
    int rc = LocateEntry(path, t, false);
    if (rc != DosOk) return rc;
    if (t.IsRoot || t.ParentIsMountPoint || !IsListedDirectory(t.Dir, t.DirFd.Get())) return DosAccessDenied;
    if (t.Found) {
        if (!MayRemove(t.DirFd.Get(), t.Entry, mayReplace)) return DosFileExists;
        // Only the name goes: the file is not made writable or emptied first.
        if (::unlinkat(t.DirFd.Get(), t.Entry.Host.c_str(), 0) != 0) return DosAccessDenied;
    }
    if (!t.Entry.Code) return DosPathNotFound;
    std::string host = HostNameForNew(t.Dir, t.Entry);
    // O_EXCL makes the host refuse a name that has appeared since the lookup, which is then
    // reported as DosFileExists.
    int fd = ::openat(t.DirFd.Get(), host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? DosFileExists : DosAccessDenied;
    NameCreatedEntry(t.Dir, t.Entry, host, false);
    NoteMadeEntry(t.Dir, t.Entry.Code, fd);
    if (!IdentityOfFd(fd, file.Device, file.Ino)) {
        ::unlinkat(t.DirFd.Get(), host.c_str(), 0);
        ::close(fd);
        return DosAccessDenied;
    }
    file.Fd = fd;
    // Ownership of the directory descriptor moves to the caller's DosNewFile, and
    // DosCloseAndEraseNewFile closes it.
    file.DirFd = t.DirFd.Release();
    file.Host = host;
    return DosOk;
}

// The descriptor is closed only after the comparison: while the file is open its inode number
// cannot pass to another file, so a match means the same file. Both descriptors are closed
// whatever the result, and the reset makes a second call return DosFileNotFound without closing
// anything.
int DosCloseAndEraseNewFile(DosNewFile& file) {
    int rc = DosFileNotFound;
    struct stat there;
    if (file.DirFd >= 0 && ::fstatat(file.DirFd, file.Host.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        there.st_dev == file.Device && uint64_t(there.st_ino) == file.Ino &&
        ::unlinkat(file.DirFd, file.Host.c_str(), 0) == 0) {
        rc = DosOk;
    }
    if (file.Fd >= 0) ::close(file.Fd);
    if (file.DirFd >= 0) ::close(file.DirFd);
    file = DosNewFile{};
    return rc;
}
