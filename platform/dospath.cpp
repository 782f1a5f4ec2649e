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
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// A negative Value means nothing is held. The move below leaves -1 in its source, so a descriptor
// is closed by one owner.
HostFd::~HostFd() {
    if (Value >= 0) ::close(Value);
}

// What was held is closed before the new descriptor is taken over. Without the self check, a move
// onto itself would close the descriptor and then go on holding its number.
HostFd& HostFd::operator=(HostFd&& other) noexcept {
    if (this != &other) {
        if (Value >= 0) ::close(Value);
        Value = other.Value;
        other.Value = -1;
    }
    return *this;
}

namespace {

// A directory is known by its index in Dirs, so Parent is an index too. Names stays null until the
// directory is read or an entry is created in it, and ForgetDirectory makes it null again while
// the node keeps its index.
struct HostDirNode {
    uint32_t Parent;
    uint64_t Code;     // its DOS name in the parent; 0 until the parent is read
    std::string Name;  // its host name in the parent; "/" for node 0
    std::unique_ptr<NameTable> Names;
};

// A directory descriptor kept from an earlier walk, so that the next walk
// of a tree deeper than PATH_MAX starts next to where it goes.
struct RecentDir {
    uint32_t Dir;
    // The MountKey of the drive the walk began on: a descriptor is used again only for a walk with
    // the same key.
    uint64_t Mount;
    HostFd Fd;
};
constexpr size_t RecentLimit = 16;

// The host names of the aliases of a directory just read: a file named by
// an alias is mostly reached right after its directory was listed (the file
// list, the kill command), so its host name is at hand then.
struct RecentNames {
    uint32_t Dir = NoDir;
    // Kept sorted by code, since RecentName searches it by halves.
    std::vector<std::pair<uint64_t, std::string>> Hashed;  // by code
};

// The nodes and the two indexes over them. Nodes are added at the back of a deque and not erased
// one by one, so an index stays good and a pointer to a node's name survives the adding of others;
// a reset ends both.
struct DosState {
    std::deque<HostDirNode> Dirs;
    // Both indexes are open-addressed tables with a power of two of slots. They hold node + 1 so
    // that 0 can mean an empty slot.
    std::vector<uint32_t> ByName;  // node + 1, by (parent, host name)
    std::vector<uint32_t> ByCode;  // node + 1, by (parent, DOS name)
    // Nodes with a nonzero Code, which is how full ByCode is; ByName needs no such count, as its
    // nodes are numbered from 1 without gaps.
    size_t CodedCount = 0;
    RecentNames Recently[2];
    // By drive number, 1 for A: to 26 for Z:, slot 0 unused. NoDir until OpenDrive first opens the
    // drive.
    uint32_t DriveRoot[27];
    bool CurrentKnown = false;
    int CurrentDrive = 3;
    std::string CurrentDir[27];
    // Cleared at the first sign that openat2 cannot be used; from then on OpenDirectory goes
    // straight to the walk until the state is reset.
    bool Openat2Works = true;
    std::vector<RecentDir> Recent;

