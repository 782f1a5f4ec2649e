#include "platform/hostdir.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

std::atomic<bool> Openat2Works{true};

// The layout getdents64 fills in.
struct LinuxDirent64 {
    uint64_t Ino;
    int64_t Off;
    uint16_t RecLen;
    uint8_t Type;
    char Name[1];
};

constexpr size_t FirstBuffer = 32 * 1024;
constexpr size_t RoomForOneCall = 8 * 1024;  // a record is at most 280 bytes

}  // namespace

HostMount MountOfFd(int fd) {
    HostMount m;
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &sx) == 0) {
        m.Device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        if (sx.stx_mask & STATX_MNT_ID) {
            m.HasId = true;
            m.Id = sx.stx_mnt_id;
        }
        return m;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0) m.Device = st.st_dev;
    return m;
}

bool IdentityOfFd(int fd, dev_t& device, uint64_t& ino) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    device = st.st_dev;
    ino = uint64_t(st.st_ino);
    return true;
}

bool SameMount(const HostMount& a, const HostMount& b) {
    return (a.HasId && b.HasId) ? a.Id == b.Id : a.Device == b.Device;
}

int OpenBelow(int dirFd, const char* relative, int flags, const HostMount& mount) {
    if (Openat2Works.load(std::memory_order_relaxed)) {
        struct open_how how;
        std::memset(&how, 0, sizeof how);
        how.flags = uint64_t(flags | O_NOFOLLOW | O_CLOEXEC);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
        for (;;) {
            long r = ::syscall(SYS_openat2, dirFd, relative, &how, sizeof how);
            if (r >= 0) return int(r);
            int error = errno;
            if (error == EAGAIN || error == EINTR) continue;  // a rename raced the walk: try again
            if (error != ENOSYS && error != EPERM) return -error;
            // An old kernel, or a filter that refuses the call.
            Openat2Works.store(false, std::memory_order_relaxed);
            break;
        }
    }
    // One name needs no confining walk: O_NOFOLLOW covers it, and the
    // mount of what was opened tells whether a mount was crossed.
    if (std::strchr(relative, '/')) return -ENOSYS;
    int fd = ::openat(dirFd, relative, flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -errno;
    if (!SameMount(MountOfFd(fd), mount)) {
        ::close(fd);
        return -EXDEV;
    }
    return fd;
}

bool HostDirReader::Read(int fd, const HostMount& mount, Need need) {
    Entries.clear();
    if (Buffer.size() < FirstBuffer) Buffer.resize(FirstBuffer);
    // Every record of the directory stays in the buffer, so the names need
    // no copies: they are read where getdents put them.
    size_t used = 0;
    for (;;) {
        if (Buffer.size() - used < RoomForOneCall) Buffer.resize(Buffer.size() * 2);
        long n = ::syscall(SYS_getdents64, fd, Buffer.data() + used, Buffer.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (used == 0) return false;
            break;  // what was read stands; the rest went away
        }
        if (n == 0) break;
        used += size_t(n);
    }
    const unsigned flagsFile = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
    // A directory's size does not count and its name may cover a network
    // mount: its attributes are taken from the cache, never from a server.
    const unsigned flagsDir = flagsFile | AT_STATX_DONT_SYNC;
    unsigned maskFile = STATX_TYPE | STATX_SIZE;
    unsigned maskDir = STATX_TYPE | STATX_INO | STATX_MNT_ID;
    if (need == WithTimes) {
        maskFile |= STATX_MODE | STATX_MTIME | STATX_INO;
        maskDir |= STATX_MODE | STATX_MTIME;
    }
    for (size_t at = 0; at < used;) {
        const auto* d = reinterpret_cast<const LinuxDirent64*>(Buffer.data() + at);
        size_t nameAt = at + offsetof(LinuxDirent64, Name);
        at += d->RecLen;
        const char* name = Buffer.data() + nameAt;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        bool dirHint = d->Type == DT_DIR || d->Type == DT_UNKNOWN;
        struct statx sx;
        unsigned mask = dirHint ? maskDir | maskFile : maskFile;
        if (::statx(fd, name, int(dirHint ? flagsDir : flagsFile), mask, &sx) != 0) continue;  // gone meanwhile
        HostEntry e;
        e.NameAt = uint32_t(nameAt);
        e.NameLength = uint16_t(std::strlen(name));
        e.Mode = sx.stx_mode;
        e.IsDir = S_ISDIR(sx.stx_mode);
        if (e.IsDir && !dirHint) {
            // It became a directory after getdents: ask again for what a
            // directory needs.
            if (::statx(fd, name, int(flagsDir), maskDir, &sx) != 0 || !S_ISDIR(sx.stx_mode)) continue;
        }
        e.Ino = sx.stx_ino;
        e.Device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        e.ModTime = sx.stx_mtime.tv_sec;
        if (e.IsDir) {
            if (mount.HasId && (sx.stx_mask & STATX_MNT_ID)) {
                e.MountPoint = sx.stx_mnt_id != mount.Id;
            } else {
                e.MountPoint = e.Device != mount.Device;
            }
        } else {
            e.Size = sx.stx_size;
        }
        Entries.push_back(e);
    }
    return true;
}
