// Reading one directory for the report's tree.
#include "platform/dosfs/treeread.h"

#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/names83.h"
#include "platform/host/hashranges.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

void TreeResult::Clear() {
    Readable = false;
    Bytes = 0;
    Files = 0;
    Subdirs.clear();
    Hosts.clear();
    SelfHost.clear();
    SelfIno = 0;
    SelfDevice = 0;
}

namespace {

// A DOS name as 12 bytes padded with zeros: compared byte by byte it sorts
// as the names do by character code, a prefix first.
std::array<char, 12> KeyOf(uint64_t code) {
    std::array<char, 12> k{};
    std::string name = UnpackDosName(code);
    std::memcpy(k.data(), name.data(), std::min(name.size(), k.size()));
    return k;
}

}  // namespace

namespace {

constexpr size_t FirstReadFull = 8 * 1024;
constexpr size_t ChunkBytes = 16 * 1024;

bool HasDirectoryRecord(const StatChunk& c) {
    bool found = false;
    EachDirRecord(c.Records.get(), 0, c.RecordBytes, [&](size_t, const char*, uint8_t type) {
        found = found || type == DT_DIR || type == DT_UNKNOWN;
    });
    return found;
}

// The chunks handed out, each waited for before it goes (a failure while
// they are out, too).
struct PostedChunks {
    const StatHelpers& Helpers;
    std::vector<std::unique_ptr<StatChunk>> Chunks;
    size_t Waited = 0;  // the chunks before it are done
    void WaitFor(size_t end) {
        for (; Waited < end; Waited++) {
            while (!Chunks[Waited]->Done.load(std::memory_order_acquire)) {
                if (!Helpers.RunOne()) std::this_thread::yield();
            }
        }
    }
    ~PostedChunks() { WaitFor(Chunks.size()); }
};

}  // namespace

// A chunk's sums, and its entries after those before (names kept), their
// names at `nameAt` more in the reader's records.
void TreeReader::AddChunk(const StatChunk& c, uint32_t nameAt, TreeResult& out) {
    out.Files += c.Files;
    out.Bytes = AddSizes(out.Bytes, c.Bytes);
    uint32_t dirAt = uint32_t(Dirs.size());
    for (TreeEntry e : c.Entries) {
        e.NameAt += nameAt;
        if (e.IsDir) e.Dir += dirAt;
        Entries.push_back(e);
    }
    Dirs.insert(Dirs.end(), c.Dirs.begin(), c.Dirs.end());
}

// The rest of a large directory whose first getdents call found files
// only: this thread goes on with getdents, helpers make the statx calls. A
// directory record on the way, or a directory a helper finds, ends it
// (false): the directory is then read again, names kept.
bool TreeReader::StatRestByHelpers(int fd, const HostMount& mount, TreeResult& out) {
    PostedChunks posted{*Helpers, {}, 0};
    bool sawDir = false;
    for (;;) {
        auto c = std::make_unique<StatChunk>();
        c->Records.reset(new char[ChunkBytes]);
        long n;
        do {
            n = ::syscall(SYS_getdents64, fd, c->Records.get(), ChunkBytes);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) break;  // what was read stands, as when reading alone
        c->RecordBytes = size_t(n);
        c->Fd = fd;
        c->Mount = mount;
        if (HasDirectoryRecord(*c)) {
            sawDir = true;
            break;
        }
        posted.Chunks.push_back(std::move(c));
        Helpers->Post(posted.Chunks.back().get());
        if (mount.WholeReads && ChunkBytes - size_t(n) >= MostRecordBytes) break;  // that was the last
        if (posted.Chunks.size() - posted.Waited > Helpers->MostPosted) posted.WaitFor(posted.Waited + 1);
    }
    posted.WaitFor(posted.Chunks.size());
    for (const auto& c : posted.Chunks) {
        sawDir = sawDir || c->SawDir;
        AddChunk(*c, 0, out);
    }
    return !sawDir;
}

// The rest of a large directory with subdirectories, its records after
// `from` read in full (every name is kept in any case): helpers make the
// statx calls of runs of them, and their entries follow in host order.
void TreeReader::StatKeptByHelpers(int fd, const HostMount& mount, size_t from, TreeResult& out) {
    size_t more;
    bool failed;
    while (Dir.ReadMore(fd, mount, true, more, failed)) {
    }
    PostedChunks posted{*Helpers, {}, 0};
    const char* records = Dir.Records();
    size_t used = Dir.RecordsUsed();
    while (from < used) {
        // A run ends on a record's boundary.
        size_t to = from;
        while (to < used && to - from < ChunkBytes) {
            to += DirRecordLength(records + to);
        }
        auto c = std::make_unique<StatChunk>();
        c->Fd = fd;
        c->Mount = mount;
        c->Shared = records;
        c->From = from;
        c->To = to;
        c->KeepNames = true;
        posted.Chunks.push_back(std::move(c));
        Helpers->Post(posted.Chunks.back().get());
        from = to;
    }
    posted.WaitFor(posted.Chunks.size());
    for (const auto& c : posted.Chunks) AddChunk(*c, 0, out);
}

