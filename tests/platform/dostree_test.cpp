// One directory read by the tree walk: every entry counted, the
// subdirectories listed by their DOS names with their handles.
#include "platform/dosfs/dostree.h"
#include "platform/dosfs/dostypes.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

Names NamesOf(const TreeDir& d) {
    Names names;
    for (const TreeSubdir& s : d.Subdirs) names.push_back(d.NameOf(s));
    return names;
}

class DosTreeWalkTest : public ::testing::Test {
protected:
    TempTree Tree;
    void SetUp() override { UseDrives("C=" + Tree.Root()); }
    // The handle of a subdirectory of the root, from the walk's own reading.
    uint32_t Child(DosTreeWalk& walk, const std::string& name) {
        TreeDir top;
        walk.Read(walk.Root(), top);
        for (const TreeSubdir& s : top.Subdirs) {
            if (top.NameOf(s) == name) return s.Dir;
        }
        ADD_FAILURE() << "no " << name << " in the root";
        return walk.Root();
    }
};

TEST_F(DosTreeWalkTest, CountsEveryEntryAndListsSubdirectories) {
    Tree.File("D/a.txt", 1000);
    Tree.File("D/.hidden", 234);   // hidden files count like any other
    Tree.File("D/ro.txt", 66);
    Tree.Chmod("D/ro.txt", 0444);
    Tree.Link("D/link", "a.txt");  // a link of its own size (5), not followed
    Tree.Link("D/dirlink", "SUB"); // a link to a directory is a file too
    Tree.Dir("D/SUB");
    Tree.File("D/SUB/deeper.txt", 5000);  // not this directory's bytes
    Tree.Dir("D/.git");                   // hidden directory: still listed
    DosTreeWalk walk(3);
    ASSERT_EQ(walk.Result(), DosOk);
    TreeDir d;
    walk.Read(Child(walk, "D"), d);
    EXPECT_EQ(d.Bytes, 1000u + 234 + 66 + 5 + 3);
    EXPECT_EQ(d.Files, 5u);
    EXPECT_EQ(NamesOf(d), (Names{"GIT~1", "SUB"}));
    for (const TreeSubdir& s : d.Subdirs) EXPECT_NE(s.Dir, NoDir);
}

TEST_F(DosTreeWalkTest, RootOfAnEmptyDrive) {
    DosTreeWalk walk(3);
    ASSERT_EQ(walk.Result(), DosOk);
    TreeDir d;
    d.Subdirs.resize(1);
    d.Hosts = "stale";
    d.Files = 9;
    d.Bytes = 7;
    walk.Read(walk.Root(), d);
    EXPECT_EQ(d.Bytes, 0u);
    EXPECT_TRUE(d.Subdirs.empty());
    EXPECT_EQ(d.Files, 0u);
}

}  // namespace
