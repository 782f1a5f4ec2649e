// A saved scan as a drive. Loading keeps per directory what the report's
// walk asks for and, of its files, only their sums and where in the file
// they lie (the runs of file entries between its subdirectories): a
// listing reads them back from there. Standard input is spooled to an
// unnamed scratch file as it streams, so it can be read back the same way.
#include "platform/dosfs/loadedscan.h"

#include "platform/dosfs/drivemapstate.h"
#include "platform/dosfs/names83.h"
#include "platform/host/exitchain.h"
#include "platform/host/hostfd.h"
#include "platform/host/savedread.h"
#include "platform/host/scratchfile.h"
#include "platform/host/sizecount.h"
#include "platform/host/sizes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint8_t DirReadError = 1, DirMountPoint = 2, DirHasTime = 4;
// Of its mode only what its attributes show: whether the owner may write.
constexpr uint8_t DirHasMode = 8, DirOwnerWrites = 16;

// 64 bytes: the wide fields first, so that nothing is padded.
struct LoadedDirRecord {
    uint64_t Code = 0;  // its DOS name in its parent; 0: none was left for it
    uint64_t Bytes = 0;
    uint64_t Files = 0;
    // Its first run of file entries ([0, 0) for none); most directories
    // have one, the others' further runs are in ExtraRuns.
    uint64_t RunBegin = 0, RunEnd = 0;
    uint32_t Parent = NoDir;
    uint32_t NameAt = 0;  // in Names, where the next directory's name begins it ends
    // Unix seconds, unsigned 32 bits: 1970 to 2106, beyond which the DOS
    // time it is shown as clamps anyway.
    uint32_t Time = 0;
    // Its subdirectories in the file's order, each leading to the next.
    uint32_t FirstChild = NoDir, NextSibling = NoDir;
    uint8_t Flags = 0;
};
static_assert(sizeof(LoadedDirRecord) == 64);

// File entries that follow each other in a directory, between two of its
// subdirectories.
struct FileRun {
    uint64_t Begin;
    uint64_t End;
};

struct LoadedScan {
    int Drive = 0;
    HostFd Source;  // the file, or the spool of standard input
    // In blocks: a vector's doubling would hold it twice while it moves.
    std::deque<LoadedDirRecord> Dirs;
    std::string Names;
    struct ExtraRun {
        uint32_t Dir;
        FileRun Run;
    };
    std::vector<ExtraRun> ExtraRuns;  // by directory, each one's in the file's order
    // The files of several names, directory by directory (only where disk
    // usage is counted): few directories have any.
    std::vector<LinkedFile> Links;
    struct LinkRange {
        uint32_t Dir, At, Count;
    };
    std::vector<LinkRange> LinkRanges;  // by directory
};

LoadedScan& Loaded() {
    static LoadedScan scan;
    return scan;
}

// A directory open while its entries are read: its entries' names (for
// the duplicates and the 8.3 names) and its runs so far.
struct LoadLevel {
    uint32_t Dir = NoDir;
    uint64_t Device = 0;
    std::string Hosts;
    // Its names lie one after the other in Hosts: each ends where the
    // next begins.
    struct Name {
        uint32_t At;
        uint32_t Child;  // NoDir for a file
        uint64_t Offset;
    };
    std::vector<Name> Entries;
    std::vector<uint32_t> ChildDirs;
    std::vector<FileRun> Runs;
    std::vector<LinkedFile> Links;
    bool InRun = false;
    size_t Counted = 0;  // of the bytes it holds, those counted in the load's total
};

template <typename T>
size_t HeldBytes(const std::vector<T>& v) {
    return v.capacity() * sizeof(T);
}

// Counts what a level holds now in the load's total of open levels.
void Account(LoadLevel& level, size_t& total) {
    size_t now = level.Hosts.capacity() + HeldBytes(level.Entries) + HeldBytes(level.ChildDirs) + HeldBytes(level.Runs) +
                 HeldBytes(level.Links);
    total = total - level.Counted + now;
    level.Counted = now;
}

