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
void FillRecords(HashRangeTake& c, const std::vector<Record>& records) {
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

// Each case: the records each range took, in order; which ranges took a
// record that is another's.
TEST(HashRanges, ARangeThatReadPastItsEndIsToldByTheRangeThatHoldsTheRecord) {
    using Ranges = std::vector<std::vector<Record>>;
    const struct {
        const char* What;
        Ranges Took;
        bool KeepNames;
        std::vector<bool> Past;
    } cases[] = {
        {"its one record is the next's first", {{{7, "r"}}, {{7, "r"}, {8, "s"}}}, true, {true, false}},
        {"the same, names not kept", {{{7, "r"}}, {{7, "r"}, {8, "s"}}}, false, {true, false}},
        {"empty ranges one after another", {{{7, "r"}}, {{7, "r"}}, {{7, "r"}}, {{7, "r"}, {8, "s"}}}, true,
         {true, true, true, false}},
        {"an entry made meanwhile came first in the next", {{{7, "r"}}, {{9, "new"}, {7, "r"}}}, true, {true, false}},
        {"one made meanwhile in an empty range between",
         {{{7, "r"}}, {{9, "new"}}, {{6, "q"}, {7, "r"}}}, true, {true, false, false}},
        {"one record of its own", {{{7, "r"}}, {{8, "s"}, {9, "t"}}}, true, {false, false}},
        {"a hard link of another name", {{{7, "r"}}, {{7, "link to r"}}}, true, {false, false}},
        {"more than one record", {{{7, "r"}, {8, "s"}}, {{8, "s"}}}, true, {false, false}},
        {"the last range read nothing", {{{7, "r"}}, {}}, true, {false, false}},
        {"nothing read", {{}, {{7, "r"}}}, true, {false, false}},
    };
    for (const auto& c : cases) {
        std::vector<HashRangeTake> took(c.Took.size());
        std::vector<const HashRangeTake*> ranges;
        for (size_t k = 0; k < c.Took.size(); k++) {
            FillRecords(took[k], c.Took[k]);
            if (!c.KeepNames) took[k].Records.reset();
            ranges.push_back(&took[k]);
        }
        EXPECT_EQ(HashRangesReadPastTheirEnd(ranges, c.KeepNames), c.Past) << c.What;
    }
}

}  // namespace
