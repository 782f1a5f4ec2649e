// The export as one thread writes it, a directory after the other, kept
// beside the program's threaded one: the file that must come out, byte for
// byte, for any tree and any number of threads.
#include "platform/exportreference.h"

#include "platform/host/dirrecords.h"
#include "platform/host/hostfd.h"
#include "platform/host/hostmount.h"
#include "platform/host/savedformat.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

// What the file needs of one entry, taken when the entry is written.
struct ItemStat {
    bool Stated = false;
    uint32_t Mode = 0, Uid = 0, Gid = 0, Nlink = 0;
    uint64_t Size = 0, Blocks = 0, Ino = 0, Dev = 0, MountId = 0;
    bool HasMountId = false;
    int64_t Mtime = 0;
};

struct Frame {
    HostFd Fd;  // closed for frames far above the one being read; reopened through ".."
    uint64_t Dev = 0, Ino = 0;
    // Only the names are held while the subtrees are written: each entry's
    // statx is taken as it is written, so a directory of a million files
    // costs its names alone.
    DirRecords Records;
    size_t Next = 0;  // the byte in Records of the next record
    size_t PathLength = 0;  // of the progress path before this frame's name
};

// Directories deeper than this above the one being read give their
// descriptors back, so a tree of any depth stays within the open-file limit.
constexpr size_t OpenFramesKept = 64;

bool StatItem(int dirFd, const char* name, ItemStat& item) {
    struct statx sx;
    unsigned mask = STATX_BASIC_STATS | STATX_MNT_ID;
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &sx) != 0) return false;
    item.Stated = true;
    item.Mode = sx.stx_mode;
    item.Uid = sx.stx_uid;
    item.Gid = sx.stx_gid;
    item.Nlink = sx.stx_nlink;
    item.Size = sx.stx_size;
    item.Blocks = sx.stx_blocks;
    item.Ino = sx.stx_ino;
    item.Dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    item.HasMountId = (sx.stx_mask & STATX_MNT_ID) != 0;
    item.MountId = sx.stx_mnt_id;
    item.Mtime = sx.stx_mtime.tv_sec;
    return true;
}

bool OnMount(const ItemStat& item, const HostMount& mount) {
    if (mount.HasId && item.HasMountId) return item.MountId == mount.Id;
    return item.Dev == mount.Device;
}

SavedInfo InfoOf(const ItemStat& item, std::string_view name, uint64_t parentDev) {
    SavedInfo info;
    info.Name = name;
    info.HasSizes = true;
    info.Asize = item.Size;
    info.Dsize = item.Blocks * 512;
    info.HasDev = item.Dev != parentDev;
    info.Dev = item.Dev;
    info.HasExtended = true;
    info.Uid = item.Uid;
    info.Gid = item.Gid;
    info.Mode = item.Mode;
    info.Mtime = item.Mtime;
    bool dir = S_ISDIR(item.Mode);
    info.NotReg = !dir && !S_ISREG(item.Mode);
    if (!dir && item.Nlink > 1) {
        info.HasLinks = true;
        info.Ino = item.Ino;
        info.Nlink = item.Nlink;
    }
    return info;
}

// Reads every name of the directory open on the frame's descriptor; false
// when the reading broke off (what was read stands).
bool ReadFrame(Frame& f, const HostMount& mount) {
    f.Records.Begin();
    DirCall call;
    while ((call = f.Records.ReadNext(f.Fd.Get(), mount)).Bytes() > 0) {
    }
    return !call.Error;
}

// The next name of the frame's directory, "." and ".." passed over; null at its end.
const char* NextName(Frame& f) {
    while (f.Next < f.Records.Held()) {
        const char* record = f.Records.Data() + f.Next;
        f.Next += DirRecordLength(record);
        const char* name = record + DirRecordNameAt;
        if (!IsDotOrDotDot(name)) return name;
    }
    return nullptr;
}

class Output {
public:
    explicit Output(int fd) : Fd(fd) { Buffer.reserve(Chunk * 2); }
    std::string Buffer;
    bool Failed = false;
    int Errno = 0;
    void FlushIfFull() {
        if (Buffer.size() >= Chunk) Flush();
    }
    void Flush() {
        size_t at = 0;
        while (!Failed && at < Buffer.size()) {
            ssize_t n = ::write(Fd, Buffer.data() + at, Buffer.size() - at);
            if (n < 0) {
                if (errno == EINTR) continue;
                Failed = true;
                Errno = errno;
            } else {
                at += size_t(n);
            }
        }
        Buffer.clear();
    }

private:
    static constexpr size_t Chunk = 1 << 16;
    int Fd;
};

}  // namespace

