#include "app/state.h"
#include "scan/dirread.h"
#include "scan/scan_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

TEST(SortDirListingTest, SortsByCharacterCodeWithPrefixesFirst) {
    struct Case {
        Names Found, Sorted;
    } cases[] = {
        {{"ZETA", "ALPHA", "A.B", "A"}, {"A", "A.B", "ALPHA", "ZETA"}},
        {{"AB", "A.B", "A"}, {"A", "A.B", "AB"}},
        {{"_TEMP", "ZETA"}, {"ZETA", "_TEMP"}},
        {{"ALPHA", "1994"}, {"1994", "ALPHA"}},
        // Codes above 127 sort after everything else, not before.
        {{"\x80X", "_A", "~B", "A"}, {"A", "_A", "~B", "\x80X"}},
        {{"ONLY"}, {"ONLY"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        DirListing listing;
        listing.Names = c.Found;
        listing.Count = c.Found.size();
        SortDirListing(listing);
        EXPECT_EQ(listing.Names, c.Sorted);
        EXPECT_EQ(listing.Count, c.Sorted.size());
    }
}

TEST(SortDirListingTest, SortsManyNames) {
    DirListing listing;
    for (int i = 349; i >= 0; i--) listing.Names.push_back("W" + std::to_string(1000 + i));
    listing.Count = listing.Names.size();
    SortDirListing(listing);
    ASSERT_EQ(listing.Count, 350u);
    for (size_t i = 0; i < 350; i++) EXPECT_EQ(listing.Names[i], "W" + std::to_string(1000 + i));
}

class ReadDirectoryTest : public ::testing::Test {
protected:
    TempTree Tree;
    void SetUp() override { SelectFixtureDrive(Tree.Root()); }
};

TEST_F(ReadDirectoryTest, PatternsAndChildPaths) {
    EXPECT_EQ(DirectoryPattern("\\"), "C:\\*.*");
    EXPECT_EQ(DirectoryPattern("\\DOS"), "C:\\DOS\\*.*");
    EXPECT_EQ(ChildPath("\\", "DOS"), "\\DOS");
    EXPECT_EQ(ChildPath("\\DOS", "UTIL"), "\\DOS\\UTIL");
}

TEST_F(ReadDirectoryTest, CountsEveryEntryAndListsSubdirectories) {
    Tree.File("D/a.txt", 1000);
    Tree.File("D/.hidden", 234);   // hidden files count like any other
    Tree.File("D/ro.txt", 66);
    Tree.Chmod("D/ro.txt", 0444);
    Tree.Link("D/link", "a.txt");  // a link of its own size (5), not followed
    Tree.Link("D/dirlink", "SUB"); // a link to a directory is a file too
    Tree.Dir("D/SUB");
    Tree.File("D/SUB/deeper.txt", 5000);  // not this directory's bytes
    Tree.Dir("D/.git");                   // hidden directory: still listed
    DirListing listing;
    int64_t bytes = ReadDirectory("\\D", listing);
    EXPECT_EQ(bytes, 1000 + 234 + 66 + 5 + 3);
    EXPECT_EQ(listing.Files, 5);
    SortDirListing(listing);
    EXPECT_EQ(listing.Names, (Names{"GIT~1", "SUB"}));
    EXPECT_EQ(listing.Count, 2u);
}

TEST_F(ReadDirectoryTest, ReadingAgainStartsAfresh) {
    Tree.File("D/a.txt", 10);
    Tree.Dir("D/X");
    Tree.Dir("E");
    DirListing listing;
    ReadDirectory("\\D", listing);
    EXPECT_EQ(ReadDirectory("\\E", listing), 0);
    EXPECT_EQ(listing.Count, 0u);
    EXPECT_TRUE(listing.Names.empty());
    EXPECT_EQ(listing.Files, 0);
}

TEST_F(ReadDirectoryTest, MissingDirectoryReadsAsEmpty) {
    DirListing listing;
    listing.Names = {"STALE"};
    listing.Count = 1;
    listing.Files = 9;
    EXPECT_EQ(ReadDirectory("\\NOSUCH", listing), 0);
    EXPECT_EQ(listing.Count, 0u);
    EXPECT_TRUE(listing.Names.empty());
    EXPECT_EQ(listing.Files, 0);
}

TEST_F(ReadDirectoryTest, RootOfAnEmptyDrive) {
    DirListing listing;
    EXPECT_EQ(ReadDirectory("\\", listing), 0);
    EXPECT_EQ(listing.Count, 0u);
    EXPECT_EQ(listing.Files, 0);
}

}  // namespace