size_t ScanBytes(const LoadedScan& s) {
    return s.Dirs.size() * sizeof(LoadedDirRecord) + s.Names.capacity() + HeldBytes(s.ExtraRuns) + HeldBytes(s.Links) +
           HeldBytes(s.LinkRanges);
}

const char* BadName(std::string_view name) {
    if (name.empty()) return "an empty name";
    if (name == "." || name == "..") return "a name that is \".\" or \"..\"";
    if (name.find('/') != std::string_view::npos) return "a name holding \"/\"";
    if (name.find('\0') != std::string_view::npos) return "a name holding NUL";
    return nullptr;
}

uint64_t CountedOf(const SavedEntry& e) {
    if (CountsAllocated()) return e.HasDsize ? e.Dsize : 0;
    return e.HasAsize ? e.Asize : 0;
}

bool IsDirectoryObject(const SavedEntry& e) { return e.OtherFs || (e.HasMode && S_ISDIR(e.Mode)); }

uint32_t NewDir(LoadedScan& s, uint32_t parent, const SavedEntry& e) {
    LoadedDirRecord d;
    d.Parent = parent;
    d.NameAt = uint32_t(s.Names.size());
    s.Names += e.Name;
    if (e.ReadError) d.Flags |= DirReadError;
    if (e.OtherFs) d.Flags |= DirMountPoint;
    if (e.HasMode) d.Flags |= DirHasMode | ((e.Mode & S_IWUSR) ? DirOwnerWrites : 0);
    if (e.HasMtime) {
        d.Flags |= DirHasTime;
        d.Time = uint32_t(std::clamp<int64_t>(e.Mtime, 0, UINT32_MAX));
    }
    // du counts a directory's own blocks as its own; a mount point is not
    // entered, so nothing of it counts.
    if (CountsAllocated() && !e.OtherFs) d.Bytes = e.HasDsize ? e.Dsize : 0;
    s.Dirs.push_back(d);
    return uint32_t(s.Dirs.size() - 1);
}

void AddEntryName(LoadLevel& level, const SavedEntry& e, uint32_t child) {
    level.Entries.push_back(LoadLevel::Name{uint32_t(level.Hosts.size()), child, e.Start});
    level.Hosts += e.Name;
}

// The directory's entries all read: its duplicates refused, its
// subdirectories named, its children, runs and links handed to the scan.
bool CloseLevel(LoadedScan& s, LoadLevel& level, uint64_t& dupAt) {
    const size_t n = level.Entries.size();
    auto host = [&level, n](size_t i) {
        size_t end = i + 1 < n ? level.Entries[i + 1].At : level.Hosts.size();
        return std::string_view(level.Hosts).substr(level.Entries[i].At, end - level.Entries[i].At);
    };
    {
        std::vector<uint32_t> order(n);
        for (size_t i = 0; i < n; i++) order[i] = uint32_t(i);
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return host(a) < host(b); });
        for (size_t k = 1; k < n; k++) {
            if (host(order[k]) == host(order[k - 1])) {
                dupAt = std::max(level.Entries[order[k]].Offset, level.Entries[order[k - 1]].Offset);
                return false;
            }
        }
    }
    if (!level.ChildDirs.empty()) {
        std::vector<std::string_view> hosts(n);
        std::vector<uint8_t> isDir(n);
        for (size_t i = 0; i < n; i++) {
            hosts[i] = host(i);
            isDir[i] = level.Entries[i].Child != NoDir;
        }
        std::vector<uint64_t> codes;
        NameSubdirectories(hosts, isDir, codes);
        for (size_t i = 0; i < n; i++) {
            if (isDir[i]) s.Dirs[level.Entries[i].Child].Code = codes[i];
        }
    }
    LoadedDirRecord& d = s.Dirs[level.Dir];
    if (!level.ChildDirs.empty()) d.FirstChild = level.ChildDirs[0];
    for (size_t k = 1; k < level.ChildDirs.size(); k++) s.Dirs[level.ChildDirs[k - 1]].NextSibling = level.ChildDirs[k];
    if (!level.Runs.empty()) {
        d.RunBegin = level.Runs[0].Begin;
        d.RunEnd = level.Runs[0].End;
    }
    for (size_t k = 1; k < level.Runs.size(); k++) s.ExtraRuns.push_back(LoadedScan::ExtraRun{level.Dir, level.Runs[k]});
    if (!level.Links.empty()) {
        s.LinkRanges.push_back(LoadedScan::LinkRange{level.Dir, uint32_t(s.Links.size()), uint32_t(level.Links.size())});
        s.Links.insert(s.Links.end(), level.Links.begin(), level.Links.end());
    }
    return true;
}