    DosState() {
        for (uint32_t& r : DriveRoot) r = NoDir;
        Dirs.push_back(HostDirNode{NoDir, 0, "/", nullptr});
    }
};

DosState& State() {
    static DosState state;
    return state;
}

// The parent goes into the hash because the same host name may occur in many directories;
// multiplying it spreads neighbouring indexes over the slots.
size_t NameHash(uint32_t parent, std::string_view name) {
    return std::hash<std::string_view>{}(name) ^ (size_t(parent) * 0x9E3779B97F4A7C15ULL);
}

// The slot is taken from the low bits alone, so the shifts and multiplications carry the high bits
// of the code and the parent down into them.
size_t CodeHash(uint32_t parent, uint64_t code) {
    uint64_t x = code ^ (uint64_t(parent) << 32) ^ parent;
    x ^= x >> 31;
    x *= 0x7fb5d329728ea185ULL;
    x ^= x >> 27;
    x *= 0x81dadef4bc2dd44dULL;
    return size_t(x ^ (x >> 33));
}

// Linear probing. The index must not be empty and its size must be a power of two, or the mask
// goes wrong; one slot at least must be free, or the search for it would not end. It does not look
// for duplicates: callers add a node once.
void Place(std::vector<uint32_t>& index, size_t hash, uint32_t node) {
    size_t mask = index.size() - 1;
    size_t i = hash & mask;
    while (index[i]) i = (i + 1) & mask;
    index[i] = node + 1;
}

// Node 0 is left out: it has no parent to be looked up from.
void ReindexNames(DosState& s, size_t capacity) {
    s.ByName.assign(capacity, 0);
    for (uint32_t n = 1; n < s.Dirs.size(); n++) Place(s.ByName, NameHash(s.Dirs[n].Parent, s.Dirs[n].Name), n);
}

void ReindexCodes(DosState& s, size_t capacity) {
    s.ByCode.assign(capacity, 0);
    for (uint32_t n = 1; n < s.Dirs.size(); n++) {
        if (s.Dirs[n].Code) Place(s.ByCode, CodeHash(s.Dirs[n].Parent, s.Dirs[n].Code), n);
    }
}

// The probe may stop at the first empty slot because entries are never taken out singly, only by
// building the index again. NoDir can also mean that the child has a node but its DOS name is not
// known yet.
uint32_t ChildByCode(uint32_t parent, uint64_t code) {
    const DosState& s = State();
    if (s.ByCode.empty()) return NoDir;
    size_t mask = s.ByCode.size() - 1;
    for (size_t i = CodeHash(parent, code) & mask; s.ByCode[i]; i = (i + 1) & mask) {
        uint32_t n = s.ByCode[i] - 1;
        if (s.Dirs[n].Parent == parent && s.Dirs[n].Code == code) return n;
    }
    return NoDir;
}

// Gives a directory node its DOS name in its parent.
void SetDirCode(uint32_t node, uint64_t code) {
    DosState& s = State();
    // Code 0 stands for no DOS name, so it neither names a node nor takes a name away.
    if (!code || s.Dirs[node].Code == code) return;
    if (s.Dirs[node].Code) {
        // Named anew (the services rebound a name to it): index again.
        s.Dirs[node].Code = code;
        // The old slot lies where the old code hashed to, and emptying it would cut the probe
        // chains that run through it. The count is unchanged, so the same size will do.
        ReindexCodes(s, s.ByCode.size());
        return;
    }
    s.Dirs[node].Code = code;
    s.CodedCount++;
    // Grows when more than three quarters full: with 64 slots the 48th name still fits (192 is not
    // above 192), while the 49th gives 196 and doubles the index to 128. Rebuilding places this
    // node too, as its Code is already set.
    if (s.CodedCount * 4 > s.ByCode.size() * 3) {
        ReindexCodes(s, s.ByCode.empty() ? 64 : s.ByCode.size() * 2);
    } else {
        Place(s.ByCode, CodeHash(s.Dirs[node].Parent, code), node);
    }
}

void RememberNames(uint32_t dir, std::vector<std::pair<uint64_t, std::string>> hashed) {
    DosState& s = State();
    std::sort(hashed.begin(), hashed.end());
    // A directory read again replaces its own list, so the other directory's list is not pushed
    // out by it.
    if (s.Recently[0].Dir != dir) s.Recently[1] = std::move(s.Recently[0]);
    s.Recently[0] = RecentNames{dir, std::move(hashed)};
}

bool RecentName(uint32_t dir, uint64_t code, std::string& host) {
    for (const RecentNames& r : State().Recently) {
        if (r.Dir != dir) continue;
        auto it = std::lower_bound(r.Hashed.begin(), r.Hashed.end(), code,
                                   [](const auto& entry, uint64_t c) { return entry.first < c; });
        if (it != r.Hashed.end() && it->first == code) {
            host = it->second;
            return true;
        }
    }
    return false;
}

// Mount ids and device numbers are different kinds of number, but within one drive access the
// choice between them is fixed.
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
        // The call can succeed on a kernel that does not report mount ids; the returned mask tells
        // whether the field was filled.
        if (sx.stx_mask & STATX_MNT_ID) {
            hasId = true;
            id = sx.stx_mnt_id;
        }
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0) dev = st.st_dev;
}

