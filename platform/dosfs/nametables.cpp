// The name tables of host directories, and the listings that name their
// entries.
#include "platform/dosfs/nametables.h"

#include "platform/dosfs/dirnodes.h"
#include "platform/dosfs/dosstate.h"
#include "platform/dosfs/dostypes.h"
#include "platform/host/hostfd.h"
#include "platform/dosfs/names83.h"
#include "platform/dosfs/parkedtables.h"
#include "platform/dosfs/recentlistings.h"
#include "platform/host/hostdir.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

namespace {

// Fetches the directory's table, making it on first use. After this call TableIfAny and
// HasNameTable find a table, so EnsureNames has to ask before anything here runs.
NameTable& TableOf(uint32_t dir) {
    DosState& s = State();
    std::unique_ptr<NameTable>& table = s.Tables[dir];
    if (table) return Unparked(*table);
    table = std::make_unique<NameTable>();
    // The subdirectories named before (by the report's reading) keep their
    // names: the table starts from them.
    for (uint32_t c = s.Dirs[dir].FirstChild; c != NoDir; c = s.Dirs[c].NextSibling) {
        // A node with Code 0 has no DOS name yet and is left to NameNew. Seeding comes before the
        // first NameNew, so a new file cannot take a name a subdirectory already goes by.
        if (s.Dirs[c].Code) table->Seed(s.Dirs[c].Code, s.NameOf(s.Dirs[c]));
    }
    return *table;
}

// Looks with find, not operator[], so that asking never leaves an empty slot behind for a
// directory without a table.
NameTable* TableIfAny(uint32_t dir) {
    auto it = State().Tables.find(dir);
    return it == State().Tables.end() ? nullptr : &Unparked(*it->second);
}

// Gives every entry its DOS name: the known ones from the table, the new
// ones in byte order of their host names.
void NameEntries(uint32_t dir, std::vector<ListedEntry>& entries) {
    NameTable& table = TableOf(dir);
    std::vector<size_t> fresh;
    for (size_t i = 0; i < entries.size(); i++) {
        // Only the indices of unknown entries are collected and sorted, so entries itself stays in
        // host order for the caller.
        if (!table.DosCodeOf(entries[i].Host, entries[i].Code)) fresh.push_back(i);
    }
    if (fresh.empty()) return;
    // NameNew needs byte order, which makes the outcome independent of the order the host lists
    // in. With README and readme both new, 'R' (0x52) sorts before 'r' (0x72), so README keeps the
    // plain name and readme gets an alias.
    std::sort(fresh.begin(), fresh.end(), [&](size_t x, size_t y) { return entries[x].Host < entries[y].Host; });
    std::vector<std::string_view> hosts;
    hosts.reserve(fresh.size());
    // These views point into the strings of entries, which must stay unmoved until NameNew
    // returns.
    for (size_t i : fresh) hosts.push_back(entries[i].Host);
    std::vector<uint64_t> codes;
    table.NameNew(hosts, codes);
    for (size_t k = 0; k < fresh.size(); k++) entries[fresh[k]].Code = codes[k];
}

// The modification time of a mount point as its parent sees it (from the
// cache: the mount itself is not asked).
time_t MountPointTime(DriveAccess& a, uint32_t dir) {
    HostFd parent;
    // The parent is opened for passing through, not for listing, which is enough for a statx by
    // name. Any failure gives time 0.
    if (OpenDirectory(a, State().Dirs[dir].Parent, false, parent) != OpenOutcome::Done) return 0;
    std::string name(DirHostName(dir));
    struct statx sx;
    if (::statx(parent.Get(), name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, STATX_MTIME,
                &sx) != 0) {
        return 0;
    }
    return sx.stx_mtime.tv_sec;
}

// The one path by which a directory is read: open, read, name, update the nodes, remember the
// listing. Names given earlier stay, so reading again only adds the new entries. Any outcome but
// Done leaves entries empty.
OpenOutcome ReadEntries(DriveAccess& a, uint32_t dir, bool withTimes, std::vector<ListedEntry>& entries,
                        time_t& dirTime) {
    DosState& s = State();
    entries.clear();
    dirTime = 0;
    HostFd fd;
    OpenOutcome o = OpenDirectory(a, dir, true, fd);
    // Has to come before the early return below: a mount point gives no entries, but its time is
    // still reported.
    if (o == OpenOutcome::MountPoint && withTimes) dirTime = MountPointTime(a, dir);
    if (o != OpenOutcome::Done) return o;
    if (withTimes) {
        struct statx sx;
        if (::statx(fd.Get(), "", AT_EMPTY_PATH, STATX_MTIME, &sx) == 0) dirTime = sx.stx_mtime.tv_sec;
    }
    HostDirReader& reader = s.Reader;
    // The program waits for this listing (a file list, a command's check):
    // every core makes its statx calls, as the scan's read-ahead would.
    reader.Threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 16);
    if (!reader.Read(fd.Get(), a.Mount, withTimes ? HostDirReader::WithTimes : HostDirReader::SizesOnly)) {
        return OpenOutcome::Denied;
    }
    entries.reserve(reader.Entries.size());
    for (const HostEntry& h : reader.Entries) {
        ListedEntry e;
        e.Host = reader.NameOf(h);
        e.Mode = h.Mode;
        // Capped before the cast, since a larger unsigned size would turn negative.
        e.Size = int64_t(std::min<uint64_t>(h.Size, uint64_t(INT64_MAX)));
        e.ModTime = time_t(h.ModTime);
        e.Ino = h.Ino;
        e.Device = h.Device;
        e.Stamp = h.Stamp;
        e.MountPoint = h.MountPoint;
        entries.push_back(std::move(e));
    }
    // A large directory's records are not kept for the next, small one.
    if (reader.Entries.size() > 4096) reader.Trim();
    // Fills in each Code, which the node loop and RememberListing below rely on.
    NameEntries(dir, entries);
    // Subdirectories become nodes that know their DOS names and what they
    // are now, so that paths through them resolve without this directory
    // being read again.
    for (const ListedEntry& e : entries) {
        if (e.Code && S_ISDIR(e.Mode)) SetListedDir(ChildDir(dir, e.Host), e.Code, e.Device, e.Ino, e.Stamp, e.MountPoint);
    }
    RememberListing(dir, entries);
    return OpenOutcome::Done;
}

