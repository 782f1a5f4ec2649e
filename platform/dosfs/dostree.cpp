// A drive's tree read for the report: the walk asks for its directories one
// at a time and gets each one's bytes, files and named subdirectories,
// from the read-ahead when it runs, else read here.
#include "platform/dosfs/dostree.h"

#include "platform/dosfs/dirnodes.h"
#include "platform/dosfs/dostypes.h"
#include "platform/host/hostfd.h"
#include "platform/dosfs/names83.h"
#include "platform/dosfs/nametables.h"
#include "platform/dosfs/openbeneath.h"
#include "platform/host/hostdir.h"
#include "platform/dosfs/readahead.h"
#include "platform/dosfs/treeread.h"
#include "platform/host/exitchain.h"

#include <algorithm>
#include <fcntl.h>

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

struct TreeWalk {
    bool Active = false;
    bool ReadAhead = false;
    bool RootDone = false;
    DriveAccess Access;
    std::vector<HeldLevel> Held;
    size_t HeldOpen = 0;
    TreeReader Reader;
    TreeResult Result;
    std::vector<uint32_t> Nodes;
};

TreeWalk& Walk() {
    static TreeWalk walk;
    return walk;
}

// Whether a result of the read-ahead is the directory the walk asks for.
bool IsResultOf(const TreeResult& r, uint32_t dir) {
    TreeWalk& w = Walk();
    if (dir == w.Access.RootDir) return !w.RootDone;
    if (!w.RootDone) return false;
    DirNodeView v = ViewOfDir(dir);
    return v.Listed && r.SelfHost == v.Host && r.SelfIno == v.Ino && r.SelfDevice == v.Device;
}

void DropHeld(TreeWalk& w) {
    if (w.Held.back().Fd) w.HeldOpen--;
    w.Held.pop_back();
}

// Reads a directory without the read-ahead: through its parent when the
// walk still holds it, else from the drive's root.
void ReadItself(uint32_t dir, TreeResult& r) {
    TreeWalk& w = Walk();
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
        }
        if (!w.Held.empty() && --w.Held.back().Remaining == 0) DropHeld(w);
        if (v.MountPoint) return;
        // Reached again from the root, it must still be the directory its
        // parent's reading saw; through the parent it is what it holds.
        if (!throughParent) {
            if (OpenDirectory(w.Access, dir, true, fd) != OpenOutcome::Done) return;
            if (!IsListedDirectory(dir, fd.Get())) return;
        }
        if (!fd) return;
    } else if (OpenDirectory(w.Access, dir, true, fd) != OpenOutcome::Done) {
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
void Bind(uint32_t dir, const TreeResult& r, DosTreeDir& out) {
    TreeWalk& w = Walk();
    out.Bytes = r.Bytes;
    out.Files = r.Files;
    out.Names.clear();
    out.Dirs.clear();
    if (r.Subdirs.empty()) return;
    std::vector<uint32_t>& nodes = w.Nodes;
    nodes.clear();
    std::vector<uint64_t> codes;
    codes.reserve(r.Subdirs.size());
    bool table = HasNameTable(dir);
    bool named = true;
    for (const TreeSubdir& s : r.Subdirs) {
        uint32_t child = ChildDir(dir, r.HostOf(s));
        uint64_t code = ViewOfDir(child).Code;
        if (table) {
            if (!TableNameOf(dir, r.HostOf(s), code)) named = false;
        } else if (!code) {
            code = s.Code;
            if (ChildByCode(dir, code) != NoDir) named = false;
        }
        nodes.push_back(child);
        codes.push_back(code);
    }
    std::vector<std::pair<std::string, uint32_t>> sorted;
    if (named) {
        for (size_t i = 0; i < nodes.size(); i++) {
            const TreeSubdir& s = r.Subdirs[i];
            SetListedDir(nodes[i], codes[i], s.Device, s.Ino, s.MountPoint);
            sorted.push_back({UnpackDosName(codes[i]), nodes[i]});
        }
    } else {
        std::vector<std::pair<uint32_t, uint64_t>> listed;
        NameSubdirectoriesOf(w.Access, dir, listed);
        for (const auto& [node, code] : listed) sorted.push_back({UnpackDosName(code), node});
    }
    if (!std::is_sorted(sorted.begin(), sorted.end())) std::sort(sorted.begin(), sorted.end());
    out.Names.reserve(sorted.size());
    out.Dirs.reserve(sorted.size());
    for (auto& [name, node] : sorted) {
        out.Names.push_back(std::move(name));
        out.Dirs.push_back(node);
    }
}

}  // namespace

int DosTreeBegin(int drive, uint32_t& root) {
    DosTreeEnd();
    TreeWalk& w = Walk();
    int rc = OpenDrive(drive, w.Access);
    if (rc != DosOk) return rc;
    root = w.Access.RootDir;
    w.Active = true;
    w.RootDone = false;
    w.Held.clear();
    w.HeldOpen = 0;
    int workers = ReadAheadWorkers();
    if (workers > 0) {
        int fd = ::openat(w.Access.Root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Far enough ahead to keep every worker busy while the walk takes
        // its time over a directory (a disk-buffer line, a large naming).
        w.ReadAhead = fd >= 0 && StartReadAhead(fd, w.Access.Mount, workers, 1024);
    }
    return DosOk;
}

void DosTreeRead(uint32_t dir, DosTreeDir& out) {
    EndIfSignalled();
    TreeWalk& w = Walk();
    out = DosTreeDir{};
    if (!w.Active) return;
    TreeResult& r = w.Result;
    bool got = false;
    if (w.ReadAhead) {
        got = NextReadAhead(r) && IsResultOf(r, dir);
        if (!got) {
            // Given up, or asked for something else than it read: the walk
            // goes on without it.
            StopReadAhead();
            w.ReadAhead = false;
        }
    }
    if (got && ReadAheadFinished()) {
        // The last directory: the workers and what they held go before the
        // walk makes its report.
        StopReadAhead();
        w.ReadAhead = false;
    }
    if (!got) ReadItself(dir, r);
    if (dir == w.Access.RootDir) w.RootDone = true;
    Bind(dir, r, out);
}

void DosTreeEnd() {
    TreeWalk& w = Walk();
    if (w.ReadAhead) StopReadAhead();
    w.ReadAhead = false;
    w.Held.clear();
    w.HeldOpen = 0;
    w.Active = false;
}