// Mount ids are compared when both sides have one, since two bind mounts of one file system share
// a device number. Otherwise the device has to decide.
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
    // The copy is made before anything is erased: WalkOpen may pass the very descriptor that the
    // old entry for this directory holds, and erasing that entry closes it. If no copy can be
    // made, the next walk is merely longer.
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    for (size_t i = 0; i < s.Recent.size(); i++) {
        if (s.Recent[i].Dir == dir) {
            s.Recent.erase(s.Recent.begin() + long(i));
            break;
        }
    }
    // New entries go at the end, so the front one is the one remembered longest ago.
    if (s.Recent.size() >= RecentLimit) s.Recent.erase(s.Recent.begin());
    s.Recent.push_back(RecentDir{dir, mount, HostFd(copy)});
}

// The list still owns the descriptor given back: a later Remember or ForgetDirectory may close it,
// so the caller must not keep it.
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
    // Searched from the deepest end. With the chain A, B, C and B still held, start becomes 2 and
    // just C is opened.
    for (size_t k = chain.size(); k-- > 0;) {
        int recent = RecentFdOf(chain[k], mount);
        if (recent >= 0) {
            start = k + 1;
            cur = recent;
            break;
        }
    }
    if (start == chain.size()) {
        // The target itself is held. Opening "." gives a descriptor with the flags asked for and a
        // read position of its own, which a duplicate would share with the remembered one.
        int f = ::openat(cur, ".", flags);
        if (f < 0) return FailureOutcome(errno);
        fd = HostFd(f);
        return OpenOutcome::Done;
    }
    HostFd held;
    for (size_t i = start; i < chain.size(); i++) {
        bool last = i + 1 == chain.size();
        // On the way down O_PATH is enough, so a directory that may be searched but not read can
        // still be passed. O_NOFOLLOW with O_DIRECTORY makes a symlink in any place fail.
        int f = ::openat(cur, s.Dirs[chain[i]].Name.c_str(), last ? flags : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (f < 0) return FailureOutcome(errno);
        HostFd next(f);
        // Another mount in the middle of the path ends the walk as not found. As the last name it
        // is reported as a mount point with its descriptor, from which ReadEntries still takes the
        // directory's time.
        if (!OnDriveMount(a, f)) {
            if (!last) return OpenOutcome::NotFound;
            fd = std::move(next);
            return OpenOutcome::MountPoint;
        }
        // The target's parent is kept as well, so that a sibling opened next starts from there. It
        // must come before held is replaced, which closes cur.
        if (last && i > 0) Remember(chain[i - 1], mount, cur);
        held = std::move(next);
        cur = held.Get();
    }
    Remember(chain.back(), mount, held.Get());
    fd = std::move(held);
    return OpenOutcome::Done;
}

NameTable& TableOf(uint32_t dir) {
    DosState& s = State();
    if (!s.Dirs[dir].Names) s.Dirs[dir].Names = std::make_unique<NameTable>();
    return *s.Dirs[dir].Names;
}

// Gives every entry its DOS name: the known ones from the table, the new
// ones in byte order of their host names.
void NameEntries(uint32_t dir, std::vector<ListedEntry>& entries) {
    NameTable& table = TableOf(dir);
    std::vector<size_t> fresh;
    for (size_t i = 0; i < entries.size(); i++) {
        // DosCodeOf fills in the code when the table knows the host name; the rest are collected
        // for naming in one go.
        if (!table.DosCodeOf(entries[i].Host, entries[i].Code)) fresh.push_back(i);
    }
    if (fresh.empty()) return;
    // readdir gives names in no fixed order, and names that compete for one DOS name would
    // otherwise be settled by chance.
    std::sort(fresh.begin(), fresh.end(), [&](size_t x, size_t y) { return entries[x].Host < entries[y].Host; });
    std::vector<std::string_view> hosts;
    hosts.reserve(fresh.size());
    // These views point into the entries, which must not be moved until NameNew has returned. The
    // codes come back in the same order as the hosts.
    for (size_t i : fresh) hosts.push_back(entries[i].Host);
    std::vector<uint64_t> codes;
    table.NameNew(hosts, codes);
    for (size_t k = 0; k < fresh.size(); k++) entries[fresh[k]].Code = codes[k];
}