// Reads the directory only while it has no table. A successful read leaves one even for an empty
// directory; a failed open or read leaves none, so the next call tries again.
bool EnsureNames(DriveAccess& a, uint32_t dir) {
    if (TableIfAny(dir)) return true;
    std::vector<ListedEntry> entries;
    time_t t;
    return ReadEntries(a, dir, false, entries, t) == OpenOutcome::Done;
}

}  // namespace

bool HostNameIn(DriveAccess& a, uint32_t dir, uint64_t code, std::string& host, bool& reserved) {
    reserved = false;
    uint32_t child = ChildByCode(dir, code);
    if (child != NoDir) {
        reserved = true;
        host = DirHostName(child);
        return true;
    }
    if (!EnsureNames(a, dir)) return false;
    uint64_t hash = 0;
    NameTable::Owner owner = TableOf(dir).OwnerOf(code, hash);
    std::vector<ListedEntry> entries;
    time_t t;
    // Having a table does not mean every present entry is in it: files may have appeared since, or
    // NameCreatedEntry may have started it with a single name. So a miss costs one more read
    // before the answer is no.
    if (owner == NameTable::Owner::None) {
        if (ReadEntries(a, dir, false, entries, t) != OpenOutcome::Done) return false;
        owner = TableOf(dir).OwnerOf(code, hash);
        if (owner == NameTable::Owner::None) return false;
    }
    // Set before the owner is looked for, so a name whose owner has gone returns false with
    // reserved true, and the create path knows it was handed out.
    reserved = true;
    if (owner != NameTable::Owner::Hashed) {
        host = NameTable::OwnerName(code, owner);
        return true;
    }
    if (RecentName(dir, code, host)) return true;
    // Entries already filled by the read above are used as they are.
    if (entries.empty() && ReadEntries(a, dir, false, entries, t) != OpenOutcome::Done) return false;
    for (const ListedEntry& e : entries) {
        if (e.Code == code) {
            host = e.Host;
            return true;
        }
    }
    return false;
}

