// A drive's tree read for the report: the walk asks for its directories one
// at a time and gets each one's bytes, files and named subdirectories,
// from the read-ahead when it runs, else read here.
#include "platform/dosfs/dostree.h"

#include "platform/dosfs/dirnodes.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/loadedscan.h"
#include "platform/dosfs/nametables.h"
#include "platform/dosfs/openbeneath.h"
#include "platform/dosfs/readahead.h"
#include "platform/dosfs/treeread.h"
#include "platform/host/exitchain.h"
#include "platform/host/hashranges.h"
#include "platform/host/hostdir.h"
#include "platform/host/hostfd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// A directory of the walk's way down whose subdirectories are still to be
// read: they are opened through it.
struct HeldLevel {
    uint32_t Dir;
    HostFd Fd;
    size_t Remaining;
};

// More levels than this keep their node but give their descriptor back;
// their later subdirectories are reached from the drive's root.
constexpr size_t HeldLimit = 64;

}  // namespace

struct LinkedFileKey {
    uint64_t Ino;
    uint64_t Device;
    bool operator==(const LinkedFileKey&) const = default;
};

struct LinkedFileHash {
    size_t operator()(const LinkedFileKey& k) const {
        return size_t(k.Ino * 0x9E3779B97F4A7C15ull ^ (k.Device + 0x632BE59BD9B4E019ull));
    }
};

struct TreeWalkState {
    int Result = DosOk;
    bool Active = false;
    bool RootDone = false;
    // A saved scan's drive: its directories come from the loaded file,
    // nothing from the host.
    bool Loaded = false;
    uint32_t LoadedRootDir = NoDir;
    DriveAccess Access;
    std::vector<HeldLevel> Held;
    size_t HeldOpen = 0;
    TreeReader Reader;
    // While it runs (ended first when the walk ends): its results, and
    // what the parent's reading saw of each.
    std::unique_ptr<ReadAhead> Ahead;
    SeenAs Seen;
    // Where allocated space is counted: the files with several names met
    // so far (only those: a file of one name is met once anyway).
    std::unordered_set<LinkedFileKey, LinkedFileHash> LinkedMet;
};

namespace {

using TreeWalk = TreeWalkState;

// Whether a result of the read-ahead is the directory the walk asks for.
bool IsResultOf(const TreeWalk& w, const SeenAs& seen, uint32_t dir) {
    if (dir == w.Access.RootDir) return !w.RootDone;
    if (!w.RootDone) return false;
    DirNodeView v = ViewOfDir(dir);
    return v.Listed && seen.Host == v.Host && seen.Ino == v.Ino && seen.Device == v.Device;
}

void DropHeld(TreeWalk& w) {
    if (w.Held.back().Fd) w.HeldOpen--;
    w.Held.pop_back();
}

// Reads a directory without the read-ahead: through its parent when the
// walk still holds it, else from the drive's root.
// A file with several names counts in the first directory the walk gives
// out that holds one of them (the report's order, the same in both scan
// modes and with read-ahead on or off); the others give its bytes back.
void CountLinkedOnce(TreeWalk& w, TreeDir& r) {
    for (const LinkedFile& f : r.Linked) {
        if (w.LinkedMet.insert(LinkedFileKey{f.Ino, f.Device}).second) continue;
        r.Bytes = r.Bytes == UINT64_MAX ? r.Bytes : r.Bytes - std::min(r.Bytes, f.Bytes);
    }
    r.Linked.clear();
}

void ReadItself(TreeWalk& w, uint32_t dir, TreeDir& r) {
    r.Clear();
    HostFd fd;
    if (dir != w.Access.RootDir) {
        DirNodeView v = ViewOfDir(dir);
        while (!w.Held.empty() && w.Held.back().Dir != v.Parent) DropHeld(w);
        bool throughParent = !w.Held.empty() && w.Held.back().Fd;
        if (throughParent && !v.MountPoint) {
            std::string name(v.Host);
            int f = OpenBelow(w.Held.back().Fd.Get(), name.c_str(), O_RDONLY | O_DIRECTORY, w.Access.Mount);
            if (f >= 0) fd = HostFd(f);
            else r.ReadError = -f;
        }
        if (!w.Held.empty() && --w.Held.back().Remaining == 0) DropHeld(w);
        if (v.MountPoint) return;
        // Reached again from the root, it must still be the directory its
        // parent's reading saw; through the parent it is what it holds.
        if (!throughParent) {
            OpenOutcome opened = OpenDirectory(w.Access, dir, true, fd);
            if (opened == OpenOutcome::Denied) r.ReadError = EACCES;
            if (opened != OpenOutcome::Done) return;
            if (!IsListedDirectory(dir, fd.Get())) return;
        }
        if (!fd) return;
    } else if (OpenOutcome opened = OpenDirectory(w.Access, dir, true, fd); opened != OpenOutcome::Done) {
        if (opened == OpenOutcome::Denied) r.ReadError = EACCES;
        return;
    }
    w.Reader.Read(fd.Get(), w.Access.Mount, r);
    if (r.Subdirs.empty()) return;
    w.Held.push_back(HeldLevel{dir, std::move(fd), r.Subdirs.size()});
    w.HeldOpen++;
    if (w.HeldOpen > HeldLimit) {
        for (HeldLevel& level : w.Held) {
            if (level.Fd) {
                level.Fd = HostFd();
                w.HeldOpen--;
                break;
            }
        }
    }
}

// Gives the subdirectories of a directory just read their nodes and DOS
// names. A subdirectory named before keeps its name; a new one takes the
// name the reading worked out when nobody holds it. Where the directory's
// files were named (a name table) or a new name is taken, the table names
// them as a listing does.
void Bind(TreeWalk& w, uint32_t dir, TreeDir& r) {
    if (r.Subdirs.empty()) return;
    bool table = HasNameTable(dir);
    bool named = true;
    // Read for the first time (every directory of a first scan): no node
    // below it has a name or a DOS name yet, so none is looked up.
    bool first = !HasChildDirs(dir);
    // The reading gave them in the order of its own names: only other
    // names (kept from before, or a table's) can call for another order.
    bool renamed = false;
    for (TreeSubdir& s : r.Subdirs) {
        uint32_t child = first ? AddChildDir(dir, r.HostOf(s)) : ChildDir(dir, r.HostOf(s));
        uint64_t code = first ? 0 : ViewOfDir(child).Code;
        if (table) {
            if (!TableNameOf(dir, r.HostOf(s), code)) named = false;
        } else if (!code) {
            code = s.Code;
            if (!first && ChildByCode(dir, code) != NoDir) named = false;
        }
        renamed = renamed || code != s.Code;
        s.Dir = child;
        s.Code = code;
    }
    if (named) {
        for (const TreeSubdir& s : r.Subdirs) SetListedDir(s.Dir, s.Code, s.Device, s.Ino, s.Stamp, s.MountPoint);
    } else {
        // The table's subdirectories, as a listing names them.
        std::vector<std::pair<uint32_t, uint64_t>> listed;
        NameSubdirectoriesOf(w.Access, dir, listed);
        r.Subdirs.clear();
        r.Hosts.clear();
        for (const auto& [node, code] : listed) {
            TreeSubdir s;
            s.Code = code;
            s.Dir = node;
            r.Subdirs.push_back(s);
        }
        renamed = true;
    }
    if (renamed) SortByDosName(r.Subdirs);
}

}  // namespace