// Reads one directory and brings the name state up to date with it: its table, the nodes of its
// subdirectories and the recent aliases. HostNameIn and DosNameOfHostEntry call it for that effect
// as much as for the entries.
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
    // After fdopendir succeeds the stream owns the descriptor and closedir closes it; keeping it
    // in fd too would close it twice. When fdopendir fails, fd still closes it.
    fd.Release();
    int dfd = ::dirfd(d);
    while (struct dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        ListedEntry entry;
        entry.Host = name;
        // Some file systems do not tell the type in the directory record, so it has to be asked
        // for even when the caller wants names alone.
        if (withStat || e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
            entry.Mode = st.st_mode;
            entry.Size = S_ISDIR(st.st_mode) ? 0 : int64_t(st.st_size);
            entry.ModTime = st.st_mtime;
        } else {
            // Without a stat only directory or not is recorded: a symlink or a device counts as a
            // plain file here, and size and time are not filled in.
            entry.Mode = e->d_type == DT_DIR ? S_IFDIR : S_IFREG;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(d);
    NameEntries(dir, entries);
    // Subdirectories become nodes that know their DOS names, so that paths
    // through them resolve without this directory being read again; the
    // host names of aliased files stay at hand for a while.
    std::vector<std::pair<uint64_t, std::string>> hashed;
    for (const ListedEntry& e : entries) {
        if (!e.Code) continue;
        if (S_ISDIR(e.Mode)) {
            SetDirCode(ChildDir(dir, e.Host), e.Code);
            continue;
        }
        uint64_t hash;
        // The table is there by now, as NameEntries creates it even for an empty directory. Only
        // Hashed names are kept, because the other owners' host names follow from the code.
        if (State().Dirs[dir].Names->OwnerOf(e.Code, hash) == NameTable::Owner::Hashed) hashed.push_back({e.Code, e.Host});
    }
    RememberNames(dir, std::move(hashed));
    return OpenOutcome::Done;
}

// A table that exists is enough, even if the host directory has changed since. Callers that miss a
// name in it read the directory once more.
bool EnsureNames(DriveAccess& a, uint32_t dir) {
    if (State().Dirs[dir].Names) return true;
    std::vector<ListedEntry> entries;
    time_t t;
    return ReadEntries(a, dir, false, entries, t) == OpenOutcome::Done;
}

// The host name of a DOS name in a directory. A directory's is in its
// node; a name kept by its owner tells the host name itself; an alias's is
// in the recent listing, or the directory is read for the host name of its
// hash. New entries are named once when the name is not known.
bool HostNameIn(DriveAccess& a, uint32_t dir, uint64_t code, std::string& host, bool& reserved) {
    // Becomes true once the DOS name has an owner, even if no host entry is found for it
    // afterwards and the result is false. HostNameForNew relies on that difference.
    reserved = false;
    uint32_t child = ChildByCode(dir, code);
    if (child != NoDir) {
        reserved = true;
        host = State().Dirs[child].Name;
        return true;
    }
    if (!EnsureNames(a, dir)) return false;
    uint64_t hash = 0;
    NameTable::Owner owner = State().Dirs[dir].Names->OwnerOf(code, hash);
    std::vector<ListedEntry> entries;
    time_t t;
    if (owner == NameTable::Owner::None) {
        if (ReadEntries(a, dir, false, entries, t) != OpenOutcome::Done) return false;
        // Asked again after the read, which may have named entries that appeared since the table
        // was made. If there is still no owner, the name does not exist.
        owner = State().Dirs[dir].Names->OwnerOf(code, hash);
        if (owner == NameTable::Owner::None) return false;
    }
    reserved = true;
    if (owner != NameTable::Owner::Hashed) {
        host = NameTable::OwnerName(code, owner);
        return true;
    }
    if (RecentName(dir, code, host)) return true;
    // If the directory was read above, its entries are searched as they are; otherwise it is read
    // now, because a hash cannot be turned back into a host name.
    if (entries.empty() && ReadEntries(a, dir, false, entries, t) != OpenOutcome::Done) return false;
    for (const ListedEntry& e : entries) {
        if (e.Code == code) {
            host = e.Host;
            return true;
        }
    }
    return false;
}

void InitCurrent();

}  // namespace