std::string WithOffset(const std::string& file, uint64_t at, const std::string& cause) {
    return file + ": byte " + std::to_string(at) + ": " + cause;
}

}  // namespace

LoadOutcome LoadSavedScan(const std::string& hostFile, size_t memoryLimit, int& drive, std::string& error) {
    drive = 0;
    const std::string shown = hostFile == "-" ? std::string("standard input") : hostFile;
    HostFd file;
    int fd = 0;
    if (hostFile != "-") {
        file = HostFd(::open(hostFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!file) {
            error = shown + ": " + std::strerror(errno);
            return LoadOutcome::Refused;
        }
        fd = file.Get();
    }
    // What cannot be read again at its offsets (a pipe, a terminal) is
    // spooled as it streams.
    struct stat st;
    HostFd spool;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        spool = HostFd(MakeScratchFile("dorva-loaded-scan"));
        if (!spool) {
            error = shown + ": no scratch file for it: " + std::strerror(errno);
            return LoadOutcome::Refused;
        }
    }

    LoadedScan& s = Loaded();
    s = LoadedScan{};
    SavedReader reader;
    BeginSavedFile(reader, fd, spool ? spool.Get() : -1);
    std::vector<LoadLevel> levels;
    size_t open = 0;
    size_t levelBytes = 0;
    auto fail = [&](uint64_t at, const std::string& cause) {
        error = WithOffset(shown, at, cause);
        s = LoadedScan{};
        return LoadOutcome::Refused;
    };
    for (;;) {
        SavedEvent ev = NextSavedEvent(reader);
        if (ev == SavedEvent::Error) return fail(reader.ErrorAt, reader.Error);
        if (ev == SavedEvent::End) break;
        const SavedEntry& e = reader.Entry;
        if (ev == SavedEvent::EndDir) {
            uint64_t dupAt = 0;
            LoadLevel& level = levels[open - 1];
            if (!CloseLevel(s, level, dupAt)) return fail(dupAt, "a name the directory holds twice");
            levelBytes -= level.Counted;
            level.Counted = 0;
            // Its buffers are kept for the next directory at this depth,
            // unless they grew large.
            if (level.Hosts.capacity() > 65536) level = LoadLevel{};
            open--;
            if (ScanBytes(s) + levelBytes > memoryLimit) {
                s = LoadedScan{};
                return LoadOutcome::OutOfMemory;
            }
            continue;
        }
        if (open > 0) {
            if (const char* bad = BadName(e.Name)) return fail(e.Start, bad);
        } else if (e.Name.empty() || e.Name.find('\0') != std::string::npos) {
            return fail(e.Start, "the root's name is empty or holds NUL");
        }
        if (ev == SavedEvent::File && !IsDirectoryObject(e)) {
            LoadLevel& level = levels[open - 1];
            LoadedDirRecord& d = s.Dirs[level.Dir];
            uint64_t bytes = CountedOf(e);
            d.Files++;
            d.Bytes = AddSizes(d.Bytes, bytes);
            if (CountsAllocated() && e.HasIno && (e.Hlnkc || (e.HasNlink && e.Nlink > 1))) {
                level.Links.push_back(LinkedFile{e.Ino, e.HasDev ? e.Dev : level.Device, bytes});
            }
            if (level.InRun) {
                level.Runs.back().End = e.End;
            } else {
                level.Runs.push_back(FileRun{e.Start, e.End});
                level.InRun = true;
            }
            AddEntryName(level, e, NoDir);
            Account(level, levelBytes);
            continue;
        }
        // A directory: opened (an array), or one that is an object alone (a
        // mount point not entered, or one with a directory's mode).
        uint32_t parent = open > 0 ? levels[open - 1].Dir : NoDir;
        uint32_t dir = NewDir(s, parent, e);
        if (open > 0) {
            LoadLevel& up = levels[open - 1];
            up.InRun = false;
            up.ChildDirs.push_back(dir);
            AddEntryName(up, e, dir);
            Account(up, levelBytes);
        }
        // An entered mount point's contents would be another file system's:
        // it reads as empty, as a scan leaves it.
        if (ev == SavedEvent::File) continue;
        if (levels.size() == open) levels.emplace_back();
        LoadLevel& level = levels[open++];
        level.Dir = dir;
        level.Device = e.HasDev ? e.Dev : (open > 1 ? levels[open - 2].Device : 0);
        level.Hosts.clear();
        level.Entries.clear();
        level.ChildDirs.clear();
        level.Runs.clear();
        level.Links.clear();
        level.InRun = false;
        Account(level, levelBytes);
        if ((s.Dirs.size() & 4095) == 0) {
            EndIfSignalled();
            if (ScanBytes(s) + levelBytes > memoryLimit) {
                s = LoadedScan{};
                return LoadOutcome::OutOfMemory;
            }
        }
    }
    if (s.Dirs.empty()) return fail(SavedOffset(reader), "no tree in the file");
    // A mount point keeps nothing of what the file says was in it; every
    // unreadable directory says so.
    for (LoadedDirRecord& d : s.Dirs) {
        // One that could not be opened at all was never asked for its own
        // blocks either, as a scan leaves it.
        if ((d.Flags & DirReadError) && d.Files == 0 && d.FirstChild == NoDir) d.Bytes = 0;
        if (d.Flags & DirMountPoint) {
            d.Files = 0;
            d.Bytes = 0;
            d.FirstChild = NoDir;
            d.RunBegin = d.RunEnd = 0;
        }
    }
    s.Dirs.shrink_to_fit();
    s.Names.shrink_to_fit();
    // Directories close deepest first: by directory for the lookup, each
    // one's runs kept in their order.
    std::stable_sort(s.ExtraRuns.begin(), s.ExtraRuns.end(),
                     [](const LoadedScan::ExtraRun& a, const LoadedScan::ExtraRun& b) { return a.Dir < b.Dir; });
    s.ExtraRuns.shrink_to_fit();
    s.Links.shrink_to_fit();
    // Directories close deepest first: by directory for the lookup.
    std::sort(s.LinkRanges.begin(), s.LinkRanges.end(),
              [](const LoadedScan::LinkRange& a, const LoadedScan::LinkRange& b) { return a.Dir < b.Dir; });
    s.LinkRanges.shrink_to_fit();
    if (ScanBytes(s) > memoryLimit) {
        s = LoadedScan{};
        return LoadOutcome::OutOfMemory;
    }
    // What the open levels held (a large directory's names) goes back to
    // the host before the report is made.
    levels = std::vector<LoadLevel>();
    ::malloc_trim(0);
    s.Source = spool ? std::move(spool) : std::move(file);
    if (!s.Source) {
        // Standard input that is a file: held as a descriptor of its own.
        s.Source = HostFd(::fcntl(0, F_DUPFD_CLOEXEC, 3));
    }

    DriveMapState& map = DriveMapInPlace();
    for (int d = 4; d <= 26; d++) {
        if (map.Map[d].Exists) continue;
        map.Map[d] = DriveMapEntry{};
        map.Map[d].Exists = true;
        map.Map[d].SavedScan = hostFile;
        s.Drive = d;
        drive = d;
        return LoadOutcome::Done;
    }
    error = shown + ": no drive letter is free for it (D: to Z: are all in use)";
    s = LoadedScan{};
    return LoadOutcome::Refused;
}

