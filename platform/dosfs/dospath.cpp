// DOS paths onto host directories: the tree of host directories with their
// 8.3 names, each drive's held root, opening a directory beneath it without
// following symlinks or crossing mounts, and the current drive and
// directories.
#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/dosstate.h"
#include "platform/dosfs/drivemap.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <linux/openat2.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>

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

constexpr uint16_t FlagListed = 1;      // Device and Ino are what its parent's last read saw
constexpr uint16_t FlagMountPoint = 2;  // another mount's directory covers it

struct HostDirNode {
    uint32_t Parent;
    uint32_t FirstChild = NoDir;
    uint32_t NextSibling = NoDir;
    uint32_t NameAt = 0;  // its host name in the name blocks; "/" for node 0
    uint16_t NameLength = 0;
    uint16_t Flags = 0;
    uint16_t Device = 0;  // in DosState::Devices
    uint64_t Code = 0;    // its DOS name in the parent; 0 until the parent is read
    uint64_t Ino = 0;
};

// Host names of the nodes, in blocks that never move, so that a name can
// be looked at while more nodes are made.
constexpr size_t NameBlockBytes = 64 * 1024;

// What the last listings of a directory showed of each entry, so that a
// command acts only on the entry it listed; and the host names of its
// aliases, which are mostly reached right after the listing (the file list,
// the kill command).
struct ListedName {
    uint64_t Code;
    uint64_t Ino;
    uint64_t Device;
    uint32_t HostAt;  // in Hosts, for a name kept by the hash of its owner
    uint32_t HostLength;
};
struct RecentListing {
    uint32_t Dir = NoDir;
    std::vector<ListedName> Names;  // by code
    std::string Hosts;
};

struct HeldRoot {
    HostFd Fd;  // O_PATH
    HostMount Mount;
    dev_t Device = 0;
    uint64_t Ino = 0;
};

struct DosState {
    std::deque<HostDirNode> Dirs;
    std::vector<std::unique_ptr<char[]>> NameBlocks;
    size_t NameBlockUsed = NameBlockBytes;
    std::vector<uint32_t> ByName;  // node + 1, by (parent, host name)
    std::vector<uint32_t> ByCode;  // node + 1, by (parent, DOS name)
    size_t CodedCount = 0;
    // Only directories whose files were named have a table: the report's
    // reading names subdirectories alone, in their nodes.
    std::unordered_map<uint32_t, std::unique_ptr<NameTable>> Tables;
    RecentListing Recently[2];
    HeldRoot Roots[27];
    uint32_t DriveRoot[27];
    bool CurrentKnown = false;
    int CurrentDrive = 3;
    std::string CurrentDir[27];
    HostDirReader Reader;
    std::vector<dev_t> Devices;  // the few devices the nodes are on

    DosState() {
        for (uint32_t& r : DriveRoot) r = NoDir;
        Dirs.push_back(HostDirNode{NoDir});
        Dirs[0].NameAt = StoreName("/");
        Dirs[0].NameLength = 1;
    }

    uint32_t StoreName(std::string_view name) {
        if (NameBlockUsed + name.size() > NameBlockBytes) {
            NameBlocks.push_back(std::make_unique<char[]>(NameBlockBytes));
            NameBlockUsed = 0;
        }
        uint32_t at = uint32_t((NameBlocks.size() - 1) * NameBlockBytes + NameBlockUsed);
        std::memcpy(NameBlocks.back().get() + NameBlockUsed, name.data(), name.size());
        NameBlockUsed += name.size();
        return at;
    }
    std::string_view NameOf(const HostDirNode& n) const {
        return {NameBlocks[n.NameAt / NameBlockBytes].get() + n.NameAt % NameBlockBytes, n.NameLength};
    }
};

DosState& State() {
    static DosState state;
    return state;
}

uint16_t DeviceIndex(dev_t device) {
    std::vector<dev_t>& devices = State().Devices;
    for (size_t i = 0; i < devices.size(); i++) {
        if (devices[i] == device) return uint16_t(i);
    }
    if (devices.size() == 0xFFFF) return 0xFFFF;  // never a match: such nodes are checked anew
    devices.push_back(device);
    return uint16_t(devices.size() - 1);
}

dev_t DeviceOf(const HostDirNode& n) {
    const std::vector<dev_t>& devices = State().Devices;
    return n.Device < devices.size() ? devices[n.Device] : dev_t(-1);
}

