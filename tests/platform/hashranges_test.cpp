// The ranges a large directory's hash positions are read in: they cover
// the positions after the first call without a gap, and a range that had no
// entry of its own gives back the one it read past its end.
#include "platform/host/hashranges.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// getdents64 records as the kernel writes them: inode, next position,
// length, type, name.
struct Record {
    uint64_t Ino;
    const char* Name;
};
void FillRecords(StatChunk& c, const std::vector<Record>& records) {
    std::string bytes;
    for (const Record& r : records) {
        size_t length = (19 + std::strlen(r.Name) + 1 + 7) / 8 * 8;
        std::string one(length, '\0');
        std::memcpy(&one[0], &r.Ino, 8);
        uint16_t l = uint16_t(length);
        std::memcpy(&one[16], &l, 2);
        std::memcpy(&one[19], r.Name, std::strlen(r.Name));
        bytes += one;
    }
    c.Records.reset(new char[bytes.size() + 1]);
    std::memcpy(c.Records.get(), bytes.data(), bytes.size());
    c.RecordBytes = bytes.size();
    c.Taken = records.size();
    if (!records.empty()) {
        c.FirstIno = records[0].Ino;
        c.FirstName = records[0].Name;
    }
}

TEST(HashRanges, CoverEveryPositionAfterTheFirstCallInOrder) {
    for (size_t ranges : {2u, 3u, 7u, 64u, 4096u}) {
        for (uint64_t from : {uint64_t(1) << 32, uint64_t(0x1234567890abcdefull), uint64_t(0x7ffffffffffff000ull)}) {
            HashRangePlan plan{from, ranges};
            uint64_t expected = from;
            for (size_t k = 0; k < ranges; k++) {
                uint64_t start, end;
                HashRangeBounds(plan, k, start, end);
                ASSERT_EQ(start, expected) << ranges << " ranges, range " << k;
                ASSERT_LE(start, end);
                expected = end;
            }
            EXPECT_EQ(expected, UINT64_MAX) << "the last range reads to the end";
        }
    }
}

TEST(HashRanges, AnEmptyRangeIsToldByTheRecordItReadPastItsEnd) {
    const struct {
        const char* What;
        std::vector<Record> Range, Next;
        bool KeepNames;
        bool Empty;
    } cases[] = {
        {"its one record is the next's first", {{7, "r"}}, {{7, "r"}, {8, "s"}}, false, true},
        {"the same, names kept", {{7, "r"}}, {{7, "r"}, {8, "s"}}, true, true},
        {"an entry made meanwhile came first in the next", {{7, "r"}}, {{9, "new"}, {7, "r"}}, true, true},
        {"one record of its own", {{7, "r"}}, {{8, "s"}, {9, "t"}}, true, false},
        {"a hard link of another name", {{7, "r"}}, {{7, "link to r"}}, true, false},
        {"more than one record", {{7, "r"}, {8, "s"}}, {{8, "s"}}, true, false},
        {"the next read nothing", {{7, "r"}}, {}, true, false},
        {"nothing read", {}, {{7, "r"}}, true, false},
    };
    for (const auto& c : cases) {
        StatChunk range, next;
        range.KeepNames = next.KeepNames = c.KeepNames;
        FillRecords(range, c.Range);
        FillRecords(next, c.Next);
        if (!c.KeepNames) next.Records.reset();
        EXPECT_EQ(HashRangeIsEmpty(range, next), c.Empty) << c.What;
    }
}

}  // namespace