// Finds the node or adds it, without asking the host whether such a directory exists. A new node
// has no DOS name until SetDirCode gives it one.
uint32_t ChildDir(uint32_t parent, std::string_view host) {
    DosState& s = State();
    if (!s.ByName.empty()) {
        size_t mask = s.ByName.size() - 1;
        for (size_t i = NameHash(parent, host) & mask; s.ByName[i]; i = (i + 1) & mask) {
            uint32_t n = s.ByName[i] - 1;
            if (s.Dirs[n].Parent == parent && s.Dirs[n].Name == host) return n;
        }
    }
    uint32_t node = uint32_t(s.Dirs.size());
    s.Dirs.push_back(HostDirNode{parent, 0, std::string(host), nullptr});
    // The node is added first, so rebuilding the index includes it. The very first one, node 1,
    // finds no slots and makes 64; node 49 gives 196 against 192 and doubles them.
    if (size_t(node) * 4 > s.ByName.size() * 3) {
        ReindexNames(s, s.ByName.empty() ? 64 : s.ByName.size() * 2);
    } else {
        Place(s.ByName, NameHash(parent, host), node);
    }
    return node;
}

// Empty components are skipped, so "/home//dos" gives the same node as "/home/dos", and "/" gives
// node 0.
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

// The pointers lead to the names inside the nodes. Adding directories does not move them, but
// ResetDosState frees them.
bool HostNamesBelow(uint32_t root, uint32_t dir, std::vector<const std::string*>& names) {
    std::vector<uint32_t> chain;
    names.clear();
    if (!ChainBelow(root, dir, chain)) return false;
    for (uint32_t d : chain) names.push_back(&State().Dirs[d].Name);
    return true;
}

// The node, its host name and its DOS name stay, so a directory made again under that name gets
// the same index. The kept descriptors go for all directories, since those below this one would
// still lead into the old tree.
void ForgetDirectory(uint32_t dir) {
    DosState& s = State();
    s.Dirs[dir].Names.reset();
    s.Recent.clear();
    for (RecentNames& r : s.Recently) {
        if (r.Dir == dir) r = RecentNames{};
    }
}

