#include "platform/host/hostdir.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

std::atomic<bool> Openat2Works{true};

constexpr size_t FirstBuffer = 16 * 1024;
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

void LearnFileSystem(int fd, HostMount& mount) {
    // Those whose reading is known here: ext2/3/4 and tmpfs emit entries
    // until the buffer is full or the directory ends (an error midway
    // leaves a short read too, and the next call gives the error, which
    // ends a reading as the end does); ext4's indexed directories go in
    // hash order, each position the hash of the entry there.
    constexpr long Ext = 0xEF53, Tmpfs = 0x01021994;
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return;
    mount.WholeReads = fs.f_type == Ext || fs.f_type == Tmpfs;
    mount.HashPositions = fs.f_type == Ext;
}

bool IdentityOfFd(int fd, dev_t& device, uint64_t& ino) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    device = st.st_dev;
    ino = uint64_t(st.st_ino);
    return true;
}

uint64_t StampOfStatx(const struct statx& sx) {
    bool born = sx.stx_mask & STATX_BTIME;
    const struct statx_timestamp& t = born ? sx.stx_btime : sx.stx_ctime;
    uint64_t ns = uint64_t(t.tv_sec) * 1000000000u + t.tv_nsec;
    return (ns << 2) | (born ? 3 : 2);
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

void HostDirReader::Grow(size_t capacity) {
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (Used) std::memcpy(bigger.get(), Buffer.get(), Used);
    Buffer = std::move(bigger);
    Capacity = capacity;
}

void HostDirReader::Trim() {
    Buffer.reset();
    Capacity = 0;
    Entries = std::vector<HostEntry>();
    Used = 0;
}

void HostDirReader::Rewind(int fd) {
    ::lseek(fd, 0, SEEK_SET);
    Begin();
}

size_t HostDirReader::Append(const char* records, size_t bytes) {
    if (Capacity - Used < bytes) Grow(std::max(Capacity * 2, Used + bytes));
    std::memcpy(Buffer.get() + Used, records, bytes);
    size_t at = Used;
    Used += bytes;
    return at;
}

bool HostDirReader::ReadMore(int fd, const HostMount& mount, bool keep, size_t& from, bool& failed) {
    failed = false;
    if (!keep) Used = 0;
    from = Used;
    LastFrom = Used;
    if (AtEnd) return false;
    if (Capacity < FirstBuffer) Grow(FirstBuffer);
    if (Capacity - Used < RoomForOneCall) Grow(Capacity * 2);
    for (;;) {
        size_t room = Capacity - Used;
        long n = ::syscall(SYS_getdents64, fd, Buffer.get() + Used, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) return false;
        Used += size_t(n);
        // Room left for any record: the directory has no more (one call
        // fewer for nearly every directory).
        AtEnd = mount.WholeReads && room - size_t(n) >= MostRecordBytes;
        return true;
    }
}

bool HostDirReader::StatEntry(int fd, const char* name, uint8_t type, const HostMount& mount, Need need,
                              HostEntry& e) {
    const unsigned flagsFile = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
    // A directory's size does not count and its name may cover a network
    // mount: its attributes are taken from the cache, never from a server.
    const unsigned flagsDir = flagsFile | AT_STATX_DONT_SYNC;
    // The inode always: a command checks against it that it acts on the
    // entry that was listed.
    unsigned maskFile = STATX_TYPE | STATX_SIZE | STATX_INO;
    unsigned maskDir = STATX_TYPE | STATX_INO | STATX_MNT_ID;
    if (need == WithTimes) {
        maskFile |= STATX_MODE | STATX_MTIME | STATX_BTIME | STATX_CTIME;
        maskDir |= STATX_MODE | STATX_MTIME;
    }
    bool dirHint = type == DT_DIR || type == DT_UNKNOWN;
    struct statx sx;
    unsigned mask = dirHint ? maskDir | maskFile : maskFile;
    if (::statx(fd, name, int(dirHint ? flagsDir : flagsFile), mask, &sx) != 0) return false;
    e.NameLength = uint16_t(std::strlen(name));
    e.Mode = sx.stx_mode;
    e.IsDir = S_ISDIR(sx.stx_mode);
    if (e.IsDir && !dirHint) {
        // It became a directory after getdents: ask again for what a
        // directory needs.
        if (::statx(fd, name, int(flagsDir), maskDir, &sx) != 0 || !S_ISDIR(sx.stx_mode)) return false;
    }
    e.Ino = sx.stx_ino;
    e.Device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    e.ModTime = sx.stx_mtime.tv_sec;
    e.Stamp = need == WithTimes ? StampOfStatx(sx) : 0;
    e.Size = 0;
    e.MountPoint = false;
    if (e.IsDir) {
        if (mount.HasId && (sx.stx_mask & STATX_MNT_ID)) {
            e.MountPoint = sx.stx_mnt_id != mount.Id;
        } else {
            e.MountPoint = e.Device != mount.Device;
        }
    } else {
        e.Size = sx.stx_size;
    }
    return true;
}

bool HostDirReader::Read(int fd, const HostMount& mount, Need need) {
    Entries.clear();
    // Every record of the directory stays in the buffer, so the names need
    // no copies: they are read where getdents put them.
    Begin();
    size_t from;
    bool failed = false;
    while (ReadMore(fd, mount, true, from, failed)) {
    }
    if (failed && Used == 0) return false;  // what was read stands; the rest went away
    EachRecord(0, [&](size_t nameAt, const char* name, uint8_t type) {
        HostEntry e;
        if (!StatEntry(fd, name, type, mount, need, e)) return;  // gone meanwhile
        e.NameAt = uint32_t(nameAt);
        Entries.push_back(e);
    });
    return true;
}
