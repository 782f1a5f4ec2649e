// The line table's slots in the report heap while a command runs: they
// take heap room there and none outside it, and come back line for line;
// without room in the heap they stay where they were.
#include "platform/process/heap.h"
#include "scan/linetable.h"
#include "scan/scan_helpers.h"
#include "support/allocated_bytes.h"
#include "support/heap_seam.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>> Lines() {
    std::vector<std::pair<std::string, std::string>> report;
    for (int i = 1; i < LineCount; i++) report.emplace_back(std::string(LineTextOf(i)), LinePathOf(i));
    return report;
}

// A report of given paths and of directory lines below each other.
std::vector<std::pair<std::string, std::string>> MakeReport(int lines) {
    AddReportLine("HEADER", "*");
    int parent = AddDirectoryLine("ROOT", 0, "");
    for (int i = 0; i < lines; i++) {
        if (i % 3 == 0) {
            AddReportLine("GIVEN" + std::to_string(i), "\\GIVEN\\" + std::to_string(i));
        } else {
            parent = AddDirectoryLine("DIR" + std::to_string(i), i % 7 ? parent : 0, "D" + std::to_string(i));
        }
    }
    return Lines();
}

using LineTableHeapTest = ReportTest;

TEST_F(LineTableHeapTest, SlotsWaitInTheHeapAndComeBackLineForLine) {
    std::vector<std::pair<std::string, std::string>> report = MakeReport(20000);
    size_t slotBytes = size_t(LineCount) * sizeof(ReportLine);
    size_t used = HeapUsedBytes();
    size_t held = AllocatedBytes();

    MoveSlotsToHeap();
    EXPECT_GE(HeapUsedBytes(), used + slotBytes - 16 * sizeof(ReportLine));
    EXPECT_LT(AllocatedBytes() + slotBytes - 16 * sizeof(ReportLine), held);
    EXPECT_EQ(LineTextOf(5), "");  // nothing of the table is outside the heap
    MoveSlotsToHeap();             // a second call changes nothing
    EXPECT_LT(HeapUsedBytes(), used + 2 * slotBytes);

    MoveSlotsFromHeap();
    EXPECT_EQ(HeapUsedBytes(), used);
    EXPECT_EQ(Lines(), report);
}

TEST_F(LineTableHeapTest, WithoutRoomInTheHeapTheSlotsStay) {
    // The room the lines themselves take, in a heap of their own.
    ReleaseReportLines();
    EmptyLineTable();
    HeapResetForTest();
    MakeReport(2000);
    std::string limit = std::to_string(HeapUsedBytes() + 1024);
    ReleaseReportLines();
    EmptyLineTable();
    ::setenv("DORVA_HEAP_LIMIT", limit.c_str(), 1);
    HeapResetForTest();
    ::unsetenv("DORVA_HEAP_LIMIT");

    std::vector<std::pair<std::string, std::string>> report = MakeReport(2000);
    size_t used = HeapUsedBytes();
    MoveSlotsToHeap();
    EXPECT_EQ(HeapUsedBytes(), used);
    EXPECT_EQ(Lines(), report);
    MoveSlotsFromHeap();
    EXPECT_EQ(Lines(), report);
    ReleaseReportLines();
    EmptyLineTable();
    HeapResetForTest();
}

}  // namespace