size_t LoadedScanBytes() { return ScanBytes(Loaded()); }

uint32_t LoadedRoot(int drive) {
    const LoadedScan& s = Loaded();
    return s.Drive == drive && drive != 0 && !s.Dirs.empty() ? 0 : NoDir;
}

uint32_t LoadedDirCount() { return uint32_t(Loaded().Dirs.size()); }

std::string_view LoadedDirName(uint32_t dir) {
    const LoadedScan& s = Loaded();
    if (dir >= s.Dirs.size()) return {};
    size_t end = dir + 1 < s.Dirs.size() ? s.Dirs[dir + 1].NameAt : s.Names.size();
    return std::string_view(s.Names).substr(s.Dirs[dir].NameAt, end - s.Dirs[dir].NameAt);
}

uint32_t LoadedParent(uint32_t dir) {
    const LoadedScan& s = Loaded();
    return dir < s.Dirs.size() ? s.Dirs[dir].Parent : NoDir;
}

std::string LoadedHostPath(uint32_t dir) {
    const LoadedScan& s = Loaded();
    if (dir >= s.Dirs.size()) return {};
    std::vector<uint32_t> chain;
    for (uint32_t d = dir; d != NoDir; d = s.Dirs[d].Parent) chain.push_back(d);
    std::string path;
    for (size_t i = chain.size(); i-- > 0;) {
        std::string_view name = LoadedDirName(chain[i]);
        if (i + 1 != chain.size() && (path.empty() || path.back() != '/')) path += '/';
        path += name;
    }
    return path;
}