std::string_view NameOf(uint32_t dir) { return State().NameOf(State().Dirs[dir]); }

size_t NameHash(uint32_t parent, std::string_view name) {
    return std::hash<std::string_view>{}(name) ^ (size_t(parent) * 0x9E3779B97F4A7C15ULL);
}

size_t CodeHash(uint32_t parent, uint64_t code) {
    uint64_t x = code ^ (uint64_t(parent) << 32) ^ parent;
    x ^= x >> 31;
    x *= 0x7fb5d329728ea185ULL;
    x ^= x >> 27;
    x *= 0x81dadef4bc2dd44dULL;
    return size_t(x ^ (x >> 33));
}

void Place(std::vector<uint32_t>& index, size_t hash, uint32_t node) {
    size_t mask = index.size() - 1;
    size_t i = hash & mask;
    while (index[i]) i = (i + 1) & mask;
    index[i] = node + 1;
}

void ReindexNames(DosState& s, size_t capacity) {
    s.ByName.assign(capacity, 0);
    for (uint32_t n = 1; n < s.Dirs.size(); n++) Place(s.ByName, NameHash(s.Dirs[n].Parent, s.NameOf(s.Dirs[n])), n);
}

void ReindexCodes(DosState& s, size_t capacity) {
    s.ByCode.assign(capacity, 0);
    for (uint32_t n = 1; n < s.Dirs.size(); n++) {
        if (s.Dirs[n].Code) Place(s.ByCode, CodeHash(s.Dirs[n].Parent, s.Dirs[n].Code), n);
    }
}

// Gives a directory node its DOS name in its parent.
void SetDirCode(uint32_t node, uint64_t code) {
    DosState& s = State();
    if (!code || s.Dirs[node].Code == code) return;
    if (s.Dirs[node].Code) {
        // Named anew (the services rebound a name to it): index again.
        s.Dirs[node].Code = code;
        ReindexCodes(s, s.ByCode.size());
        return;
    }
    s.Dirs[node].Code = code;
    s.CodedCount++;
    if (s.CodedCount * 4 > s.ByCode.size() * 3) {
        ReindexCodes(s, s.ByCode.empty() ? 64 : s.ByCode.size() * 2);
    } else {
        Place(s.ByCode, CodeHash(s.Dirs[node].Parent, code), node);
    }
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
        std::string name(NameOf(chain[i]));
        int f = OpenOneBelow(cur, name.c_str(), last ? flags : O_PATH, a.Mount);
        if (f == -EXDEV) s.Dirs[chain[i]].Flags |= FlagMountPoint;
        if (f < 0) return last ? FailureOutcome(-f) : OpenOutcome::NotFound;
        held = HostFd(f);
        cur = held.Get();
    }
    fd = std::move(held);
    return OpenOutcome::Done;
}

NameTable& TableOf(uint32_t dir) {
    DosState& s = State();
    std::unique_ptr<NameTable>& table = s.Tables[dir];
    if (!table) {
        table = std::make_unique<NameTable>();
        // The subdirectories named before (by the report's reading) keep
        // their names: the table starts from them.
        for (uint32_t c = s.Dirs[dir].FirstChild; c != NoDir; c = s.Dirs[c].NextSibling) {
            if (s.Dirs[c].Code) table->Seed(s.Dirs[c].Code, s.NameOf(s.Dirs[c]));
        }
    }
    return *table;
}

NameTable* TableIfAny(uint32_t dir) {
    auto it = State().Tables.find(dir);
    return it == State().Tables.end() ? nullptr : it->second.get();
}

