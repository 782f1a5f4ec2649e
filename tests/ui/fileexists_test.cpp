// FileExists asks the file services and changes nothing.
#include "platform/dosfs/fileexists.h"
#include "ui/format.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(FileExists, TrueOnlyForAFileThatOpens) {
    TempTree tree;
    tree.FileText("report.rpt", "old report");
    tree.Dir("sub");
    UseDrives("C=" + tree.Root());
    EXPECT_TRUE(FileExists("C:\\REPORT.RPT"));
    EXPECT_TRUE(FileExists("c:\\report.rpt"));
    EXPECT_FALSE(FileExists("C:\\MISSING.RPT"));
    EXPECT_FALSE(FileExists("C:\\NODIR\\REPORT.RPT"));
    EXPECT_FALSE(FileExists("Q:\\REPORT.RPT"));
    EXPECT_EQ(std::filesystem::file_size(tree.Root() + "/report.rpt"), 10u);
    // Opened once and closed: asking again still works.
    for (int i = 0; i < 100; i++) ASSERT_TRUE(FileExists("C:\\REPORT.RPT"));
}