int OpenDrive(int drive, DriveAccess& access) {
    const DriveMapEntry& e = DriveMapOf(drive);
    if (!e.Exists) return DosInvalidDrive;
    int fd = ::open(e.HostRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return DosNotReady;
    access.Drive = drive;
    access.Root = HostFd(fd);
    // Taken from the open root rather than from its path, so that OnDriveMount compares with the
    // directory that is really held.
    MountOf(fd, access.HasMountId, access.MountId, access.Device);
    DosState& s = State();
    // The root's node is looked up once per drive; ChainBelow later stops its climb at it.
    if (s.DriveRoot[drive] == NoDir) s.DriveRoot[drive] = DirForHostPath(e.HostRoot);
    access.RootDir = s.DriveRoot[drive];
    return DosOk;
}

// Tries one openat2 call for the whole relative path, and falls back to WalkOpen when the path is
// too long, the call is unusable or its answer leaves the cause open. Both ways refuse symlinks
// and other mounts; only the walk can report MountPoint.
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
    // The extra one counts the separators and the final null: the names A and BC make 5, the size
    // of "A/BC" with its end, and PATH_MAX includes that null too.
    for (uint32_t d : chain) length += s.Dirs[d].Name.size() + 1;
    if (s.Openat2Works && length < PATH_MAX) {
        std::string rel;
        rel.reserve(length);
        for (uint32_t d : chain) {
            if (!rel.empty()) rel += '/';
            rel += s.Dirs[d].Name;
        }
        struct open_how how;
        // The kernel rejects the call if fields not in use, such as the mode, are not zero.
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

// Works on the text alone, apart from the current drive and directory: the names need not exist.
// The result is upper case, with "." and ".." already taken out.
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
                // At the root ".." has nothing to remove and is ignored, so a path cannot climb
                // out of its drive.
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
    // The current directory's names go in first, so that ".." in the path can remove them: with
    // \DOS\BIN current, "..\X" gives DOS and X.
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

// Goes down by known nodes where it can and asks HostNameIn for the rest. It does not check that a
// name found is a directory; opening it with O_DIRECTORY tells that. dir is set only on success.
int ResolveDirectory(DriveAccess& access, const std::vector<std::string>& names, size_t count, uint32_t& dir) {
    uint32_t cur = access.RootDir;
    std::string host;
    for (size_t k = 0; k < count; k++) {
        uint64_t code;
        if (!PackDosName(names[k], code)) return DosPathNotFound;
        uint32_t child = ChildByCode(cur, code);
        if (child == NoDir) {
            bool reserved;
            if (!HostNameIn(access, cur, code, host, reserved)) return DosPathNotFound;
            child = ChildDir(cur, host);
            SetDirCode(child, code);
        }
        cur = child;
    }
    dir = cur;
    return DosOk;
}

// dirFd must be open on dir. When the entry is missing, Code and Reserved can still be set, and
// the caller hands them on to HostNameForNew and NameCreatedEntry.
bool FindEntry(DriveAccess& access, uint32_t dir, int dirFd, const std::string& dosName, EntryInfo& entry) {
    entry = EntryInfo{};
    if (!PackDosName(dosName, entry.Code)) return false;
    if (!HostNameIn(access, dir, entry.Code, entry.Host, entry.Reserved)) return false;
    struct stat st;
    if (::fstatat(dirFd, entry.Host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    entry.Mode = st.st_mode;
    entry.Size = S_ISDIR(st.st_mode) ? 0 : int64_t(st.st_size);
    entry.ModTime = st.st_mtime;
    return true;
}

std::string HostNameForNew(uint32_t dir, const EntryInfo& missing) {
    uint64_t hash;
    NameTable::Owner owner = NameTable::Owner::None;
    if (missing.Reserved && State().Dirs[dir].Names) owner = State().Dirs[dir].Names->OwnerOf(missing.Code, hash);
    // A name kept by the lower-case form of its owner makes that owner
    // again; every other new entry is called by its DOS name on the host.
    if (owner == NameTable::Owner::Lower) return NameTable::OwnerName(missing.Code, owner);
    return UnpackDosName(missing.Code);
}

// Called once the entry exists on the host. A name without an owner is given by the table, which
// may choose the code; an alias is tied to the new host name; with other owners the host name
// already follows from the code.
void NameCreatedEntry(uint32_t dir, const EntryInfo& missing, const std::string& host, bool isDirectory) {
    NameTable& table = TableOf(dir);
    uint64_t hash, code = missing.Code;
    NameTable::Owner owner = table.OwnerOf(code, hash);
    if (owner == NameTable::Owner::None) {
        std::vector<std::string_view> hosts{host};
        std::vector<uint64_t> codes;
        table.NameNew(hosts, codes);
        code = codes[0];
    } else if (owner == NameTable::Owner::Hashed) {
        table.Rebind(code, host);
    }
    if (isDirectory) SetDirCode(ChildDir(dir, host), code);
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
    // Set before the early returns below, so that a failure there is not tried again at each call.
    s.CurrentKnown = true;
    for (std::string& dir : s.CurrentDir) dir.assign(1, '\\');
    s.CurrentDrive = 0;
    for (int d = 1; d <= 26 && !s.CurrentDrive; d++) {
        // Drives from C: on come first, then A: and B:; with no drive at all the number is still
        // 3.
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
        // The slash added to the root keeps /home/dosbox from counting as inside /home/dos.
        bool inside = root == "/" || cwd == root || cwd.compare(0, root.size() + 1, root + "/") == 0;
        // The deepest root wins: for /home/dos/x a drive on /home/dos is taken before one on
        // /home. Of equal roots the first letter stays.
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
        // A step that has no DOS name, or cannot be opened on the drive's mount, ends the descent:
        // the current directory is then the deepest one reached above it.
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
    // Must come first: a first InitCurrent after the assignments would overwrite them with the
    // host's working directory.
    InitCurrent();
    State().CurrentDrive = drive;
    State().CurrentDir[drive] = dosPath;
}

size_t NameStateBytes(size_t& directories, size_t& names) {
    const DosState& s = State();
    directories = 0;
    names = 0;
    size_t bytes = s.Dirs.size() * sizeof(HostDirNode) + (s.ByName.capacity() + s.ByCode.capacity()) * sizeof(uint32_t);
    for (const HostDirNode& n : s.Dirs) {
        // A string of up to 15 characters lies inside the object in libstdc++ and is counted with
        // the node; a longer one has a block of its own with room for the null.
        if (n.Name.capacity() > 15) bytes += n.Name.capacity() + 1;
        if (n.Names) {
            directories++;
            names += n.Names->Count();
            bytes += n.Names->Bytes();
        }
    }
    return bytes;
}

// Node indexes held elsewhere mean nothing after this. The remembered descriptors are closed,
// openat2 is tried again, and the current drive and directory are worked out anew at the next use.
void ResetDosState() { State() = DosState(); }
