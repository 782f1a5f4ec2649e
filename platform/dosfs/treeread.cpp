// Reading one directory for the report's tree.
//
// The entries' sizes are added a getdents call at a time; their names are
// kept only once a subdirectory has turned up (a directory of files alone
// needs none). The first call's are kept in any case; when the first
// subdirectory comes after it, the directory is read again from its start
// with every name kept. A first call that filled its buffer tells a large
// directory, whose reading and statx calls are shared with helper threads
// where there are any: in ranges of its positions where they are hashes,
// else this thread reads on while the helpers make the statx calls.
#include "platform/dosfs/treeread.h"

#include "platform/dosfs/names83.h"

#include "platform/host/sizes.h"

#include <cerrno>
#include <sys/stat.h>
#include <dirent.h>
#include <memory>
#include <thread>

namespace {

constexpr size_t FirstReadFull = 8 * 1024;
constexpr size_t ChunkBytes = 16 * 1024;

bool HasDirectoryRecord(const char* records, size_t bytes) {
    bool found = false;
    EachDirRecord(records, 0, bytes, [&](size_t, const char*, uint8_t type) {
        found = found || type == DT_DIR || type == DT_UNKNOWN;
    });
    return found;
}

// The jobs a reader handed out, each waited for before it goes (a failure
// while they are out, too): they read the reader's descriptor and records.
template <typename Job>
class PostedJobs {
public:
    explicit PostedJobs(StatHelpers& helpers) : Helpers(helpers) {}
    ~PostedJobs() { WaitFor(Posted); }
    PostedJobs(const PostedJobs&) = delete;
    PostedJobs& operator=(const PostedJobs&) = delete;

    void Post(std::unique_ptr<Job> job) {
        Jobs.push_back(std::move(job));
        Helpers.Post(*Jobs.back());
        // Only what reached the helpers is waited for, should memory run
        // out on the way.
        Posted = Jobs.size();
    }
    // Waits for the oldest while more than the helpers' most are out.
    void KeepFewOut() {
        if (Posted - Waited > StatHelpers::MostPosted) WaitFor(Waited + 1);
    }
    // Waits for them all, running posted jobs here meanwhile. A job that
    // ran out of memory makes the failure this thread's.
    const std::vector<std::unique_ptr<Job>>& All() {
        WaitFor(Posted);
        for (const auto& job : Jobs) {
            if (job->OutOfMemory()) MemoryRanOutInAJob();
        }
        return Jobs;
    }

private:
    void WaitFor(size_t end) {
        for (; Waited < end; Waited++) {
            while (!Jobs[Waited]->Done()) {
                if (!Helpers.RunOne()) std::this_thread::yield();
            }
        }
    }
    StatHelpers& Helpers;
    std::vector<std::unique_ptr<Job>> Jobs;
    size_t Posted = 0;  // the jobs handed to the helpers
    size_t Waited = 0;  // the jobs before it are done
};

}  // namespace

TreeReader::TreeReader(StatHelpers* helpers, HashRangeSizes sizes) : Helpers(helpers), Sizes(sizes) {}

// The statx calls of one call's records, here. Names not kept, the first
// directory met ends it, uncounted: the directory is to be read again.
// Gives whether a directory was met.
bool TreeReader::StatHere(int fd, const HostMount& mount, const DirCall& call, bool keepNames) {
    bool sawDir = false;
    Records.Each(call.From, [&](size_t nameAt, const char* name, uint8_t type) {
        if (sawDir && !keepNames) return;
        HostEntry e;
        if (!HostDirReader::StatEntry(fd, name, type, mount, HostDirReader::SizesOnly, e)) return;  // gone meanwhile
        sawDir = sawDir || e.IsDir;
        if (e.IsDir && !keepNames) return;
        Tally.Add(e, nameAt, keepNames);
    });
    return sawDir;
}