// The rest of a large directory whose positions are hashes, after its
// first call's records, read in ranges by helpers and joined in order. With
// names not kept, a directory among them ends it (SawDir); a range that
// cannot be read apart leaves the rest to one reader (NotApart), with
// nothing of the ranges counted.
TreeReader::Ranges TreeReader::ReadRangesByHelpers(int fd, const HostMount& mount, bool keep, TreeResult& out) {
    HashRangePlan plan;
    if (!PlanHashRanges(fd, mount, Dir.Records(), Dir.RecordsUsed(), plan)) return Ranges::NotApart;
    PostedChunks posted{*Helpers, {}, 0};
    for (size_t k = 0; k < plan.Ranges; k++) {
        auto c = std::make_unique<StatChunk>();
        c->Fd = fd;
        c->Mount = mount;
        c->Ranged = true;
        c->KeepNames = keep;
        HashRangeBounds(plan, k, c->RangeStart, c->RangeEnd);
        posted.Chunks.push_back(std::move(c));
        Helpers->Post(posted.Chunks.back().get());
    }
    posted.WaitFor(posted.Chunks.size());
    const auto& ranges = posted.Chunks;
    bool sawDir = false;
    for (const auto& c : ranges) {
        if (c->Broken) return Ranges::NotApart;
        sawDir = sawDir || c->SawDir;
    }
    if (sawDir && !keep) return Ranges::SawDir;
    std::vector<const StatChunk*> read;
    for (const auto& c : ranges) read.push_back(c.get());
    std::vector<bool> past = HashRangesReadPastTheirEnd(read);
    if (keep) {
        size_t bytes = 0;
        for (size_t k = 0; k < ranges.size(); k++) bytes += past[k] ? 0 : ranges[k]->RecordBytes;
        Dir.Reserve(bytes);
    }
    for (size_t k = 0; k < ranges.size(); k++) {
        StatChunk& c = *ranges[k];
        if (past[k]) continue;
        // A range's names are in records of its own, which join the reader's.
        AddChunk(c, keep ? uint32_t(Dir.Append(c.Records.get(), c.RecordBytes)) : 0, out);
        // Each range's memory goes as it joins.
        c.Records.reset();
        c.Entries = {};
        c.Dirs = {};
    }
    return Ranges::Done;
}

// The entries' sizes are added a getdents call at a time; their names are
// kept only once a subdirectory has turned up (a directory of files alone
// needs none). The first call's are kept in any case; when the first
// subdirectory comes after it, the directory is read again from its start
// with every name kept.
bool TreeReader::ReadEntries(int fd, const HostMount& mount, TreeResult& out) {
    bool keep = false;
    for (;;) {
        out.Bytes = 0;
        out.Files = 0;
        Entries.clear();
        Dirs.clear();
        bool restart = false, failed = false, first = true;
        size_t from;
        while (!restart && Dir.ReadMore(fd, mount, keep || first, from, failed)) {
            Dir.EachRecord(from, [&](size_t nameAt, const char* name, uint8_t type) {
                if (restart) return;
                HostEntry e;
                if (!HostDirReader::StatEntry(fd, name, type, mount, HostDirReader::SizesOnly, e)) return;
                if (e.IsDir && !keep) {
                    keep = true;
                    restart = !first;
                    if (restart) return;
                }
                if (e.IsDir) {
                    Entries.push_back(Kept{uint32_t(nameAt), e.NameLength, true, uint32_t(Dirs.size())});
                    Dirs.push_back(e);
                    return;
                }
                out.Files++;
                out.Bytes = AddSizes(out.Bytes, e.Size);
                if (keep || first) Entries.push_back(Kept{uint32_t(nameAt), e.NameLength, false, 0});
            });
            // A first call that filled the buffer: a large directory, whose
            // reading and statx calls others can share.
            bool large = first && !restart && Dir.LastRead() > FirstReadFull && !Dir.ReadToEnd();
            first = false;
            if (!large || !Helpers) {
                if (!keep) Entries.clear();
                continue;
            }
            Ranges ranged = ReadRangesByHelpers(fd, mount, keep, out);
            if (!keep) Entries.clear();
            if (ranged == Ranges::Done) return true;
            if (ranged == Ranges::NotApart && keep) {
                StatKeptByHelpers(fd, mount, Dir.RecordsUsed(), out);
                return true;
            }
            if (ranged == Ranges::NotApart && StatRestByHelpers(fd, mount, out)) return true;
            keep = true;
            restart = true;
        }
        if (failed && first) return false;
        if (!restart) return true;
        Dir.Rewind(fd);
    }
}

void TreeReader::Read(int fd, const HostMount& mount, TreeResult& out) {
    out.Clear();
    Dir.Begin();
    if (!ReadEntries(fd, mount, out)) return;
    out.Readable = true;
    if (Dirs.empty()) return;
    size_t n = Entries.size();
    Hosts.resize(n);
    IsDir.resize(n);
    for (size_t i = 0; i < n; i++) {
        const Kept& k = Entries[i];
        Hosts[i] = Dir.NameAt(k.NameAt, k.NameLength);
        IsDir[i] = k.IsDir;
    }
    NameSubdirectories(Hosts, IsDir, Codes);
    Order.clear();
    for (size_t i = 0; i < n; i++) {
        if (IsDir[i] && Codes[i]) Order.push_back(i);
    }
    Keys.resize(n);
    for (size_t i : Order) Keys[i] = KeyOf(Codes[i]);
    std::sort(Order.begin(), Order.end(), [&](size_t x, size_t y) { return Keys[x] < Keys[y]; });
    out.Subdirs.reserve(Order.size());
    for (size_t i : Order) {
        const HostEntry& e = Dirs[Entries[i].Dir];
        TreeSubdir s;
        s.Code = Codes[i];
        s.Ino = e.Ino;
        s.Device = e.Device;
        s.HostAt = uint32_t(out.Hosts.size());
        s.HostLength = uint16_t(Hosts[i].size());
        s.MountPoint = e.MountPoint;
        out.Hosts += Hosts[i];
        out.Subdirs.push_back(s);
    }
    // A very large directory leaves no large buffers behind: each worker
    // has its own, and most directories are small.
    if (Entries.capacity() > 1024) {
        Entries = {};
        Dirs = {};
        Hosts = {};
        IsDir = {};
        Codes = {};
        Order = {};
        Keys = {};
        Dir.Trim();
    }
}
