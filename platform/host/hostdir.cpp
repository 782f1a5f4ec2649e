#include "platform/host/hostdir.h"

#include "platform/host/sizecount.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

// Whether openat2 can be used: not known until a call answers, off for
// good on a kernel without it or a filter that refuses the call itself.
enum Openat2State { Openat2Unknown, Openat2Works, Openat2Off };
std::atomic<int> Openat2{Openat2Unknown};

// A walk of several names (or of "..") is kept beneath the directory; one
// other name cannot leave it, and is not: the kernel ends a walk kept
// beneath with a check made under the mount table's lock, taken for that
// check alone, so a scan's threads queued there on every open, and every
// statx, which reads the same cache line of the kernel's, waited for it to
// come back. A symlink or a mount in the way is refused either way.
struct open_how ConfinedHow(int flags, bool oneName) {
    struct open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = uint64_t(flags | O_NOFOLLOW | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    if (!oneName) how.resolve |= RESOLVE_BENEATH;
    return how;
}

// One name of the directory itself: none of "/", not "..".
bool IsOneName(const char* relative) { return !std::strchr(relative, '/') && std::strcmp(relative, "..") != 0; }

// EPERM is also what a system call filter answers for a call it refuses
// (older container profiles do so for openat2): an open of the directory
// itself, which nothing else can refuse, tells that from a refusal of the
// one open.
bool Openat2Refused(int dirFd) {
    struct open_how how = ConfinedHow(O_PATH | O_DIRECTORY, false);
    long r;
    do {
        r = ::syscall(SYS_openat2, dirFd, ".", &how, sizeof how);
    } while (r < 0 && (errno == EAGAIN || errno == EINTR));
    if (r >= 0) {
        ::close(int(r));
        return false;
    }
    return errno == EPERM || errno == ENOSYS;
}

}  // namespace

bool IdentityOfFd(int fd, dev_t& device, uint64_t& ino) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    device = st.st_dev;
    ino = uint64_t(st.st_ino);
    return true;
}

uint64_t StampOfStatx(const struct statx& sx) {
    bool born = sx.stx_mask & STATX_BTIME;
    // A directory's change time moves with every name made or removed in
    // it, so it tells nothing of the directory: without a birth time its
    // stamp is not known.
    if (!born && S_ISDIR(sx.stx_mode)) return 0;
    const struct statx_timestamp& t = born ? sx.stx_btime : sx.stx_ctime;
    uint64_t ns = uint64_t(t.tv_sec) * 1000000000u + t.tv_nsec;
    return (ns << 2) | (born ? 3 : 2);
}

namespace {

// The generation number of what is open on fd, as a stamp; 0 where the
// file system keeps none (ENOTTY, EOPNOTSUPP) or fd cannot ask (O_PATH).
uint64_t GenerationStamp(int fd) {
    // ext2/3/4 and a few others write an int, some a long: a zeroed long
    // read in its low 32 bits holds either (the generation is 32 bits).
    long generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0) return 0;
    return (uint64_t(uint32_t(generation)) << 2) | 1;
}

}  // namespace

uint64_t StampOfOpen(int fd, const struct statx& sx) {
    if ((sx.stx_mask & STATX_BTIME) || !S_ISDIR(sx.stx_mode)) return StampOfStatx(sx);
    uint64_t stamp = GenerationStamp(fd);
    if (stamp || errno != EBADF) return stamp;
    // An O_PATH descriptor cannot ask: the directory itself, opened for
    // reading through it ("." resolves to nothing else), can.
    int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (own < 0) return 0;
    stamp = GenerationStamp(own);
    ::close(own);
    return stamp;
}

uint64_t StampOfEntry(int dirFd, const char* name, const struct statx& sx, const HostMount& mount) {
    if ((sx.stx_mask & STATX_BTIME) || !S_ISDIR(sx.stx_mode)) return StampOfStatx(sx);
    dev_t device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    bool otherMount = mount.HasId && (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id != mount.Id : device != mount.Device;
    bool trigger = (sx.stx_attributes_mask & STATX_ATTR_AUTOMOUNT) && (sx.stx_attributes & STATX_ATTR_AUTOMOUNT);
    if (otherMount || trigger) return 0;
    int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    struct statx now;
    uint64_t stamp = 0;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO, &now) == 0 && S_ISDIR(now.stx_mode) &&
        now.stx_ino == sx.stx_ino && makedev(now.stx_dev_major, now.stx_dev_minor) == device) {
        stamp = GenerationStamp(fd);
    }
    ::close(fd);
    return stamp;
}

