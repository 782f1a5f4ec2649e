// DOS paths onto host directories: the tree of host directories with their
// 8.3 names, opening a directory beneath a drive's root without following
// symlinks or crossing mounts, and the current drive and directories.
#include "platform/dosfs.h"
#include "platform/dosstate.h"
#include "platform/drivemap.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

HostFd::~HostFd() {
    if (Value >= 0) ::close(Value);
}

HostFd& HostFd::operator=(HostFd&& other) noexcept {
    if (this != &other) {
        if (Value >= 0) ::close(Value);
        Value = other.Value;
        other.Value = -1;
    }
    return *this;
}

namespace {

struct HostDirNode {
    uint32_t Parent;
    std::string Name;  // in the parent; "/" for node 0
    std::unique_ptr<NameTable> Names;
};

// A directory descriptor kept from an earlier walk, so that the next walk
// of a tree deeper than PATH_MAX starts next to where it goes.
struct RecentDir {
    uint32_t Dir;
    uint64_t Mount;
    HostFd Fd;
};
constexpr size_t RecentLimit = 16;

struct DosState {
    std::vector<HostDirNode> Dirs;
    std::vector<uint32_t> ChildIndex;  // node + 1, by (parent, name)
    size_t ChildCount = 0;
    uint32_t DriveRoot[27];
    bool CurrentKnown = false;
    int CurrentDrive = 3;
    std::string CurrentDir[27];
    bool Openat2Works = true;
    std::vector<RecentDir> Recent;

    DosState() {
        for (uint32_t& r : DriveRoot) r = NoDir;
        Dirs.push_back(HostDirNode{NoDir, "/", nullptr});
    }
};

DosState& State() {
    static DosState state;
    return state;
}

size_t ChildHash(uint32_t parent, std::string_view name) {
    return std::hash<std::string_view>{}(name) ^ (size_t(parent) * 0x9E3779B97F4A7C15ULL);
}

void InsertChildIndex(std::vector<uint32_t>& index, uint32_t node, const HostDirNode& n) {
    size_t mask = index.size() - 1;
    size_t i = ChildHash(n.Parent, n.Name) & mask;
    while (index[i]) i = (i + 1) & mask;
    index[i] = node + 1;
}

uint64_t MountKey(const DriveAccess& a) { return a.HasMountId ? a.MountId : uint64_t(a.Device); }

// The mount of a descriptor: its mount id where the kernel tells it, else
// the device number.
void MountOf(int fd, bool& hasId, uint64_t& id, dev_t& dev) {
    struct statx sx;
    hasId = false;
    id = 0;
    dev = 0;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &sx) == 0) {
        dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        if (sx.stx_mask & STATX_MNT_ID) {
            hasId = true;
            id = sx.stx_mnt_id;
        }
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0) dev = st.st_dev;
}

bool OnDriveMount(const DriveAccess& a, int fd) {
    bool hasId;
    uint64_t id;
    dev_t dev;
    MountOf(fd, hasId, id, dev);
    if (hasId && a.HasMountId) return id == a.MountId;
    return dev == a.Device;
}

// Nodes from just below `root` down to `dir`.
bool ChainBelow(uint32_t root, uint32_t dir, std::vector<uint32_t>& chain) {
    const DosState& s = State();
    chain.clear();
    for (uint32_t d = dir; d != root; d = s.Dirs[d].Parent) {
        if (d == NoDir) return false;
        chain.push_back(d);
    }
    std::reverse(chain.begin(), chain.end());
    return true;
}

void Remember(uint32_t dir, uint64_t mount, int fd) {
    DosState& s = State();
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    for (size_t i = 0; i < s.Recent.size(); i++) {
        if (s.Recent[i].Dir == dir) {
            s.Recent.erase(s.Recent.begin() + long(i));
            break;
        }
    }
    if (s.Recent.size() >= RecentLimit) s.Recent.erase(s.Recent.begin());
    s.Recent.push_back(RecentDir{dir, mount, HostFd(copy)});
}

