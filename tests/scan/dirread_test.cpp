/*
 * Checks how one directory is read and how its subdirectory names are put in order. The sorting
 * tests fill a DirListing by hand, while the reading tests build a host tree, start a walk with
 * DosTreeBegin and pass the handles it yields to ReadDirectoryAt. The fixture selects the drive
 * before each test and ends the walk after it.
 */
#include "state/state.h"
#include "platform/dosfs/dostree.h"
#include "platform/dosfs/dostypes.h"
#include "scan/dirread.h"
#include "scan/scan_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

TEST(SortDirListingTest, SortsByCharacterCodeWithPrefixesFirst) {
    // Names compare byte by byte, and a name that is a prefix of another comes first. "A.B"
    // precedes "AB" because '.' is 46 and 'B' is 66.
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
        // Count is a field apart from the vector's size, so a listing filled by hand has to set
        // both.
        listing.Count = c.Found.size();
        SortDirListing(listing);
        EXPECT_EQ(listing.Names, c.Sorted);
        EXPECT_EQ(listing.Count, c.Sorted.size());
    }
}

TEST(SortDirListingTest, SortsManyNames) {
    DirListing listing;
    // Names go in from W1349 down to W1000. Four digits throughout make character order the same
    // as numeric order.
    for (int i = 349; i >= 0; i--) listing.Names.push_back(std::string("W") + std::to_string(1000 + i));
    listing.Count = listing.Names.size();
    SortDirListing(listing);
    ASSERT_EQ(listing.Count, 350u);
    for (size_t i = 0; i < 350; i++) EXPECT_EQ(listing.Names[i], std::string("W") + std::to_string(1000 + i));
}

class ReadDirectoryAtTest : public ::testing::Test {
protected:
    TempTree Tree;
    void SetUp() override { SelectFixtureDrive(Tree.Root()); }
    void TearDown() override { DosTreeEnd(); }
    // The handle of a subdirectory of the root, from the walk's own reading.
    uint32_t Child(uint32_t root, const std::string& name) {
        DirListing top;
        ReadDirectoryAt(root, top);
        for (size_t k = 0; k < top.Count; k++) {
            // Names[k] and Dirs[k] belong to the same subdirectory, so the handle is taken by the
            // index of the name.
            if (top.Names[k] == name) return top.Dirs[k];
        }
        ADD_FAILURE() << "no " << name << " in the root";
        return root;
    }
};

TEST_F(ReadDirectoryAtTest, CountsEveryEntryAndListsSubdirectories) {
    Tree.File("D/a.txt", 1000);
    Tree.File("D/.hidden", 234);   // hidden files count like any other
    Tree.File("D/ro.txt", 66);
    Tree.Chmod("D/ro.txt", 0444);
    Tree.Link("D/link", "a.txt");  // a link of its own size (5), not followed
    Tree.Link("D/dirlink", "SUB"); // a link to a directory is a file too
    Tree.Dir("D/SUB");
    Tree.File("D/SUB/deeper.txt", 5000);  // not this directory's bytes
    Tree.Dir("D/.git");                   // hidden directory: still listed
    uint32_t root = 0;
    ASSERT_EQ(DosTreeBegin(SelectedDrive, root), DosOk);
    DirListing listing;
    uint64_t bytes = ReadDirectoryAt(Child(root, "D"), listing);
    // The links add the lengths of their targets, "a.txt" (5) and "SUB" (3), giving 1308.
    EXPECT_EQ(bytes, 1000u + 234 + 66 + 5 + 3);
    EXPECT_EQ(listing.Files, 5);
    SortDirListing(listing);
    EXPECT_EQ(listing.Names, (Names{"GIT~1", "SUB"}));
    EXPECT_EQ(listing.Count, 2u);
    EXPECT_EQ(listing.Dirs.size(), 2u);
}

TEST_F(ReadDirectoryAtTest, RootOfAnEmptyDrive) {
    uint32_t root = 0;
    ASSERT_EQ(DosTreeBegin(SelectedDrive, root), DosOk);
    DirListing listing;
    // Leftovers from an earlier reading must be replaced, not added to.
    listing.Names = {"STALE"};
    listing.Count = 1;
    listing.Files = 9;
    EXPECT_EQ(ReadDirectoryAt(root, listing), 0u);
    EXPECT_EQ(listing.Count, 0u);
    EXPECT_TRUE(listing.Names.empty());
    EXPECT_EQ(listing.Files, 0);
}

}  // namespace