bool ReferenceExport(const std::string& root, int outFd, const char* version, std::string& error) {
    HostFd rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd) {
        error = root + ": " + std::strerror(errno);
        return false;
    }
    HostMount mount = MountOfFd(rootFd.Get());
    LearnFileSystem(rootFd.Get(), mount);
    ItemStat rootItem;
    if (!StatItem(rootFd.Get(), ".", rootItem)) {
        error = root + ": " + std::strerror(errno);
        return false;
    }

    Output out(outFd);
    std::string path = root;
    AppendSavedHeader(out.Buffer, version, int64_t(std::time(nullptr)));

    // The directories from the root down to the one being read, on the heap.
    std::vector<Frame> frames;
    auto enter = [&](HostFd fd, const ItemStat item, std::string_view name, uint64_t parentDev, bool root) {
        frames.emplace_back();
        Frame& f = frames.back();
        f.Fd = std::move(fd);
        f.Dev = item.Dev;
        f.Ino = item.Ino;
        bool whole = ReadFrame(f, mount);
        SavedInfo info = InfoOf(item, name, parentDev);
        if (root) info.HasDev = true;
        info.ReadError = !whole;
        out.Buffer += '[';
        AppendSavedInfo(out.Buffer, info);
        if (frames.size() > OpenFramesKept + 1) frames[frames.size() - 1 - OpenFramesKept].Fd = HostFd();
    };
    enter(std::move(rootFd), rootItem, root, 0, true);

    while (!frames.empty() && !out.Failed) {
        Frame& f = frames.back();
        const char* nextName = NextName(f);
        if (nextName == nullptr) {
            out.Buffer += ']';
            HostFd done = std::move(f.Fd);
            path.resize(f.PathLength);
            frames.pop_back();
            if (!frames.empty() && !frames.back().Fd) {
                // Back up to a directory whose descriptor was given back:
                // reached again through "..", and only if it is the same one.
                Frame& up = frames.back();
                HostFd again(::openat(done.Get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                struct stat st;
                if (again && ::fstat(again.Get(), &st) == 0 && uint64_t(st.st_dev) == up.Dev &&
                    uint64_t(st.st_ino) == up.Ino) {
                    up.Fd = std::move(again);
                }
            }
            continue;
        }
        ItemStat item;
        if (!f.Fd || !StatItem(f.Fd.Get(), nextName, item)) {
            if (f.Fd && errno == ENOENT) continue;  // gone meanwhile
            item.Stated = false;
        }
        std::string_view name = nextName;  // its record stays while the frames move
        out.Buffer += ",\n";
        if (!item.Stated) {
            SavedInfo info;
            info.Name = name;
            info.ReadError = true;
            AppendSavedInfo(out.Buffer, info);
        } else if (!S_ISDIR(item.Mode)) {
            AppendSavedInfo(out.Buffer, InfoOf(item, name, f.Dev));
        } else if (!OnMount(item, mount)) {
            SavedInfo info;
            info.Name = name;
            info.HasDev = item.Dev != f.Dev;
            info.Dev = item.Dev;
            info.OtherFs = true;
            out.Buffer += '[';
            AppendSavedInfo(out.Buffer, info);
            out.Buffer += ']';
        } else {
            std::string nameText(name);
            HostFd sub;
            if (f.Fd) sub = HostFd(::openat(f.Fd.Get(), nameText.c_str(),
                                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
            struct stat st;
            // Only the directory that was listed: not one put in its place.
            if (sub && (::fstat(sub.Get(), &st) != 0 || uint64_t(st.st_ino) != item.Ino ||
                        uint64_t(st.st_dev) != item.Dev))
                sub = HostFd();
            uint64_t parentDev = f.Dev;
            size_t pathLength = path.size();
            if (!sub) {
                SavedInfo info = InfoOf(item, name, parentDev);
                info.ReadError = true;
                out.Buffer += '[';
                AppendSavedInfo(out.Buffer, info);
                out.Buffer += ']';
            } else {
                if (path.empty() || path.back() != '/') path += '/';
                path += nameText;
                enter(std::move(sub), item, name, parentDev, false);
                frames.back().PathLength = pathLength;
            }
        }
        out.FlushIfFull();
    }
    out.Buffer += "]\n";
    out.Flush();
    if (out.Failed) {
        error = std::string("cannot write the scan: ") + std::strerror(out.Errno);
        return false;
    }
    return true;
}
