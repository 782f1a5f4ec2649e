// The walk's order of subdirectories: by DOS name, character codes
// ascending, a prefix first; each handle goes with its name.
#include "platform/dosfs/names83.h"
#include "platform/dosfs/treedir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Subdirectories named `names`, each with its place as its handle.
std::vector<TreeSubdir> SubdirsNamed(const Names& names) {
    std::vector<TreeSubdir> subdirs;
    for (size_t i = 0; i < names.size(); i++) {
        TreeSubdir s;
        EXPECT_TRUE(PackDosName(names[i], s.Code)) << names[i];
        s.Dir = uint32_t(i);
        subdirs.push_back(s);
    }
    return subdirs;
}

TEST(SortByDosNameTest, SortsByCharacterCodeWithPrefixesFirst) {
    struct Case {
        Names Found, Sorted;
    } cases[] = {
        {{"ZETA", "ALPHA", "A.B", "A"}, {"A", "A.B", "ALPHA", "ZETA"}},
        {{"AB", "A.B", "A"}, {"A", "A.B", "AB"}},
        {{"_TEMP", "ZETA"}, {"ZETA", "_TEMP"}},
        {{"ALPHA", "1994"}, {"1994", "ALPHA"}},
        // The characters of 8.3 names past Z sort after the letters, each
        // by its code; those below the digits before them.
        {{"~B", "_A", "{C", "A", "`D"}, {"A", "_A", "`D", "{C", "~B"}},
        {{"1", "#Y", "!X"}, {"!X", "#Y", "1"}},
        // By the names, not by how they are packed: "!" comes before ".".
        {{"A.B", "A!"}, {"A!", "A.B"}},
        {{"ONLY"}, {"ONLY"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<TreeSubdir> subdirs = SubdirsNamed(c.Found);
        SortByDosName(subdirs);
        Names sorted;
        for (const TreeSubdir& s : subdirs) {
            std::string name = UnpackDosName(s.Code);
            sorted.push_back(name);
            // Its handle went with it.
            ASSERT_LT(s.Dir, c.Found.size());
            EXPECT_EQ(c.Found[s.Dir], name);
        }
        EXPECT_EQ(sorted, c.Sorted);
    }
}

TEST(SortByDosNameTest, SortsManyNames) {
    Names found;
    for (int i = 349; i >= 0; i--) found.push_back(std::string("W") + std::to_string(1000 + i));
    std::vector<TreeSubdir> subdirs = SubdirsNamed(found);
    SortByDosName(subdirs);
    ASSERT_EQ(subdirs.size(), 350u);
    for (size_t i = 0; i < 350; i++) {
        EXPECT_EQ(UnpackDosName(subdirs[i].Code), std::string("W") + std::to_string(1000 + i));
        EXPECT_EQ(subdirs[i].Dir, 349 - i);
    }
}

}  // namespace
