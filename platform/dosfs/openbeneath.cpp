// Each drive's held root, and opening a directory beneath it without
// following symlinks or crossing mounts.
#include "platform/dosfs/openbeneath.h"

#include "platform/dosfs/dirnodes.h"
#include "platform/dosfs/dosstate.h"
#include "platform/dosfs/drivemap.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

OpenOutcome FailureOutcome(int error) {
    if (error == EXDEV) return OpenOutcome::MountPoint;
    return error == EACCES || error == EPERM ? OpenOutcome::Denied : OpenOutcome::NotFound;
}

// Opens one directory below an open one, by name: through no symlink and
// onto no other mount. A mount point is told by the name's mount id before
// anything is opened (no automount starts). Gives the descriptor or -errno
// (-EXDEV for a mount point).
int OpenOneBelow(int parentFd, const char* name, int flags, const HostMount& mount) {
    struct statx sx;
    if (::statx(parentFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                STATX_TYPE | STATX_MNT_ID, &sx) != 0) {
        return -errno;
    }
    if (!S_ISDIR(sx.stx_mode)) return -ENOTDIR;
    HostMount named;
    named.HasId = (sx.stx_mask & STATX_MNT_ID) != 0;
    named.Id = sx.stx_mnt_id;
    named.Device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    if (!SameMount(named, mount)) return -EXDEV;
    return OpenBelow(parentFd, name, flags | O_DIRECTORY, mount);
}

// The way down one name at a time, each opened below the one before: where
// the kernel cannot confine a whole path, and to learn where a mount is.
OpenOutcome WalkOpen(DriveAccess& a, const std::vector<uint32_t>& chain, int flags, HostFd& fd) {
    DosState& s = State();
    HostFd held;
    int cur = a.Root;
    for (size_t i = 0; i < chain.size(); i++) {
        bool last = i + 1 == chain.size();
        std::string name(DirHostName(chain[i]));
        int f = OpenOneBelow(cur, name.c_str(), last ? flags : O_PATH, a.Mount);
        if (f == -EXDEV) s.Dirs[chain[i]].Flags |= FlagMountPoint;
        if (f < 0) return last ? FailureOutcome(-f) : OpenOutcome::NotFound;
        held = HostFd(f);
        cur = held.Get();
    }
    fd = std::move(held);
    return OpenOutcome::Done;
}

}  // namespace

int OpenDrive(int drive, DriveAccess& access) {
    const DriveMapEntry& e = DriveMapOf(drive);
    if (!e.Exists) return DosInvalidDrive;
    // A saved scan's drive has no host directory: nothing is opened,
    // created, erased or entered through it.
    if (!e.SavedScan.empty()) return DosAccessDenied;
    DosState& s = State();
    HeldRoot& r = s.Roots[drive];
    if (!r.Fd) {
        // Once, through no symlink: a root swapped for a link before the
        // drive was first used is not followed, and one swapped later does
        // not move the drive.
        struct open_how how;
        std::memset(&how, 0, sizeof how);
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd = ::syscall(SYS_openat2, AT_FDCWD, e.HostRoot.c_str(), &how, sizeof how);
        if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
            fd = ::open(e.HostRoot.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) return DosNotReady;
        r.Fd = HostFd(int(fd));
        r.Mount = MountOfFd(r.Fd.Get());
        LearnFileSystem(r.Fd.Get(), r.Mount);
        IdentityOfFd(r.Fd.Get(), r.Device, r.Ino);
        if (s.DriveRoot[drive] == NoDir) s.DriveRoot[drive] = DirForHostPath(e.HostRoot);
        HostDirNode& root = s.Dirs[s.DriveRoot[drive]];
        root.Device = DeviceIndex(r.Device);
        root.Ino = r.Ino;
        root.Flags |= FlagListed;
    }
    // A root removed meanwhile stays what it was: the drive is gone.
    struct stat st;
    if (::fstat(r.Fd.Get(), &st) != 0 || st.st_nlink == 0) return DosNotReady;
    access.Drive = drive;
    access.Root = r.Fd.Get();
    access.RootDir = s.DriveRoot[drive];
    access.Mount = r.Mount;
    access.RootDevice = r.Device;
    access.RootIno = r.Ino;
    return DosOk;
}

OpenOutcome OpenDirectory(DriveAccess& a, uint32_t dir, bool listing, HostFd& fd) {
    DosState& s = State();
    std::vector<uint32_t> chain;
    if (!ChainBelow(a.RootDir, dir, chain)) return OpenOutcome::NotFound;
    // A mount point seen when its parent was read is never opened, nor
    // anything through it.
    for (size_t i = 0; i < chain.size(); i++) {
        if (s.Dirs[chain[i]].Flags & FlagMountPoint) {
            return i + 1 == chain.size() ? OpenOutcome::MountPoint : OpenOutcome::NotFound;
        }
    }
    int flags = (listing ? O_RDONLY : O_PATH) | O_DIRECTORY;
    if (chain.empty()) {
        int f = ::openat(a.Root, ".", flags | O_CLOEXEC);
        if (f < 0) return FailureOutcome(errno);
        fd = HostFd(f);
        return OpenOutcome::Done;
    }
    // The whole way in one confined open where the kernel can, in pieces
    // shorter than PATH_MAX for deeper trees, each below the one before.
    HostFd held;
    int cur = a.Root;
    size_t k = 0;
    while (k < chain.size()) {
        std::string rel;
        size_t end = k;
        while (end < chain.size() && rel.size() + DirHostName(chain[end]).size() + 1 < PATH_MAX) {
            if (!rel.empty()) rel += '/';
            rel += DirHostName(chain[end]);
            end++;
        }
        if (end == k) return OpenOutcome::NotFound;
        bool last = end == chain.size();
        int f = OpenBelow(cur, rel.c_str(), last ? flags : O_PATH | O_DIRECTORY, a.Mount);
        if (f == -ENOSYS || f == -EXDEV) {
            // No confined walk here, or a mount in the way: one name at a
            // time tells where.
            return WalkOpen(a, chain, flags, fd);
        }
        if (f < 0) return FailureOutcome(-f);
        held = HostFd(f);
        cur = held.Get();
        k = end;
    }
    fd = std::move(held);
    return OpenOutcome::Done;
}

bool StampedIdentityOfFd(int fd, dev_t& device, uint64_t& ino, uint64_t& stamp) {
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME | STATX_CTIME, &sx) != 0) {
        return false;
    }
    device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    ino = sx.stx_ino;
    stamp = StampOfOpen(fd, sx);
    return true;
}

bool SameStampedIdentity(dev_t device, uint64_t ino, uint64_t stamp, dev_t nowDevice, uint64_t nowIno,
                         uint64_t nowStamp) {
    return device == nowDevice && ino == nowIno && (stamp == 0 || stamp == nowStamp);
}

bool IsListedDirectory(uint32_t dir, int fd) {
    dev_t device;
    uint64_t ino, stamp;
    if (!StampedIdentityOfFd(fd, device, ino, stamp)) return false;
    HostDirNode& n = State().Dirs[dir];
    if (!(n.Flags & FlagListed)) {
        n.Device = DeviceIndex(device);
        n.Ino = ino;
        n.Stamp = stamp;
        n.Flags |= FlagListed;
        return true;
    }
    return SameStampedIdentity(DeviceOf(n), n.Ino, n.Stamp, device, ino, stamp);
}