int RecentFdOf(uint32_t dir, uint64_t mount) {
    for (RecentDir& r : State().Recent) {
        if (r.Dir != dir || r.Mount != mount) continue;
        // A directory removed meanwhile must not be walked through.
        struct stat st;
        if (::fstat(r.Fd.Get(), &st) != 0 || st.st_nlink == 0) return -1;
        return r.Fd.Get();
    }
    return -1;
}

OpenOutcome FailureOutcome(int error) { return error == EACCES || error == EPERM ? OpenOutcome::Denied : OpenOutcome::NotFound; }

// Component by component, each through its parent's descriptor: works at
// any depth. Starts from the deepest directory of the chain still open.
OpenOutcome WalkOpen(DriveAccess& a, const std::vector<uint32_t>& chain, int flags, HostFd& fd) {
    DosState& s = State();
    uint64_t mount = MountKey(a);
    size_t start = 0;
    int cur = a.Root.Get();
    for (size_t k = chain.size(); k-- > 0;) {
        int recent = RecentFdOf(chain[k], mount);
        if (recent >= 0) {
            start = k + 1;
            cur = recent;
            break;
        }
    }
    if (start == chain.size()) {
        int f = ::openat(cur, ".", flags);
        if (f < 0) return FailureOutcome(errno);
        fd = HostFd(f);
        return OpenOutcome::Done;
    }
    HostFd held;
    for (size_t i = start; i < chain.size(); i++) {
        bool last = i + 1 == chain.size();
        int f = ::openat(cur, s.Dirs[chain[i]].Name.c_str(), last ? flags : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (f < 0) return FailureOutcome(errno);
        HostFd next(f);
        if (!OnDriveMount(a, f)) {
            if (!last) return OpenOutcome::NotFound;
            fd = std::move(next);
            return OpenOutcome::MountPoint;
        }
        if (last && i > 0) Remember(chain[i - 1], mount, cur);
        held = std::move(next);
        cur = held.Get();
    }
    Remember(chain.back(), mount, held.Get());
    fd = std::move(held);
    return OpenOutcome::Done;
}

uint32_t TableDirNames(uint32_t dir) {
    DosState& s = State();
    if (!s.Dirs[dir].Names) s.Dirs[dir].Names = std::make_unique<NameTable>();
    return dir;
}

// Gives every entry its DOS name: the known ones from the table, the new
// ones in byte order of their host names.
void NameEntries(uint32_t dir, std::vector<ListedEntry>& entries) {
    TableDirNames(dir);
    NameTable& table = *State().Dirs[dir].Names;
    std::vector<size_t> fresh;
    for (size_t i = 0; i < entries.size(); i++) {
        if (!table.DosCodeOf(entries[i].Host, entries[i].Code)) fresh.push_back(i);
    }
    if (fresh.empty()) return;
    std::sort(fresh.begin(), fresh.end(), [&](size_t x, size_t y) { return entries[x].Host < entries[y].Host; });
    std::vector<std::string_view> hosts;
    hosts.reserve(fresh.size());
    for (size_t i : fresh) hosts.push_back(entries[i].Host);
    std::vector<uint64_t> codes;
    table.NameNew(hosts, codes);
    for (size_t k = 0; k < fresh.size(); k++) entries[fresh[k]].Code = codes[k];
}

OpenOutcome ReadEntries(DriveAccess& a, uint32_t dir, bool withStat, std::vector<ListedEntry>& entries,
                        time_t& dirTime) {
    entries.clear();
    dirTime = 0;
    HostFd fd;
    OpenOutcome o = OpenDirectory(a, dir, true, fd);
    if (o == OpenOutcome::Done || o == OpenOutcome::MountPoint) {
        struct stat st;
        if (::fstat(fd.Get(), &st) == 0) dirTime = st.st_mtime;
    }
    if (o != OpenOutcome::Done) return o;
    DIR* d = ::fdopendir(fd.Get());
    if (!d) return OpenOutcome::Denied;
    fd.Release();
    int dfd = ::dirfd(d);
    while (struct dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        ListedEntry entry;
        entry.Host = name;
        if (withStat) {
            struct stat st;
            if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
            entry.Mode = st.st_mode;
            entry.Size = S_ISDIR(st.st_mode) ? 0 : int64_t(st.st_size);
            entry.ModTime = st.st_mtime;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(d);
    NameEntries(dir, entries);
    return OpenOutcome::Done;
}

bool EnsureNames(DriveAccess& a, uint32_t dir) {
    if (State().Dirs[dir].Names) return true;
    std::vector<ListedEntry> entries;
    time_t t;
    return ReadEntries(a, dir, false, entries, t) == OpenOutcome::Done;
}

// The host name of a DOS name in a directory; new entries are named once
// when the name is not known.
bool HostNameIn(DriveAccess& a, uint32_t dir, const std::string& dosName, std::string& host) {
    uint64_t code;
    if (!PackDosName(dosName, code)) return false;
    if (!EnsureNames(a, dir)) return false;
    if (State().Dirs[dir].Names->HostNameOf(code, host)) return true;
    std::vector<ListedEntry> entries;
    time_t t;
    if (ReadEntries(a, dir, false, entries, t) != OpenOutcome::Done) return false;
    return State().Dirs[dir].Names->HostNameOf(code, host);
}

void InitCurrent();

}  // namespace

uint32_t ChildDir(uint32_t parent, std::string_view host) {
    DosState& s = State();
    if (!s.ChildIndex.empty()) {
        size_t mask = s.ChildIndex.size() - 1;
        for (size_t i = ChildHash(parent, host) & mask; s.ChildIndex[i]; i = (i + 1) & mask) {
            uint32_t n = s.ChildIndex[i] - 1;
            if (s.Dirs[n].Parent == parent && s.Dirs[n].Name == host) return n;
        }
    }
    uint32_t node = uint32_t(s.Dirs.size());
    s.Dirs.push_back(HostDirNode{parent, std::string(host), nullptr});
    if ((s.ChildCount + 1) * 4 > s.ChildIndex.size() * 3) {
        size_t cap = s.ChildIndex.empty() ? 64 : s.ChildIndex.size() * 2;
        s.ChildIndex.assign(cap, 0);
        for (uint32_t n = 1; n < node; n++) InsertChildIndex(s.ChildIndex, n, s.Dirs[n]);
    }
    InsertChildIndex(s.ChildIndex, node, s.Dirs[node]);
    s.ChildCount++;
    return node;
}

uint32_t DirForHostPath(const std::string& absolute) {
    uint32_t dir = 0;
    size_t i = 0;
    while (i < absolute.size()) {
        size_t next = absolute.find('/', i);
        if (next == std::string::npos) next = absolute.size();
        if (next > i) dir = ChildDir(dir, std::string_view(absolute).substr(i, next - i));
        i = next + 1;
    }
    return dir;
}

std::string HostPathOf(uint32_t dir) {
    std::vector<uint32_t> chain;
    ChainBelow(0, dir, chain);
    if (chain.empty()) return "/";
    std::string path;
    for (uint32_t d : chain) path += "/" + State().Dirs[d].Name;
    return path;
}

bool HostNamesBelow(uint32_t root, uint32_t dir, std::vector<const std::string*>& names) {
    std::vector<uint32_t> chain;
    names.clear();
    if (!ChainBelow(root, dir, chain)) return false;
    for (uint32_t d : chain) names.push_back(&State().Dirs[d].Name);
    return true;
}

void ForgetDirectory(uint32_t dir) {
    State().Dirs[dir].Names.reset();
    State().Recent.clear();
}

int OpenDrive(int drive, DriveAccess& access) {
    const DriveMapEntry& e = DriveMapOf(drive);
    if (!e.Exists) return DosInvalidDrive;
    int fd = ::open(e.HostRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return DosNotReady;
    access.Drive = drive;
    access.Root = HostFd(fd);
    MountOf(fd, access.HasMountId, access.MountId, access.Device);
    DosState& s = State();
    if (s.DriveRoot[drive] == NoDir) s.DriveRoot[drive] = DirForHostPath(e.HostRoot);
    access.RootDir = s.DriveRoot[drive];
    return DosOk;
}

OpenOutcome OpenDirectory(DriveAccess& a, uint32_t dir, bool listing, HostFd& fd) {
    DosState& s = State();
    std::vector<uint32_t> chain;
    if (!ChainBelow(a.RootDir, dir, chain)) return OpenOutcome::NotFound;
    int flags = (listing ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (chain.empty()) {
        int f = ::openat(a.Root.Get(), ".", flags);
        if (f < 0) return FailureOutcome(errno);
        fd = HostFd(f);
        return OpenOutcome::Done;
    }
    size_t length = 0;
    for (uint32_t d : chain) length += s.Dirs[d].Name.size() + 1;
    if (s.Openat2Works && length < PATH_MAX) {
        std::string rel;
        rel.reserve(length);
        for (uint32_t d : chain) {
            if (!rel.empty()) rel += '/';
            rel += s.Dirs[d].Name;
        }
        struct open_how how;
        std::memset(&how, 0, sizeof how);
        how.flags = uint64_t(flags);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
        long r = ::syscall(SYS_openat2, a.Root.Get(), rel.c_str(), &how, sizeof how);
        if (r >= 0) {
            fd = HostFd(int(r));
            return OpenOutcome::Done;
        }
        int error = errno;
        if (error == ENOSYS || error == EPERM) {
            s.Openat2Works = false;  // an old kernel, or a filter that refuses the call
        } else if (error != EXDEV && error != EAGAIN && error != EINTR) {
            // EXDEV only says some mount is crossed; the walk tells where.
            return FailureOutcome(error);
        }
    }
    return WalkOpen(a, chain, flags, fd);
}

int SplitDosPath(const std::string& path, DosPathParts& parts) {
    InitCurrent();
    size_t i = 0;
    int drive;
    if (path.size() >= 2 && path[1] == ':') {
        char c = path[0];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') return DosInvalidDrive;
        drive = c - 'A' + 1;
        i = 2;
    } else {
        drive = CurrentDriveNumber();
    }
    if (!DriveMapOf(drive).Exists) return DosInvalidDrive;
    parts.Drive = drive;
    parts.Names.clear();
    auto addNames = [&parts](std::string_view text) {
        size_t k = 0;
        while (k <= text.size()) {
            size_t end = text.find_first_of("\\/", k);
            if (end == std::string_view::npos) end = text.size();
            std::string name(text.substr(k, end - k));
            k = end + 1;
            if (name.empty() || name == ".") continue;
            if (name == "..") {
                if (!parts.Names.empty()) parts.Names.pop_back();
                continue;
            }
            for (char& c : name) {
                if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            }
            parts.Names.push_back(std::move(name));
        }
    };
    bool absolute = i < path.size() && (path[i] == '\\' || path[i] == '/');
    if (!absolute) addNames(CurrentDirectoryText(drive));
    addNames(std::string_view(path).substr(i));
    return DosOk;
}

std::string JoinDosPath(const std::vector<std::string>& names, size_t count) {
    if (count == 0) return "\\";
    std::string text;
    for (size_t i = 0; i < count; i++) text += "\\" + names[i];
    return text;
}

int ResolveDirectory(DriveAccess& access, const std::vector<std::string>& names, size_t count, uint32_t& dir) {
    uint32_t cur = access.RootDir;
    std::string host;
    for (size_t k = 0; k < count; k++) {
        if (!HostNameIn(access, cur, names[k], host)) return DosPathNotFound;
        cur = ChildDir(cur, host);
    }
    dir = cur;
    return DosOk;
}

bool FindEntry(DriveAccess& access, uint32_t dir, int dirFd, const std::string& dosName, EntryInfo& entry) {
    entry.Host.clear();
    if (!HostNameIn(access, dir, dosName, entry.Host)) return false;
    struct stat st;
    if (::fstatat(dirFd, entry.Host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    entry.Mode = st.st_mode;
    entry.Size = S_ISDIR(st.st_mode) ? 0 : int64_t(st.st_size);
    entry.ModTime = st.st_mtime;
    return true;
}

uint64_t NameCreatedEntry(uint32_t dir, const std::string& host) {
    TableDirNames(dir);
    NameTable& table = *State().Dirs[dir].Names;
    uint64_t code;
    if (table.DosCodeOf(host, code)) return code;
    std::vector<std::string_view> hosts{host};
    std::vector<uint64_t> codes;
    table.NameNew(hosts, codes);
    return codes[0];
}

bool DosNameOfHostEntry(DriveAccess& access, uint32_t dir, const std::string& host, std::string& dosName) {
    if (!EnsureNames(access, dir)) return false;
    uint64_t code;
    if (!State().Dirs[dir].Names->DosCodeOf(host, code)) {
        std::vector<ListedEntry> entries;
        time_t t;
        if (ReadEntries(access, dir, false, entries, t) != OpenOutcome::Done) return false;
        if (!State().Dirs[dir].Names->DosCodeOf(host, code)) return false;
    }
    dosName = UnpackDosName(code);
    return true;
}

OpenOutcome ListDirectory(DriveAccess& access, uint32_t dir, std::vector<ListedEntry>& entries, time_t& dirTime) {
    return ReadEntries(access, dir, true, entries, dirTime);
}

namespace {

// The current drive and directory start where the host's working directory
// is, when a drive holds it.
void InitCurrent() {
    DosState& s = State();
    if (s.CurrentKnown) return;
    s.CurrentKnown = true;
    for (std::string& dir : s.CurrentDir) dir = "\\";
    s.CurrentDrive = 0;
    for (int d = 1; d <= 26 && !s.CurrentDrive; d++) {
        if (d >= 3 && DriveMapOf(d).Exists) s.CurrentDrive = d;
    }
    if (!s.CurrentDrive) s.CurrentDrive = DriveMapOf(1).Exists ? 1 : DriveMapOf(2).Exists ? 2 : 3;

    std::vector<char> buffer(PATH_MAX);
    if (!::getcwd(buffer.data(), buffer.size())) return;
    std::string cwd = buffer.data();
    int best = 0;
    size_t bestLength = 0;
    for (int d = 1; d <= 26; d++) {
        const DriveMapEntry& e = DriveMapOf(d);
        if (!e.Exists) continue;
        const std::string& root = e.HostRoot;
        bool inside = root == "/" || cwd == root || cwd.compare(0, root.size() + 1, root + "/") == 0;
        if (inside && (best == 0 || root.size() > bestLength)) {
            best = d;
            bestLength = root.size();
        }
    }
    if (!best) return;
    s.CurrentDrive = best;
    DriveAccess a;
    if (OpenDrive(best, a) != DosOk) return;
    std::string rest = bestLength < cwd.size() ? cwd.substr(bestLength) : std::string();
    uint32_t dir = a.RootDir;
    std::string dos;
    size_t i = 0;
    while (i < rest.size()) {
        size_t next = rest.find('/', i);
        if (next == std::string::npos) next = rest.size();
        std::string host = rest.substr(i, next - i);
        i = next + 1;
        if (host.empty()) continue;
        std::string name;
        if (!DosNameOfHostEntry(a, dir, host, name)) break;
        uint32_t child = ChildDir(dir, host);
        HostFd fd;
        if (OpenDirectory(a, child, false, fd) != OpenOutcome::Done) break;
        dir = child;
        dos += "\\" + name;
    }
    if (!dos.empty()) s.CurrentDir[best] = dos;
}

}  // namespace

int CurrentDriveNumber() {
    InitCurrent();
    return State().CurrentDrive;
}

const std::string& CurrentDirectoryText(int drive) {
    InitCurrent();
    static const std::string root = "\\";
    if (drive < 1 || drive > 26) return root;
    return State().CurrentDir[drive];
}

void SetCurrent(int drive, const std::string& dosPath) {
    InitCurrent();
    State().CurrentDrive = drive;
    State().CurrentDir[drive] = dosPath;
}

size_t NameStateBytes(size_t& directories, size_t& names) {
    const DosState& s = State();
    directories = 0;
    names = 0;
    size_t bytes = s.Dirs.capacity() * sizeof(HostDirNode) + s.ChildIndex.capacity() * sizeof(uint32_t);
    for (const HostDirNode& n : s.Dirs) {
        if (n.Name.capacity() > 15) bytes += n.Name.capacity() + 1;
        if (n.Names) {
            directories++;
            names += n.Names->Count();
            bytes += n.Names->Bytes();
        }
    }
    return bytes;
}

void ResetDosState() { State() = DosState(); }
