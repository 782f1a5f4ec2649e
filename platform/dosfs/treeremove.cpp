// The kill's removal of a listed subtree: one verified, held descriptor per
// directory, its names removed relative to it.
#include "platform/dosfs/treeremove.h"

#include "platform/dosfs/dirnodes.h"
#include "platform/dosfs/dospath.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/leftcause.h"
#include "platform/host/hostfd.h"
#include "platform/dosfs/names83.h"
#include "platform/dosfs/nametables.h"
#include "platform/dosfs/openbeneath.h"
#include "platform/host/hostdir.h"
#include "platform/host/cp437.h"
#include "platform/host/exitchain.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Descriptors held at once for the way down; shallower levels give theirs
// back and are reached again through ".." (checked) on the way up.
constexpr size_t HeldLimit = 64;

// A directory of the walk's way down: entered, emptied of its files, its
// listed subdirectories still to be taken.
struct Level {
    int32_t Index;
    HostFd Fd;  // for reading; closed beyond the held window
    dev_t Device;
    uint64_t Ino;
    uint64_t Stamp;  // 0 when the file system keeps neither birth time nor generation
    int32_t NextChild;
    uint64_t DirsSeen = 0;  // subdirectories found on the disk
    uint64_t Present = 0;   // of them, the listed ones taken
    bool Lost = false;      // could not be reached again: it stays
    uint64_t NotesBefore = 0;  // entries noted left when it was entered
};

struct Removal {
    const std::vector<ListedTreeDir>* Dirs = nullptr;
    std::vector<uint32_t> Nodes;
    std::vector<int32_t> FirstChild, NextSibling, End;
    DriveAccess Access;
    HostFd TopParent;  // O_PATH
    std::vector<Level> Levels;
    size_t Shallowest = 0;  // levels below this index hold no descriptor
    DirRecords Records;
    std::string TopPath;  // "C:\\DOS"
    TreeRemoval* Result = nullptr;
    void (*Reached)(void*) = nullptr;
    void* Context = nullptr;
};

uint64_t NotesSoFar(const Removal& r) {
    return r.Result->FirstPath.empty() ? 0 : 1 + r.Result->MoreLeft;
}

// The DOS path of the first `levels` levels of the walk's way down.
std::string PathOfLevels(const Removal& r, size_t levels) {
    std::string path = r.TopPath;
    for (size_t j = 1; j < levels && j < r.Levels.size(); j++) path += "\\" + (*r.Dirs)[size_t(r.Levels[j].Index)].Name;
    return path;
}

// The name a user knows an entry of a directory by: its DOS name where the
// directory was listed or the host name is one, else the host name.
std::string ShownName(uint32_t dir, std::string_view host) {
    uint64_t code = 0;
    if ((dir != NoDir && TableNameOf(dir, host, code)) || PackDosName(host, code)) return UnpackDosName(code);
    return Utf8ToCp437(std::string(host), '?');
}

// `count` entries left for `error`: the first named, as the entry `name`
// of the first `levels` levels' directory (the directory itself when empty).
void NoteLeft(Removal& r, int error, size_t levels, const std::string& name, uint64_t count = 1) {
    TreeRemoval& t = *r.Result;
    if (count == 0) return;
    if (t.FirstPath.empty()) {
        t.FirstPath = levels == 0 ? r.TopPath : PathOfLevels(r, levels);
        if (!name.empty()) t.FirstPath += "\\" + name;
        t.FirstError = error;
        t.FirstReason = LeftCauseWords(error);
        t.CauseSet = 1u << unsigned(LeftCauseOf(error));
        count--;
    }
    t.MoreLeft += count;
    unsigned bit = 1u << unsigned(LeftCauseOf(error));
    if (count > 0 && !(t.CauseSet & bit)) {
        t.CauseSet |= bit;
        t.OtherCauses++;
    }
}

// Opens listed directory i beneath the open directory parentFd and checks
// that it is the one the scan listed. 0, or the errno that tells why not
// (ESTALE: another directory is there now).
int OpenListed(Removal& r, int parentFd, int32_t i, HostFd& fd, dev_t& device, uint64_t& ino, uint64_t& stamp) {
    uint32_t node = r.Nodes[size_t(i)];
    if (node == NoDir) return ESTALE;
    DirNodeView v = ViewOfDir(node);
    if (!v.Listed) return ESTALE;
    if (v.MountPoint) return EXDEV;
    std::string name(v.Host);
    int f = OpenBelow(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY, r.Access.Mount);
    if (f == -ENOTDIR || f == -ELOOP) return ESTALE;  // a file or a link in its place
    if (f < 0) return -f;
    fd = HostFd(f);
    // A directory made since the scan may have got the listed one's inode
    // number back: its birth time tells it apart.
    if (!StampedIdentityOfFd(f, device, ino, stamp) ||
        !SameStampedIdentity(v.Device, v.Ino, v.Stamp, device, ino, stamp)) {
        fd = HostFd();
        return ESTALE;
    }
    return 0;
}

