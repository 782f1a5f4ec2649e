// Reading a large directory in ranges of its hash positions. ext4 gives an
// indexed directory's entries in the order of their hashes, each record's
// d_off being where the next one is (its hash as a position), and reads on
// from any position it is given: so the positions after the first call
// split into ranges that threads read at once, each from its start until a
// record's position reaches the range's end.
#include "platform/host/hashranges.h"

#include "platform/host/dirrecords.h"
#include "platform/host/hostdir.h"
#include "platform/host/hostfd.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// The position past the last entry of an indexed directory (64-bit hashes).
constexpr uint64_t HashEnd = 0x7fffffffffffffffull;
// A position below this is no hash: the directory is read by byte offsets.
constexpr uint64_t LeastHashPosition = uint64_t(1) << 32;
constexpr size_t RangeBuffer = 16 * 1024;

}  // namespace

bool PlanHashRanges(int fd, const HostMount& mount, const char* records, size_t used, const HashRangeSizes& sizes,
                    HashRangePlan& plan) {
    if (!mount.HashPositions || used == 0) return false;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || !(flags & FS_INDEX_FL)) return false;
    // The positions must be hashes in ascending order, and the last record
    // read must not share its position with the next (a collision that a
    // range starting there would read again).
    size_t count = 0;
    uint64_t before = 0, last = 0;
    for (size_t at = 0; at < used; at += DirRecordLength(records + at)) {
        uint64_t off = DirRecordNext(records + at);
        if (off < last) return false;
        before = last;
        last = off;
        count++;
    }
    if (count < 2 || last < LeastHashPosition || last >= HashEnd || before == last) return false;
    // Hashes spread evenly: the rest holds about as many entries per
    // position as the first call found.
    long double rest = (long double)count * (long double)(HashEnd - last) / (long double)last;
    size_t ranges =
        size_t(std::min<long double>(rest / (long double)sizes.EntriesPerRange, (long double)sizes.MostRanges));
    if (ranges < 2) return false;
    plan.From = last;
    plan.Ranges = ranges;
    return true;
}

void HashRangeBounds(const HashRangePlan& plan, size_t k, uint64_t& start, uint64_t& end) {
    unsigned __int128 span = HashEnd - plan.From;
    auto at = [&](size_t i) { return plan.From + uint64_t(span * i / plan.Ranges); };
    start = at(k);
    // The last range reads to the end, whatever the positions there.
    end = k + 1 == plan.Ranges ? UINT64_MAX : at(k + 1);
}

HashRangeJob::HashRangeJob(int fd, const HostMount& mount, uint64_t start, uint64_t end, bool keepNames)
    : StatJob(fd, mount), Start(start), End(end), KeepNames(keepNames) {}

void HashRangeJob::Work() {
    // A descriptor of its own, at a position of its own.
    HostFd own(::openat(Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!own || ::lseek(own.Get(), off_t(Start), SEEK_SET) != off_t(Start)) {
        Broken = true;
        return;
    }
    HashRangeTake& t = Took;
    t.Records.reset(new char[RangeBuffer]);
    size_t capacity = RangeBuffer;
    t.RecordBytes = 0;
    bool over = false;
    uint64_t next = 0;  // the position of the record after the last one taken
    while (!over) {
        if (KeepNames && capacity - t.RecordBytes < RangeBuffer) {
            std::unique_ptr<char[]> bigger(new char[capacity * 2]);
            std::memcpy(bigger.get(), t.Records.get(), t.RecordBytes);
            t.Records = std::move(bigger);
            capacity *= 2;
        }
        size_t at = KeepNames ? t.RecordBytes : 0;
        DirCall call = ReadDirCall(own.Get(), Mount, t.Records.get() + at, capacity - at);
        if (call.Bytes() == 0) {
            Error = call.Error;  // what was read stands; a failure is told, never taken for the end
            break;
        }
        size_t end = at + call.To;
        size_t taken = at;
        for (size_t r = at; r < end; r += DirRecordLength(t.Records.get() + r)) {
            // A record whose position reaches the end is the next range's.
            if (t.Taken > 0 && next >= End) {
                over = true;
                break;
            }
            const char* record = t.Records.get() + r;
            const char* name = record + DirRecordNameAt;
            if (t.Taken == 0) {
                t.FirstIno = DirRecordIno(record);
                t.FirstName = name;
            }
            t.Taken++;
            next = DirRecordNext(record);
            taken = r + DirRecordLength(record);
            if (IsDotOrDotDot(name)) continue;
            HostEntry e;
            if (!HostDirReader::StatEntry(own.Get(), name, DirRecordType(record), Mount, HostDirReader::SizesOnly, e)) {
                continue;  // gone meanwhile
            }
            Tally.Add(e, size_t(name - t.Records.get()), KeepNames);
        }
        t.RecordBytes = KeepNames ? taken : 0;
        if (call.Last) break;  // the directory's end
    }
    if (!KeepNames) t.Records.reset();
}

std::vector<bool> HashRangesReadPastTheirEnd(const std::vector<const HashRangeTake*>& ranges, bool namesKept) {
    size_t n = ranges.size();
    std::vector<bool> past(n, false);
    // The ranges that took their first record alone, by its name.
    std::unordered_map<std::string_view, std::vector<size_t>> alone;
    for (size_t k = 0; k + 1 < n; k++) {
        if (ranges[k]->Taken == 1) alone[ranges[k]->FirstName].push_back(k);
    }
    if (alone.empty()) return past;
    for (size_t j = 1; j < n; j++) {
        const HashRangeTake& c = *ranges[j];
        auto tookToo = [&](uint64_t ino, std::string_view name) {
            auto it = alone.find(name);
            if (it == alone.end()) return;
            for (size_t k : it->second) {
                if (k < j && ranges[k]->FirstIno == ino) past[k] = true;
            }
        };
        if (!namesKept || !c.Records) {
            if (c.Taken > 0) tookToo(c.FirstIno, c.FirstName);
            continue;
        }
        for (size_t at = 0; at < c.RecordBytes; at += DirRecordLength(c.Records.get() + at)) {
            const char* record = c.Records.get() + at;
            tookToo(DirRecordIno(record), record + DirRecordNameAt);
        }
    }
    return past;
}