void ReadLoadedDir(uint32_t dir, TreeDir& out) {
    out.Clear();
    const LoadedScan& s = Loaded();
    if (dir >= s.Dirs.size()) return;
    const LoadedDirRecord& d = s.Dirs[dir];
    out.Bytes = d.Bytes;
    out.Files = d.Files;
    if (d.Flags & DirReadError) {
        // The file says only that it could not be read: not read at all
        // when it holds nothing, else read in part.
        bool empty = d.Files == 0 && d.FirstChild == NoDir;
        out.ReadError = empty ? EACCES : EIO;
        out.ReadInPart = !empty;
    }
    if (CountsAllocated() && !(d.Flags & DirMountPoint)) {
        auto r = std::lower_bound(s.LinkRanges.begin(), s.LinkRanges.end(), dir,
                                  [](const LoadedScan::LinkRange& a, uint32_t d) { return a.Dir < d; });
        if (r != s.LinkRanges.end() && r->Dir == dir) out.Linked.assign(s.Links.begin() + r->At, s.Links.begin() + r->At + r->Count);
    }
    for (uint32_t child = d.FirstChild; child != NoDir; child = s.Dirs[child].NextSibling) {
        const LoadedDirRecord& c = s.Dirs[child];
        if (!c.Code) continue;
        TreeSubdir sub;
        sub.Code = c.Code;
        sub.Dir = child;
        sub.HostAt = uint32_t(out.Hosts.size());
        sub.HostLength = uint16_t(std::min<size_t>(LoadedDirName(child).size(), UINT16_MAX));
        sub.MountPoint = (c.Flags & DirMountPoint) != 0;
        out.Hosts += LoadedDirName(child).substr(0, sub.HostLength);
        out.Subdirs.push_back(sub);
    }
    SortByDosName(out.Subdirs);
}