// Gives every entry its DOS name: the known ones from the table, the new
// ones in byte order of their host names.
void NameEntries(uint32_t dir, std::vector<ListedEntry>& entries) {
    NameTable& table = TableOf(dir);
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

void RememberListing(uint32_t dir, const std::vector<ListedEntry>& entries, const NameTable& table) {
    DosState& s = State();
    RecentListing listing;
    listing.Dir = dir;
    listing.Names.reserve(entries.size());
    for (const ListedEntry& e : entries) {
        if (!e.Code) continue;
        ListedName n{e.Code, e.Ino, uint64_t(e.Device), 0, 0};
        uint64_t hash;
        if (table.OwnerOf(e.Code, hash) == NameTable::Owner::Hashed) {
            n.HostAt = uint32_t(listing.Hosts.size());
            n.HostLength = uint32_t(e.Host.size());
            listing.Hosts += e.Host;
        }
        listing.Names.push_back(n);
    }
    std::sort(listing.Names.begin(), listing.Names.end(),
              [](const ListedName& x, const ListedName& y) { return x.Code < y.Code; });
    if (s.Recently[0].Dir != dir) s.Recently[1] = std::move(s.Recently[0]);
    s.Recently[0] = std::move(listing);
}

const ListedName* RecentlyListed(uint32_t dir, uint64_t code, const RecentListing** from = nullptr) {
    for (const RecentListing& r : State().Recently) {
        if (r.Dir != dir) continue;
        auto it = std::lower_bound(r.Names.begin(), r.Names.end(), code,
                                   [](const ListedName& n, uint64_t c) { return n.Code < c; });
        if (it != r.Names.end() && it->Code == code) {
            if (from) *from = &r;
            return &*it;
        }
        return nullptr;
    }
    return nullptr;
}

bool RecentName(uint32_t dir, uint64_t code, std::string& host) {
    const RecentListing* r = nullptr;
    const ListedName* n = RecentlyListed(dir, code, &r);
    if (!n || n->HostLength == 0) return false;
    host = r->Hosts.substr(n->HostAt, n->HostLength);
    return true;
}

// The modification time of a mount point as its parent sees it (from the
// cache: the mount itself is not asked).
time_t MountPointTime(DriveAccess& a, uint32_t dir) {
    HostFd parent;
    if (OpenDirectory(a, State().Dirs[dir].Parent, false, parent) != OpenOutcome::Done) return 0;
    std::string name(NameOf(dir));
    struct statx sx;
    if (::statx(parent.Get(), name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, STATX_MTIME,
                &sx) != 0) {
        return 0;
    }
    return sx.stx_mtime.tv_sec;
}

OpenOutcome ReadEntries(DriveAccess& a, uint32_t dir, bool withTimes, std::vector<ListedEntry>& entries,
                        time_t& dirTime) {
    DosState& s = State();
    entries.clear();
    dirTime = 0;
    HostFd fd;
    OpenOutcome o = OpenDirectory(a, dir, true, fd);
    if (o == OpenOutcome::MountPoint && withTimes) dirTime = MountPointTime(a, dir);
    if (o != OpenOutcome::Done) return o;
    if (withTimes) {
        struct statx sx;
        if (::statx(fd.Get(), "", AT_EMPTY_PATH, STATX_MTIME, &sx) == 0) dirTime = sx.stx_mtime.tv_sec;
    }
    HostDirReader& reader = s.Reader;
    if (!reader.Read(fd.Get(), a.Mount, withTimes ? HostDirReader::WithTimes : HostDirReader::SizesOnly)) {
        return OpenOutcome::Denied;
    }
    entries.reserve(reader.Entries.size());
    for (const HostEntry& h : reader.Entries) {
        ListedEntry e;
        e.Host = reader.NameOf(h);
        e.Mode = h.Mode;
        e.Size = int64_t(std::min<uint64_t>(h.Size, uint64_t(INT64_MAX)));
        e.ModTime = time_t(h.ModTime);
        e.Ino = h.Ino;
        e.Device = h.Device;
        e.MountPoint = h.MountPoint;
        entries.push_back(std::move(e));
    }
    NameEntries(dir, entries);
    // Subdirectories become nodes that know their DOS names and what they
    // are now, so that paths through them resolve without this directory
    // being read again.
    for (const ListedEntry& e : entries) {
        if (e.Code && S_ISDIR(e.Mode)) SetListedDir(ChildDir(dir, e.Host), e.Code, e.Device, e.Ino, e.MountPoint);
    }
    RememberListing(dir, entries, TableOf(dir));
    return OpenOutcome::Done;
}

bool EnsureNames(DriveAccess& a, uint32_t dir) {
    if (TableIfAny(dir)) return true;
    std::vector<ListedEntry> entries;
    time_t t;
    return ReadEntries(a, dir, false, entries, t) == OpenOutcome::Done;
}

// The host name of a DOS name in a directory. A directory's is in its
// node; a name kept by its owner tells the host name itself; an alias's is
// in the recent listing, or the directory is read for the host name of its
// hash. New entries are named once when the name is not known.
bool HostNameIn(DriveAccess& a, uint32_t dir, uint64_t code, std::string& host, bool& reserved) {
    reserved = false;
    uint32_t child = ChildByCode(dir, code);
    if (child != NoDir) {
        reserved = true;
        host = NameOf(child);
        return true;
    }
    if (!EnsureNames(a, dir)) return false;
    uint64_t hash = 0;
    NameTable::Owner owner = TableOf(dir).OwnerOf(code, hash);
    std::vector<ListedEntry> entries;
    time_t t;
    if (owner == NameTable::Owner::None) {
        if (ReadEntries(a, dir, false, entries, t) != OpenOutcome::Done) return false;
        owner = TableOf(dir).OwnerOf(code, hash);
        if (owner == NameTable::Owner::None) return false;
    }
    reserved = true;
    if (owner != NameTable::Owner::Hashed) {
        host = NameTable::OwnerName(code, owner);
        return true;
    }
    if (RecentName(dir, code, host)) return true;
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

uint32_t ChildDir(uint32_t parent, std::string_view host) {
    DosState& s = State();
    if (!s.ByName.empty()) {
        size_t mask = s.ByName.size() - 1;
        for (size_t i = NameHash(parent, host) & mask; s.ByName[i]; i = (i + 1) & mask) {
            uint32_t n = s.ByName[i] - 1;
            if (s.Dirs[n].Parent == parent && s.NameOf(s.Dirs[n]) == host) return n;
        }
    }
    uint32_t node = uint32_t(s.Dirs.size());
    HostDirNode made{parent};
    made.NameAt = s.StoreName(host);
    made.NameLength = uint16_t(host.size());
    made.NextSibling = s.Dirs[parent].FirstChild;
    s.Dirs.push_back(made);
    s.Dirs[parent].FirstChild = node;
    if (size_t(node) * 4 > s.ByName.size() * 3) {
        ReindexNames(s, s.ByName.empty() ? 64 : s.ByName.size() * 2);
    } else {
        Place(s.ByName, NameHash(parent, host), node);
    }
    return node;
}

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
    for (uint32_t d : chain) {
        path += '/';
        path += NameOf(d);
    }
    return path;
}

void ForgetDirectory(uint32_t dir) {
    DosState& s = State();
    s.Tables.erase(dir);
    s.Dirs[dir].Flags &= uint16_t(~FlagListed);
    for (RecentListing& r : s.Recently) {
        if (r.Dir == dir) r = RecentListing{};
    }
}

DirNodeView ViewOfDir(uint32_t dir) {
    DirNodeView v;
    if (dir >= State().Dirs.size()) return v;
    const HostDirNode& n = State().Dirs[dir];
    v.Parent = n.Parent;
    v.Host = NameOf(dir);
    v.Code = n.Code;
    v.Device = DeviceOf(n);
    v.Ino = n.Ino;
    v.Listed = (n.Flags & FlagListed) != 0;
    v.MountPoint = (n.Flags & FlagMountPoint) != 0;
    return v;
}

void SetListedDir(uint32_t node, uint64_t code, dev_t device, uint64_t ino, bool mountPoint) {
    SetDirCode(node, code);
    HostDirNode& n = State().Dirs[node];
    n.Device = DeviceIndex(device);
    n.Ino = ino;
    n.Flags = uint16_t((n.Flags & ~FlagMountPoint) | FlagListed | (mountPoint ? FlagMountPoint : 0));
}

bool HasNameTable(uint32_t dir) { return TableIfAny(dir) != nullptr; }

bool TableNameOf(uint32_t dir, std::string_view host, uint64_t& code) {
    NameTable* table = TableIfAny(dir);
    return table && table->DosCodeOf(host, code);
}

OpenOutcome NameSubdirectoriesOf(DriveAccess& access, uint32_t dir, std::vector<std::pair<uint32_t, uint64_t>>& subdirs) {
    subdirs.clear();
    std::vector<ListedEntry> entries;
    time_t t;
    OpenOutcome o = ReadEntries(access, dir, false, entries, t);
    for (const ListedEntry& e : entries) {
        if (e.Code && S_ISDIR(e.Mode)) subdirs.push_back({ChildDir(dir, e.Host), e.Code});
    }
    return o;
}

int OpenDrive(int drive, DriveAccess& access) {
    const DriveMapEntry& e = DriveMapOf(drive);
    if (!e.Exists) return DosInvalidDrive;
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
        while (end < chain.size() && rel.size() + NameOf(chain[end]).size() + 1 < PATH_MAX) {
            if (!rel.empty()) rel += '/';
            rel += NameOf(chain[end]);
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

bool IsListedDirectory(uint32_t dir, int fd) {
    dev_t device;
    uint64_t ino;
    if (!IdentityOfFd(fd, device, ino)) return false;
    HostDirNode& n = State().Dirs[dir];
    if (!(n.Flags & FlagListed)) {
        n.Device = DeviceIndex(device);
        n.Ino = ino;
        n.Flags |= FlagListed;
        return true;
    }
    return DeviceOf(n) == device && n.Ino == ino;
}

bool IsListedEntry(uint32_t dir, uint64_t code, dev_t device, uint64_t ino) {
    const ListedName* n = RecentlyListed(dir, code);
    return !n || (n->Device == uint64_t(device) && n->Ino == ino);
}

void NoteMadeEntry(uint32_t dir, uint64_t code, int fd) {
    dev_t device;
    uint64_t ino;
    if (!code || !IdentityOfFd(fd, device, ino)) return;
    DosState& s = State();
    if (s.Recently[0].Dir != dir && s.Recently[1].Dir != dir) {
        // Nothing of the directory listed lately: the made entry alone is.
        s.Recently[1] = std::move(s.Recently[0]);
        s.Recently[0] = RecentListing{};
        s.Recently[0].Dir = dir;
    }
    for (RecentListing& r : s.Recently) {
        if (r.Dir != dir) continue;
        auto it = std::lower_bound(r.Names.begin(), r.Names.end(), code,
                                   [](const ListedName& n, uint64_t c) { return n.Code < c; });
        if (it != r.Names.end() && it->Code == code) {
            it->Device = uint64_t(device);
            it->Ino = ino;
        } else {
            r.Names.insert(it, ListedName{code, ino, uint64_t(device), 0, 0});
        }
    }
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

bool FindEntry(DriveAccess& access, uint32_t dir, int dirFd, const std::string& dosName, EntryInfo& entry) {
    entry = EntryInfo{};
    if (!PackDosName(dosName, entry.Code)) return false;
    if (!HostNameIn(access, dir, entry.Code, entry.Host, entry.Reserved)) return false;
    struct stat st;
    if (::fstatat(dirFd, entry.Host.c_str(), &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) return false;
    entry.Mode = st.st_mode;
    entry.Size = S_ISDIR(st.st_mode) ? 0 : int64_t(st.st_size);
    entry.ModTime = st.st_mtime;
    entry.Device = st.st_dev;
    entry.Ino = uint64_t(st.st_ino);
    return true;
}

std::string HostNameForNew(uint32_t dir, const EntryInfo& missing) {
    uint64_t hash;
    NameTable::Owner owner = NameTable::Owner::None;
    if (missing.Reserved) {
        if (NameTable* table = TableIfAny(dir)) owner = table->OwnerOf(missing.Code, hash);
    }
    // A name kept by the lower-case form of its owner makes that owner
    // again; every other new entry is called by its DOS name on the host.
    if (owner == NameTable::Owner::Lower) return NameTable::OwnerName(missing.Code, owner);
    return UnpackDosName(missing.Code);
}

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
    // A subdirectory named before is known by its node.
    uint32_t child = ChildDir(dir, host);
    if (uint64_t code = State().Dirs[child].Code) {
        dosName = UnpackDosName(code);
        return true;
    }
    if (!EnsureNames(access, dir)) return false;
    uint64_t code;
    if (!TableOf(dir).DosCodeOf(host, code)) {
        std::vector<ListedEntry> entries;
        time_t t;
        if (ReadEntries(access, dir, false, entries, t) != OpenOutcome::Done) return false;
        if (!TableOf(dir).DosCodeOf(host, code)) return false;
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
    for (std::string& dir : s.CurrentDir) dir.assign(1, '\\');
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
    directories = s.Dirs.size();
    names = s.CodedCount;
    size_t bytes = s.Dirs.size() * sizeof(HostDirNode) + (s.ByName.capacity() + s.ByCode.capacity()) * sizeof(uint32_t) +
                   s.NameBlocks.size() * NameBlockBytes;
    for (const auto& [dir, table] : s.Tables) {
        names += table->Count();
        bytes += table->Bytes() + sizeof(dir) + 2 * sizeof(void*);
    }
    for (const RecentListing& r : s.Recently) bytes += r.Names.capacity() * sizeof(ListedName) + r.Hosts.capacity();
    return bytes;
}

void ResetDosState() { State() = DosState(); }