// Removes every name in the directory open on fd but its subdirectories.
void EmptyOfFiles(Removal& r, int fd, Level& level) {
    r.Records.Begin();
    DirCall call;
    for (;;) {
        r.Records.Forget();
        call = r.Records.ReadNext(fd, r.Access.Mount);
        if (call.Bytes() == 0) break;
        r.Records.Each(call.From, [&](size_t, const char* name, uint8_t type) {
            EndIfSignalled();
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
                if (S_ISDIR(st.st_mode)) type = DT_DIR;
            }
            if (type == DT_DIR) {
                level.DirsSeen++;
                return;
            }
            if (::unlinkat(fd, name, 0) == 0 || errno == ENOENT) return;
            if (errno == EISDIR) {
                level.DirsSeen++;  // a directory came in its place
                return;
            }
            int error = errno;
            r.Result->FilesLeft++;
            if (r.Result->FirstPath.empty()) {
                NoteLeft(r, error, r.Levels.size(), ShownName(r.Nodes[size_t(level.Index)], name));
            } else {
                NoteLeft(r, error, 0, "");
            }
        });
    }
    if (call.Error) {
        r.Result->FilesLeft++;
        NoteLeft(r, call.Error, r.Levels.size(), "");
    }
}

int FdOfLevel(Removal& r, size_t depth) { return depth == 0 ? r.TopParent.Get() : r.Levels[depth - 1].Fd.Get(); }

// A listed directory reached from its parent (open on parentFd): entered
// and emptied when it is the one listed, else passed over with all below.
void Reach(Removal& r, int32_t i, int parentFd, Level* parent) {
    EndIfSignalled();
    r.Reached(r.Context);
    HostFd fd;
    dev_t device;
    uint64_t ino, stamp;
    int error = OpenListed(r, parentFd, i, fd, device, ino, stamp);
    if (error == ENOENT) return;  // gone already
    if (parent) parent->Present++;
    if (error != 0) {
        r.Result->DirsLeft++;
        if (parent) {
            NoteLeft(r, error, r.Levels.size(), (*r.Dirs)[size_t(i)].Name);
        } else {
            NoteLeft(r, error, 0, "");
        }
        for (int32_t j = i + 1; j < r.End[size_t(i)]; j++) r.Reached(r.Context);
        return;
    }
    r.Levels.push_back(Level{i, std::move(fd), device, ino, stamp, r.FirstChild[size_t(i)]});
    Level& level = r.Levels.back();
    level.NotesBefore = NotesSoFar(r);
    EmptyOfFiles(r, level.Fd.Get(), level);
    if (r.Levels.size() - r.Shallowest > HeldLimit) r.Levels[r.Shallowest++].Fd = HostFd();
}

// Opens level k again, down from the nearest level that holds its
// descriptor, checking each directory on the way. False when one is not
// what it was.
bool ReopenFromAbove(Removal& r, size_t k) {
    size_t a = k;
    while (a > 0 && !r.Levels[a - 1].Fd) a--;
    for (size_t j = a; j <= k; j++) {
        HostFd fd;
        dev_t device;
        uint64_t ino, stamp;
        if (OpenListed(r, FdOfLevel(r, j), r.Levels[j].Index, fd, device, ino, stamp) != 0) return false;
        if (!SameStampedIdentity(r.Levels[j].Device, r.Levels[j].Ino, r.Levels[j].Stamp, device, ino, stamp)) {
            return false;
        }
        r.Levels[j].Fd = std::move(fd);
    }
    return true;
}