uint32_t LoadedChildByCode(uint32_t dir, uint64_t code) {
    const LoadedScan& s = Loaded();
    if (dir >= s.Dirs.size() || !code) return NoDir;
    const LoadedDirRecord& d = s.Dirs[dir];
    for (uint32_t child = d.FirstChild; child != NoDir; child = s.Dirs[child].NextSibling) {
        if (s.Dirs[child].Code == code) return child;
    }
    return NoDir;
}

uint32_t LoadedDirOfNames(int drive, const std::vector<std::string>& names, size_t count) {
    uint32_t dir = LoadedRoot(drive);
    for (size_t i = 0; i < count && i < names.size() && dir != NoDir; i++) {
        uint64_t code;
        if (!PackDosName(names[i], code)) return NoDir;
        dir = LoadedChildByCode(dir, code);
    }
    return dir;
}

bool LoadedDirTime(uint32_t dir, int64_t& time) {
    const LoadedScan& s = Loaded();
    if (dir >= s.Dirs.size() || !(s.Dirs[dir].Flags & DirHasTime)) return false;
    time = s.Dirs[dir].Time;
    return true;
}

bool ListLoadedDir(uint32_t dir, std::vector<LoadedEntry>& entries) {
    entries.clear();
    const LoadedScan& s = Loaded();
    if (dir >= s.Dirs.size()) return false;
    const LoadedDirRecord& d = s.Dirs[dir];
    // The files from their runs, then the subdirectories: the order of the
    // file within each, which a listing shows as the host order.
    std::vector<FileRun> runs;
    if (d.RunEnd > d.RunBegin) runs.push_back(FileRun{d.RunBegin, d.RunEnd});
    auto extra = std::lower_bound(s.ExtraRuns.begin(), s.ExtraRuns.end(), dir,
                                  [](const LoadedScan::ExtraRun& a, uint32_t d) { return a.Dir < d; });
    for (; extra != s.ExtraRuns.end() && extra->Dir == dir; ++extra) runs.push_back(extra->Run);
    for (const FileRun& run : runs) {
        SavedReader reader;
        BeginSavedRun(reader, s.Source.Get(), run.Begin, run.End);
        for (;;) {
            SavedEvent ev = NextSavedEvent(reader);
            if (ev == SavedEvent::Error) return false;
            if (ev != SavedEvent::File) break;
            const SavedEntry& e = reader.Entry;
            if (IsDirectoryObject(e)) continue;
            LoadedEntry le;
            le.Host = e.Name;
            le.HasSize = CountsAllocated() ? e.HasDsize : (e.HasAsize || e.NotReg);
            le.Size = CountedOf(e);
            le.HasMode = e.HasMode;
            le.Mode = e.Mode;
            le.HasTime = e.HasMtime;
            le.Time = e.Mtime;
            entries.push_back(std::move(le));
        }
    }
    for (uint32_t child = d.FirstChild; child != NoDir; child = s.Dirs[child].NextSibling) {
        LoadedEntry le;
        le.Host = std::string(LoadedDirName(child));
        le.IsDir = true;
        le.Code = s.Dirs[child].Code;
        le.HasMode = (s.Dirs[child].Flags & DirHasMode) != 0;
        le.Mode = S_IFDIR | ((s.Dirs[child].Flags & DirOwnerWrites) ? 0755 : 0555);
        le.HasTime = (s.Dirs[child].Flags & DirHasTime) != 0;
        le.Time = s.Dirs[child].Time;
        entries.push_back(std::move(le));
    }
    // The files' DOS names, as naming the whole directory at once gives
    // them; the subdirectories keep the names the report gave them.
    std::vector<uint32_t> order(entries.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = uint32_t(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return entries[a].Host < entries[b].Host; });
    std::vector<std::string_view> hosts;
    hosts.reserve(order.size());
    for (uint32_t i : order) hosts.push_back(entries[i].Host);
    NameTable table;
    std::vector<uint64_t> codes;
    table.NameNew(hosts, codes);
    for (size_t k = 0; k < order.size(); k++) {
        if (!entries[order[k]].IsDir) entries[order[k]].Code = codes[k];
    }
    return true;
}