// One reading of the directory from where it stands, every name kept or,
// until a subdirectory turns up, only the sums.
TreeReader::Pass TreeReader::ReadPass(int fd, const HostMount& mount) {
    Tally.Clear();
    Error = 0;
    DirCall first = Records.ReadNext(fd, mount);
    if (first.Bytes() == 0) {
        Error = first.Error;
        return first.Error ? Pass::Unreadable : Pass::Done;
    }
    // The first call's names are kept in any case: a subdirectory among
    // them needs them all.
    if (StatHere(fd, mount, first, true)) NamesKept = true;
    if (!NamesKept) Tally.Entries.clear();
    if (Helpers && first.Bytes() > FirstReadFull && !first.Last) return ReadRestByHelpers(fd, mount);
    for (;;) {
        if (!NamesKept) Records.Forget();
        DirCall call = Records.ReadNext(fd, mount);
        if (call.Bytes() == 0) {
            Error = call.Error;  // what was read stands; a failure is no end
            return Pass::Done;
        }
        if (StatHere(fd, mount, call, NamesKept) && !NamesKept) return Pass::SubdirLate;
    }
}

// The rest of a large directory after its first call, shared with the
// helpers.
TreeReader::Pass TreeReader::ReadRestByHelpers(int fd, const HostMount& mount) {
    switch (ReadRangesByHelpers(fd, mount)) {
    case Ranged::Done:
        return Pass::Done;
    case Ranged::SawDir:
        return Pass::SubdirLate;
    case Ranged::NotApart:
        break;
    }
    if (NamesKept) {
        StatKeptByHelpers(fd, mount);
        return Pass::Done;
    }
    return StatRestByHelpers(fd, mount) ? Pass::Done : Pass::SubdirLate;
}

// The rest of a large directory whose positions are hashes, after its
// first call's records, read in ranges by helpers and joined in order. With
// names not kept, a directory among them ends it (SawDir); a range that
// cannot be read apart leaves the rest to one reader (NotApart), with
// nothing of the ranges counted.
TreeReader::Ranged TreeReader::ReadRangesByHelpers(int fd, const HostMount& mount) {
    HashRangePlan plan;
    if (!PlanHashRanges(fd, mount, Records.Data(), Records.Held(), Sizes, plan)) return Ranged::NotApart;
    PostedJobs<HashRangeJob> posted(*Helpers);
    for (size_t k = 0; k < plan.Ranges; k++) {
        uint64_t start, end;
        HashRangeBounds(plan, k, start, end);
        posted.Post(std::make_unique<HashRangeJob>(fd, mount, start, end, NamesKept));
    }
    const auto& ranges = posted.All();
    bool sawDir = false;
    int error = 0;
    for (const auto& range : ranges) {
        if (range->Broken) return Ranged::NotApart;
        sawDir = sawDir || range->Tally.SawDir;
        if (!error) error = range->Error;
    }
    if (sawDir && !NamesKept) return Ranged::SawDir;
    std::vector<const HashRangeTake*> took;
    for (const auto& range : ranges) took.push_back(&range->Took);
    std::vector<bool> past = HashRangesReadPastTheirEnd(took, NamesKept);
    if (NamesKept) {
        size_t bytes = 0;
        for (size_t k = 0; k < ranges.size(); k++) bytes += past[k] ? 0 : ranges[k]->Took.RecordBytes;
        Records.Reserve(bytes);
    }
    for (size_t k = 0; k < ranges.size(); k++) {
        HashRangeJob& range = *ranges[k];
        if (past[k]) continue;
        // A range's names are in records of its own, which join the reader's.
        size_t at = NamesKept ? Records.Append(range.Took.Records.get(), range.Took.RecordBytes) : 0;
        Tally.Join(range.Tally, at);
        // Each range's memory goes as it joins.
        range.Took.Records.reset();
        range.Tally = StatTally();
    }
    Ranges += plan.Ranges;
    // A range that failed midway gave what it read before: the directory
    // was read in part.
    Error = error;
    return Ranged::Done;
}