// Makes the parent of the deepest level held again: through ".." of the
// deepest, checked against what it was when entered.
bool HoldParent(Removal& r) {
    size_t d = r.Levels.size() - 1;
    if (d == 0 || r.Levels[d - 1].Fd) return true;
    Level& parent = r.Levels[d - 1];
    if (r.Levels[d].Fd) {
        HostFd up(::openat(r.Levels[d].Fd.Get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        dev_t device;
        uint64_t ino, stamp;
        if (up && StampedIdentityOfFd(up.Get(), device, ino, stamp) &&
            SameStampedIdentity(parent.Device, parent.Ino, parent.Stamp, device, ino, stamp)) {
            parent.Fd = std::move(up);
            if (r.Shallowest > d - 1) r.Shallowest = d - 1;
            return true;
        }
    }
    bool held = ReopenFromAbove(r, d - 1);
    r.Shallowest = 0;
    while (r.Shallowest < d && !r.Levels[r.Shallowest].Fd) r.Shallowest++;
    return held;
}

// Whether the entry `name` of the directory open on parentFd is the level's
// directory: device and inode (held open, its number cannot go to another)
// and stamp. 0 when it is, else the errno that tells why not (ESTALE:
// another entry is there).
int LevelAt(int parentFd, const char* name, const Level& level, const HostMount& mount) {
    struct statx sx;
    if (::statx(parentFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO | STATX_BTIME | STATX_MNT_ID,
                &sx) != 0) {
        return errno;
    }
    bool same = S_ISDIR(sx.stx_mode) &&
                SameStampedIdentity(level.Device, level.Ino, level.Stamp, makedev(sx.stx_dev_major, sx.stx_dev_minor),
                                    sx.stx_ino, StampOfEntry(parentFd, name, sx, mount));
    return same ? 0 : ESTALE;
}

// A name in the same directory that nobody else knows: the directory is
// moved there before it is removed, so that an exchange under its listed
// name cannot put another directory in its place.
std::string PrivateName() {
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) != ssize_t(sizeof bits)) {
        bits = uint64_t(::getpid()) * 0x9E3779B97F4A7C15ULL ^ uint64_t(::time(nullptr));
    }
    char text[32];
    std::snprintf(text, sizeof text, ".~dorva%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// Removes the emptied directory of `level`, named `name` in the directory
// open on parentFd, while its descriptor is still held. 0, or the errno
// that tells why not (ESTALE: another directory is there now).
//
// A check of the name followed by a removal by name leaves a window in
// which the name can be exchanged for another empty directory. So the
// directory is first renamed, in the same parent and with no replacing, to
// a name of our own; what that name holds is checked, and only that name
// is removed. What does not check out is renamed back.
int RemoveEmptyLevel(int parentFd, const std::string& name, const Level& level, const HostMount& mount) {
    if (int error = LevelAt(parentFd, name.c_str(), level, mount)) return error;
    std::string own;
    int moved = -1;
    for (int tries = 0; tries < 4 && moved != 0; tries++) {
        own = PrivateName();
        moved = ::renameat2(parentFd, name.c_str(), parentFd, own.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && errno != EEXIST) break;
    }
    if (moved != 0) {
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // A file system without a no-replacing rename: the name itself,
        // checked just before.
        if (int error = LevelAt(parentFd, name.c_str(), level, mount)) return error;
        return ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
    }
    int error = LevelAt(parentFd, own.c_str(), level, mount);  // ESTALE: exchanged before the rename
    if (error == 0) {
        if (::unlinkat(parentFd, own.c_str(), AT_REMOVEDIR) == 0) return 0;
        error = errno;
    }
    // Whatever it is, it goes back under its name.
    ::renameat2(parentFd, own.c_str(), parentFd, name.c_str(), RENAME_NOREPLACE);
    return error;
}

// The host name of a subdirectory of the level that the report did not
// list (one made since); "" when none is found now.
std::string FirstUnlisted(Removal& r, const Level& level) {
    std::vector<std::string_view> listed;
    for (int32_t c = r.FirstChild[size_t(level.Index)]; c >= 0; c = r.NextSibling[size_t(c)]) {
        if (r.Nodes[size_t(c)] != NoDir) listed.push_back(ViewOfDir(r.Nodes[size_t(c)]).Host);
    }
    HostFd fd(::openat(level.Fd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return "";
    std::string found;
    DirRecords records;
    records.Begin();
    for (;;) {
        records.Forget();
        DirCall call = records.ReadNext(fd.Get(), r.Access.Mount);
        if (call.Bytes() == 0 || !found.empty()) break;
        records.Each(call.From, [&](size_t, const char* name, uint8_t type) {
            if (!found.empty()) return;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(fd.Get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return;
            } else if (type != DT_DIR) {
                return;
            }
            if (std::find(listed.begin(), listed.end(), std::string_view(name)) == listed.end()) found = name;
        });
    }
    return found;
}

// The deepest level is done: it goes from its parent when it is still the
// directory entered there.
void Finish(Removal& r) {
    Level& level = r.Levels.back();
    if (level.DirsSeen > level.Present) {
        uint64_t unlisted = level.DirsSeen - level.Present;
        r.Result->DirsLeft += unlisted;
        std::string name;
        if (r.Result->FirstPath.empty()) name = ShownName(NoDir, FirstUnlisted(r, level));
        NoteLeft(r, ESTALE, r.Levels.size(), name, unlisted);
    }
    bool parentHeld = HoldParent(r);
    Level& done = r.Levels.back();  // HoldParent leaves the levels where they are
    size_t d = r.Levels.size() - 1;
    bool removed = false;
    if (!done.Lost && parentHeld) {
        int parentFd = FdOfLevel(r, d);
        std::string name(ViewOfDir(r.Nodes[size_t(done.Index)]).Host);
        // Held while it is removed, so that its inode number stays its own.
        if (!done.Fd) ReopenFromAbove(r, d);
        int error = RemoveEmptyLevel(parentFd, name, done, r.Access.Mount);
        done.Fd = HostFd();
        if (error != 0 && error != ENOENT) {  // one gone meanwhile is not left
            // Not empty because something in it was left: that was told.
            if (error != ENOTEMPTY || NotesSoFar(r) == done.NotesBefore) NoteLeft(r, error, d + 1, "");
        } else {
            removed = true;
            ForgetDirectory(r.Nodes[size_t(done.Index)]);
        }
    }
    if (!removed) r.Result->DirsLeft++;
    if (!parentHeld) {
        r.Levels[d - 1].Lost = true;
        NoteLeft(r, ESTALE, d, "");
    }
    r.Levels.pop_back();
    if (r.Shallowest > r.Levels.size()) r.Shallowest = r.Levels.size();
}

// Where each listed directory's children and subtree are in the list.
bool LinkList(Removal& r) {
    const std::vector<ListedTreeDir>& dirs = *r.Dirs;
    size_t n = dirs.size();
    r.FirstChild.assign(n, -1);
    r.NextSibling.assign(n, -1);
    r.End.assign(n, 0);
    std::vector<int32_t> lastChild(n, -1);
    for (size_t i = 1; i < n; i++) {
        int32_t p = dirs[i].Parent;
        if (p < 0 || size_t(p) >= i) return false;  // each after its parent
        if (lastChild[size_t(p)] < 0) {
            r.FirstChild[size_t(p)] = int32_t(i);
        } else {
            r.NextSibling[size_t(lastChild[size_t(p)])] = int32_t(i);
        }
        lastChild[size_t(p)] = int32_t(i);
    }
    for (size_t i = n; i-- > 0;) {
        if (r.End[i] < int32_t(i + 1)) r.End[i] = int32_t(i + 1);
        if (i > 0) {
            int32_t& e = r.End[size_t(dirs[i].Parent)];
            if (e < r.End[i]) e = r.End[i];
        }
    }
    return true;
}

// The nodes the scan named the listed directories by, below the top's:
// the identity it saw of each.
void FindNodes(Removal& r, uint32_t top) {
    const std::vector<ListedTreeDir>& dirs = *r.Dirs;
    size_t n = dirs.size();
    r.Nodes.assign(n, NoDir);
    r.Nodes[0] = top;
    for (size_t i = 1; i < n; i++) {
        uint32_t parent = r.Nodes[size_t(dirs[i].Parent)];
        uint64_t code;
        if (parent != NoDir && PackDosName(dirs[i].Name, code)) r.Nodes[i] = ChildByCode(parent, code);
    }
}

}  // namespace

void DosRemoveListedTree(const std::string& path, const std::vector<ListedTreeDir>& dirs, void (*reached)(void*),
                         void* context, TreeRemoval& result) {
    result = TreeRemoval{};
    if (dirs.empty()) return;
    Removal r;
    r.TopPath = path;
    r.Dirs = &dirs;
    r.Result = &result;
    r.Reached = reached;
    r.Context = context;
    DosPathParts parts;
    if (SplitDosPath(path, parts) != DosOk || parts.Names.empty() || OpenDrive(parts.Drive, r.Access) != DosOk ||
        !LinkList(r)) {
        return;
    }
    uint32_t top;
    if (ResolveDirectory(r.Access, parts.Names, parts.Names.size(), top) != DosOk) return;
    FindNodes(r, top);
    // Its parent from the drive's held root, checked against its listing.
    uint32_t above = ViewOfDir(top).Parent;
    if (OpenDirectory(r.Access, above, false, r.TopParent) != OpenOutcome::Done ||
        !IsListedDirectory(above, r.TopParent.Get())) {
        result.DirsLeft++;
        NoteLeft(r, ESTALE, 0, "");
        return;
    }
    Reach(r, 0, r.TopParent.Get(), nullptr);
    while (!r.Levels.empty()) {
        Level& level = r.Levels.back();
        if (!level.Lost && level.NextChild >= 0) {
            int32_t child = level.NextChild;
            level.NextChild = r.NextSibling[size_t(child)];
            size_t d = r.Levels.size() - 1;
            if (!level.Fd && !ReopenFromAbove(r, d)) {
                r.Levels[d].Lost = true;
                NoteLeft(r, ESTALE, d + 1, "");
                continue;
            }
            Reach(r, child, r.Levels[d].Fd.Get(), &r.Levels[d]);
            continue;
        }
        Finish(r);
    }
}
