/*
 * Checks the table of report lines: appending, the header and footer around the tree lines,
 * filling up to a screen, and giving the memory back. Slots are numbered from 1 and LineCount
 * starts at 1, so while lines are appended it names the next free slot. The footer leaves it two
 * above the last line, which LastLine() accounts for. A table is reused by calling
 * ReleaseReportLines and then EmptyLineTable.
 */
#include "state/state.h"
#include "platform/host/cp437.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dostime.h"
#include "platform/process/heap.h"
#include "scan/linetable.h"
#include "scan/reportheader.h"
#include "scan/scan_helpers.h"
#include "support/heap_seam.h"
#include "support/test_support.h"
#include "ui/format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class LineTableTest : public ReportTest {
protected:
    // A finished report with n tree lines in it.
    void Report(int treeLines) {
        AddReportHeader();
        AddReportLine("ROOT", "*");
        // The header takes slots 1 to 6 and ROOT slot 7, so DIRi lands in slot 7 + i and the
        // footer in slot treeLines + 7.
        for (int i = 1; i < treeLines; i++) AddReportLine("DIR" + std::to_string(i), "\\DIR" + std::to_string(i));
        AddReportFooter();
    }
};

TEST_F(LineTableTest, AppendCutsTheTextButKeepsThePathWhole) {
    std::string text(70, 'T');
    std::string path = "\\" + std::string(300, 'P');
    AddReportLine(text, path);
    EXPECT_EQ(LineCount, 2);
    EXPECT_EQ(LineTextOf(1), std::string(63, 'T'));
    EXPECT_EQ(LinePathOf(1), path);
    AddReportLine("", "*");
    EXPECT_EQ(LineTextOf(2), "");
    // An empty text still gets a block, which tells a filled slot from one never used.
    EXPECT_NE(LineSlot(2).LineText, nullptr);
    // Slots never filled read empty and hold nothing.
    EXPECT_EQ(LineSlot(3).LineText, nullptr);
    // Slot 0 and negative indexes read as empty text rather than failing.
    EXPECT_EQ(LinePathOf(0), "");
    EXPECT_EQ(LineTextOf(-5), "");
}

TEST_F(LineTableTest, HeaderLinesAreTheReportsTitleDateAndColumnHeads) {
    // The clock may tick while the header is made, so the date may match the reading before or the
    // one after.
    uint32_t before = PackDateTime(DosGetDateTime());
    AddReportHeader();
    uint32_t after = PackDateTime(DosGetDateTime());
    ASSERT_EQ(LineCount, 7);
    EXPECT_EQ(LineTextOf(1), " ");
    EXPECT_EQ(LineTextOf(2), "             DORVA 2.4  Report For Drive C:");
    std::string date(LineTextOf(3));
    EXPECT_EQ(date.size(), 40u);
    EXPECT_TRUE(date == std::string(19, ' ') + FormatDateTime(before) ||
                date == std::string(19, ' ') + FormatDateTime(after))
        << date;
    EXPECT_EQ(LineTextOf(4), " ");
    EXPECT_EQ(Utf(LineTextOf(5)), "       Tree Map               │ Size Here │  & Below  │ Files │");
    EXPECT_EQ(Utf(LineTextOf(6)), "──────────────────────────────┼───────────┼───────────┼───────┼");
    // The raw line has one byte per column, box characters included, and just fits the 63
    // characters a line keeps.
    EXPECT_EQ(LineTextOf(5).size(), 63u);
    EXPECT_EQ(uint8_t(LineTextOf(5)[30]), 0xB3);
    EXPECT_EQ(uint8_t(LineTextOf(6)[0]), 0xC4);
    EXPECT_EQ(uint8_t(LineTextOf(6)[30]), 0xC5);
    for (int i = 1; i <= 6; i++) EXPECT_EQ(LinePathOf(i), "*") << i;
}

TEST_F(LineTableTest, HeaderNamesTheSelectedDrive) {
    DriveText = "Q:";
    AddReportHeader();
    EXPECT_EQ(LineTextOf(2), "             DORVA 2.4  Report For Drive Q:");
    // DriveText is global, so it is set back for the tests that follow.
    DriveText = "C:";
}

TEST_F(LineTableTest, FooterShowsFreeAndTotalSpace) {
    Report(1);
    std::string footer(LineTextOf(8));
    // 16 characters of label, 9 of free space, 5 of "  of " and 9 of total make 39.
    ASSERT_EQ(footer.size(), 39u) << footer;
    EXPECT_EQ(footer.substr(0, 16), " Free on drive: ");
    EXPECT_EQ(footer.substr(25, 5), "  of ");
    EXPECT_EQ(footer.substr(30), FormatKilobytes(double(DosTotalSpace(3))));
    EXPECT_NE(footer[22], ' ');  // the free amount fills its 9 characters up to its unit
    EXPECT_EQ(LinePathOf(8), "*");
}

TEST_F(LineTableTest, ShortReportIsFilledToAScreenAndCountsTwoAbove) {
    // Root only: header, root line, footer, 16 blank lines.
    Report(1);
    // 6 header lines, the root, the footer and 16 blanks make 24 lines, and LineCount stands at
    // 26.
    EXPECT_EQ(LineCount, 26);
    EXPECT_EQ(LastLine(), 24);
    EXPECT_EQ(LineTextOf(7), "ROOT");
    for (int i = 9; i <= 24; i++) {
        EXPECT_EQ(LineTextOf(i), " ") << i;
        EXPECT_EQ(LinePathOf(i), "*") << i;
    }
    // Slots from LineCount - 1 on are empty.
    for (int i = LineCount - 1; i <= LineCount + 3; i++) {
        EXPECT_EQ(LineSlot(i).LineText, nullptr) << i;
        EXPECT_EQ(LinePathOf(i), "") << i;
    }
}

TEST_F(LineTableTest, LongReportGetsNoFillerAndHasNoCap) {
    Report(30);
    // 6 + 30 + 1 gives 37 lines, already more than a screen.
    EXPECT_EQ(LineCount, 39);
    EXPECT_EQ(LastLine(), 37);
    EXPECT_EQ(LineTextOf(37).substr(0, 16), " Free on drive: ");
    ReleaseReportLines();
    EmptyLineTable();
    Report(6000);  // far beyond what the old table held
    EXPECT_EQ(LastLine(), 6000 + 7);
    EXPECT_EQ(LinePathOf(6006), "\\DIR5999");
    EXPECT_EQ(LineSlot(LineCount - 1).LineText, nullptr);
}

TEST_F(LineTableTest, ReleasingGivesEveryBlockBackAndLeavesTheSlotsEmpty) {
    size_t baseline = HeapLiveBytes();
    Report(40);
    size_t expected = 0;
    // Only the LineText blocks are summed, so the equality below also shows that paths take no
    // further live bytes from this heap.
    for (int i = 1; i <= LastLine(); i++) expected += HeapBlockBytes(LineSlot(i).LineText);
    EXPECT_EQ(HeapLiveBytes() - baseline, expected);
    // Kept from before the release, so the loop covers every slot that was in use.
    int count = LineCount;
    ReleaseReportLines();
    EXPECT_EQ(HeapLiveBytes(), baseline);
    for (int i = 1; i <= count; i++) EXPECT_EQ(LineSlot(i).LineText, nullptr) << i;
    EmptyLineTable();
    EXPECT_EQ(LineCount, 1);
}

}  // namespace