bool FindEntry(DriveAccess& access, uint32_t dir, int dirFd, const std::string& dosName, EntryInfo& entry) {
    entry = EntryInfo{};
    if (!PackDosName(dosName, entry.Code)) return false;
    if (!HostNameIn(access, dir, entry.Code, entry.Host, entry.Reserved)) return false;
    struct statx sx;
    // HostNameIn can answer from a node or the table without looking at the disk, so this call
    // decides whether the entry still exists.
    if (::statx(dirFd, entry.Host.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME,
                &sx) != 0) {
        return false;
    }
    entry.Mode = sx.stx_mode;
    entry.Size = S_ISDIR(sx.stx_mode) ? 0 : int64_t(std::min<uint64_t>(sx.stx_size, uint64_t(INT64_MAX)));
    entry.ModTime = sx.stx_mtime.tv_sec;
    entry.Device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    entry.Ino = sx.stx_ino;
    entry.Stamp = StampOfEntry(dirFd, entry.Host.c_str(), sx, access.Mount);
    entry.Links = sx.stx_nlink;
    return true;
}

// If readme.txt owned README.TXT and was deleted, creating README.TXT makes readme.txt again. If
// the owner of DOCUME~1 is gone, the new entry is called DOCUME~1 on the host.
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
    // An unowned name goes through NameNew, whose code is the one that counts. An alias moves to
    // the new host entry. An Upper or Lower owner needs no change, as HostNameForNew chose that
    // same host name.
    if (owner == NameTable::Owner::None) {
        std::vector<std::string_view> hosts{host};
        std::vector<uint64_t> codes;
        table.NameNew(hosts, codes);
        code = codes[0];
    } else if (owner == NameTable::Owner::Hashed) {
        table.Rebind(code, host);
    }
    // With the code in its node, a new directory is found by ChildByCode without a read.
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
    // The host entry may be newer than the table, so a miss reads the directory once and asks
    // again.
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

void ForgetDirectory(uint32_t dir) {
    DosState& s = State();
    s.Tables.erase(dir);
    // With the flag cleared, IsListedDirectory records the identity of the next directory opened
    // at this node instead of comparing it with the removed one.
    s.Dirs[dir].Flags &= uint16_t(~FlagListed);
    ForgetListings(dir);
}

// Counts the entry only, so a parked table is not read back for this question.
bool HasNameTable(uint32_t dir) { return State().Tables.count(dir) != 0; }

// Never reads the directory: false may also mean the host name has not been seen yet.
bool TableNameOf(uint32_t dir, std::string_view host, uint64_t& code) {
    NameTable* table = TableIfAny(dir);
    return table && table->DosCodeOf(host, code);
}

OpenOutcome NameSubdirectoriesOf(DriveAccess& access, uint32_t dir, std::vector<std::pair<uint32_t, uint64_t>>& subdirs) {
    subdirs.clear();
    std::vector<ListedEntry> entries;
    time_t t;
    OpenOutcome o = ReadEntries(access, dir, false, entries, t);
    // After a failed read entries is empty, so subdirs stays empty and only the outcome tells why.
    // A subdirectory that got no name (Code 0) is left out.
    for (const ListedEntry& e : entries) {
        if (e.Code && S_ISDIR(e.Mode)) subdirs.push_back({ChildDir(dir, e.Host), e.Code});
    }
    return o;
}