int OpenBelow(int dirFd, const char* relative, int flags, const HostMount& mount) {
    if (Openat2.load(std::memory_order_relaxed) != Openat2Off) {
        struct open_how how = ConfinedHow(flags, IsOneName(relative));
        for (;;) {
            long r = ::syscall(SYS_openat2, dirFd, relative, &how, sizeof how);
            if (r >= 0) {
                Openat2.store(Openat2Works, std::memory_order_relaxed);
                return int(r);
            }
            int error = errno;
            if (error == EAGAIN || error == EINTR) continue;  // a rename raced the walk: try again
            if (error != ENOSYS && error != EPERM) return -error;
            if (error == EPERM && (Openat2.load(std::memory_order_relaxed) == Openat2Works || !Openat2Refused(dirFd))) {
                // The call works: this open was refused.
                Openat2.store(Openat2Works, std::memory_order_relaxed);
                return -EPERM;
            }
            // An old kernel, or a filter that refuses the call.
            Openat2.store(Openat2Off, std::memory_order_relaxed);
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

void HostDirReader::Trim() {
    Records.Trim();
    Entries = std::vector<HostEntry>();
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
    // A directory's birth time always: the kill tells by it a directory
    // made since the scan that got the old inode number back.
    unsigned maskDir = STATX_TYPE | STATX_INO | STATX_MNT_ID | STATX_BTIME;
    if (need == WithTimes) {
        maskFile |= STATX_MODE | STATX_MTIME | STATX_BTIME | STATX_CTIME;
        maskDir |= STATX_MODE | STATX_MTIME;
    }
    // The blocks and the names only where allocated space is counted: the
    // length-only scan asks for no more than it did.
    bool allocated = CountsAllocated();
    if (allocated) maskFile |= STATX_BLOCKS | STATX_NLINK;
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
    e.Size = 0;
    e.MountPoint = false;
    if (e.IsDir) {
        if (mount.HasId && (sx.stx_mask & STATX_MNT_ID)) {
            e.MountPoint = sx.stx_mnt_id != mount.Id;
        } else {
            e.MountPoint = e.Device != mount.Device;
        }
        // Where the birth time is kept (most file systems) this costs no
        // call of its own.
        e.Stamp = StampOfEntry(fd, name, sx, mount);
    } else {
        e.Stamp = need == WithTimes ? StampOfStatx(sx) : 0;
        if (allocated) {
            e.Size = uint64_t(sx.stx_blocks) * 512;
            e.Links = sx.stx_nlink;
        } else {
            e.Size = sx.stx_size;
        }
    }
    return true;
}

bool HostDirReader::Read(int fd, const HostMount& mount, Need need) {
    Entries.clear();
    Records.Begin();
    ReadError = 0;
    DirCall call;
    while ((call = Records.ReadNext(fd, mount)).Bytes() > 0) {
    }
    if (call.Error && Records.Held() == 0) return false;
    // A call that failed after some records is no end: what was read
    // stands, and the directory is known to be read in part.
    ReadError = call.Error;
    if (Threads > 1) return StatInThreads(fd, mount, need);
    Records.Each(0, [&](size_t nameAt, const char* name, uint8_t type) {
        HostEntry e;
        if (!StatEntry(fd, name, type, mount, need, e)) return;  // gone meanwhile
        e.NameAt = uint32_t(nameAt);
        Entries.push_back(e);
    });
    return true;
}

bool HostDirReader::StatInThreads(int fd, const HostMount& mount, Need need) {
    // The records' names and types first, in host order; then the statx
    // calls of blocks of them by whichever thread takes the next block, each
    // entry written to its own place, so that the order stays the host's.
    std::vector<uint8_t> types;
    Records.Each(0, [&](size_t nameAt, const char*, uint8_t type) {
        HostEntry e;
        e.NameAt = uint32_t(nameAt);
        Entries.push_back(e);
        types.push_back(type);
    });
    const size_t count = Entries.size();
    constexpr size_t Block = 1024;
    const size_t blocks = (count + Block - 1) / Block;
    std::vector<uint8_t> found(count, 0);
    std::atomic<size_t> nextBlock{0};
    const char* data = Records.Data();
    auto work = [&] {
        for (size_t b; (b = nextBlock.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
            for (size_t i = b * Block, end = std::min(count, i + Block); i < end; i++) {
                HostEntry& e = Entries[i];
                uint32_t nameAt = e.NameAt;
                found[i] = StatEntry(fd, data + nameAt, types[i], mount, need, e);
                e.NameAt = nameAt;
            }
        }
    };
    std::vector<std::thread> helpers;
    size_t wanted = std::min(Threads, blocks);
    for (size_t t = 1; t < wanted; t++) helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers) t.join();
    // Entries gone meanwhile leave the listing, the rest keep their order.
    size_t kept = 0;
    for (size_t i = 0; i < count; i++) {
        if (found[i]) Entries[kept++] = Entries[i];
    }
    Entries.resize(kept);
    return true;
}