// The rest of a large directory whose first getdents call found files
// only: this thread goes on with getdents, helpers make the statx calls. A
// directory record on the way, or a directory a helper finds, ends it
// (false): the directory is then read again, names kept.
bool TreeReader::StatRestByHelpers(int fd, const HostMount& mount) {
    PostedJobs<FileRunJob> posted(*Helpers);
    bool sawDir = false;
    for (;;) {
        std::unique_ptr<char[]> records(new char[ChunkBytes]);
        DirCall call = ReadDirCall(fd, mount, records.get(), ChunkBytes);
        if (call.Bytes() == 0) {
            Error = call.Error;  // what was read stands; a failure is no end
            break;
        }
        if (HasDirectoryRecord(records.get(), call.To)) {
            sawDir = true;
            break;
        }
        posted.Post(std::make_unique<FileRunJob>(fd, mount, std::move(records), call.To));
        if (call.Last) break;
        posted.KeepFewOut();
    }
    for (const auto& run : posted.All()) {
        sawDir = sawDir || run->Tally.SawDir;
        Tally.Join(run->Tally, 0);
    }
    return !sawDir;
}

// The rest of a large directory with subdirectories, its records after the
// first call's read in full (every name is kept in any case): helpers make
// the statx calls of runs of them, and their entries follow in host order.
void TreeReader::StatKeptByHelpers(int fd, const HostMount& mount) {
    size_t from = Records.Held();
    DirCall call;
    while ((call = Records.ReadNext(fd, mount)).Bytes() > 0) {
    }
    Error = call.Error;
    PostedJobs<NamedRunJob> posted(*Helpers);
    const char* records = Records.Data();
    size_t used = Records.Held();
    while (from < used) {
        // A run ends on a record's boundary.
        size_t to = from;
        while (to < used && to - from < ChunkBytes) {
            to += DirRecordLength(records + to);
        }
        posted.Post(std::make_unique<NamedRunJob>(fd, mount, records, from, to));
        from = to;
    }
    for (const auto& run : posted.All()) Tally.Join(run->Tally, 0);
}

// The subdirectories' DOS names, as naming every entry at once gives them,
// and their details from the reading.
void TreeReader::NameSubdirs(TreeDir& out) {
    const std::vector<TreeEntry>& entries = Tally.Entries;
    size_t n = entries.size();
    Hosts.resize(n);
    IsDir.resize(n);
    for (size_t i = 0; i < n; i++) {
        Hosts[i] = Records.NameAt(entries[i].NameAt, entries[i].NameLength);
        IsDir[i] = entries[i].IsDir;
    }
    NameSubdirectories(Hosts, IsDir, Codes);
    out.Subdirs.reserve(Tally.Dirs.size());
    for (size_t i = 0; i < n; i++) {
        if (!IsDir[i] || !Codes[i]) continue;
        const HostEntry& e = Tally.Dirs[entries[i].Dir];
        TreeSubdir s;
        s.Code = Codes[i];
        s.Ino = e.Ino;
        s.Device = e.Device;
        s.Stamp = e.Stamp;
        s.HostAt = uint32_t(out.Hosts.size());
        s.HostLength = uint16_t(Hosts[i].size());
        s.MountPoint = e.MountPoint;
        out.Hosts += Hosts[i];
        out.Subdirs.push_back(s);
    }
    SortByDosName(out.Subdirs);
}

void TreeReader::Read(int fd, const HostMount& mount, TreeDir& out) {
    out.Clear();
    NamesKept = false;
    Records.Begin();
    Pass pass = ReadPass(fd, mount);
    if (pass == Pass::SubdirLate) {
        NamesKept = true;
        if (Records.Rewind(fd)) {
            pass = ReadPass(fd, mount);
        } else {
            // Not to be read again: its files up to the first subdirectory
            // are all it gives.
            Error = errno;
            Tally.Dirs.clear();
        }
    }
    out.ReadError = Error;
    if (pass == Pass::Unreadable) return;
    out.ReadInPart = Error != 0;
    out.Bytes = Tally.Bytes;
    out.Files = Tally.Files;
    if (CountsAllocated()) {
        // du counts a directory's own blocks as its own.
        struct stat st;
        if (::fstat(fd, &st) == 0) out.Bytes = AddSizes(out.Bytes, uint64_t(st.st_blocks) * 512);
        out.Linked = Tally.Linked;
    }
    if (Tally.Dirs.empty()) return;
    NameSubdirs(out);
    // A very large directory leaves no large buffers behind: each worker
    // has its own, and most directories are small.
    if (Tally.Entries.capacity() > 1024) {
        Tally = StatTally();
        Hosts = {};
        IsDir = {};
        Codes = {};
        Records.Trim();
    }
}