DosTreeWalk::DosTreeWalk(int drive, const TreeWalkSettings& settings) : W(std::make_unique<TreeWalk>()) {
    TreeWalk& w = *W;
    HashRangeSizes sizes;
    if (settings.EntriesPerRange) sizes.EntriesPerRange = settings.EntriesPerRange;
    if (settings.MostRanges) sizes.MostRanges = settings.MostRanges;
    if (settings.Counts) *settings.Counts = TreeWalkCounts{0, settings.FailingWorkerReads};
    if (DriveIsLoaded(drive)) {
        w.Loaded = true;
        w.LoadedRootDir = LoadedRoot(drive);
        w.Active = w.LoadedRootDir != NoDir;
        w.Result = w.Active ? DosOk : DosNotReady;
        return;
    }
    w.Result = OpenDrive(drive, w.Access);
    if (w.Result != DosOk) return;
    w.Active = true;
    int workers = ReadAheadWorkers();
    if (workers > 0) {
        int fd = ::openat(w.Access.Root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ReadAheadSettings ahead{.Workers = workers,
                                .Ranges = sizes,
                                .FailingReads = settings.FailingWorkerReads,
                                .Counts = settings.Counts};
        if (fd >= 0) w.Ahead = std::make_unique<ReadAhead>(HostFd(fd), w.Access.Mount, ahead);
    }
}

DosTreeWalk::~DosTreeWalk() = default;

int DosTreeWalk::Result() const { return W->Result; }

uint32_t DosTreeWalk::Root() const {
    if (W->Loaded) return W->LoadedRootDir;
    return W->Active ? W->Access.RootDir : NoDir;
}

std::string DosTreeWalk::HostPath(uint32_t dir) const {
    if (!W->Active || dir == NoDir) return std::string();
    return W->Loaded ? LoadedHostPath(dir) : HostPathOf(dir);
}

void DosTreeWalk::Read(uint32_t dir, TreeDir& out) {
    EndIfSignalled();
    TreeWalk& w = *W;
    out.Clear();
    if (!w.Active) return;
    if (w.Loaded) {
        ReadLoadedDir(dir, out);
        CountLinkedOnce(w, out);
        return;
    }
    bool got = false;
    if (w.Ahead) {
        got = w.Ahead->Next(out, w.Seen) && IsResultOf(w, w.Seen, dir);
        // Given up, or asked for something else than it read: the walk
        // goes on without it.
        if (!got) w.Ahead.reset();
    }
    // The last directory: the workers and what they held go before the
    // walk makes its report.
    if (got && w.Ahead->Finished()) w.Ahead.reset();
    if (!got) ReadItself(w, dir, out);
    CountLinkedOnce(w, out);
    if (dir == w.Access.RootDir) w.RootDone = true;
    Bind(w, dir, out);
}
