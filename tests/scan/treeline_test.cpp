#include "scan/scan_helpers.h"
#include "scan/treeline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Lines are compared in UTF-8 (Utf), so the expected texts read as they show.
std::string Line(int depth, int position, const std::string& name, int64_t own, bool hasSub = false,
                 double below = 0, int64_t files = 0) {
    return FormatTreeLine(depth, position, name, own, hasSub, below, files);
}

class TreeLineTest : public ::testing::Test {
protected:
    void SetUp() override { SetAllLastChildFlags(); }
    void TearDown() override { SetAllLastChildFlags(); }
};

TEST_F(TreeLineTest, ExampleTreeIsLaidOutColumnForColumn) {
    // A root with 10 files of 150,000 bytes; DOS with 60 files of
    // 2,500,000 bytes; UTIL with 3 files of 12,000 bytes holding BIN with
    // 5 files of 300,400 bytes.
    std::string root = Line(0, OnlyChild, "ROOT", 150000, true, 150000 + 2500000 + 12000 + 300400, 10);
    BeginChildren(0);
    std::string dos = Line(1, StepToChild(0, 1, 2), "DOS", 2500000, false, 0, 60);
    BeginChildren(1);
    std::string util = Line(1, StepToChild(0, 2, 2), "UTIL", 12000, true, 12000 + 300400, 3);
    BeginChildren(1);
    std::string bin = Line(2, StepToChild(1, 1, 1), "BIN", 300400, false, 0, 5);

    EXPECT_EQ(Utf(root), "ROOT · · · · · · · · · · · ·  │     150 k │   2,962 k │    10 │ ");
    EXPECT_EQ(Utf(dos), "├─ DOS · · · · · · · · · · ·  │   2,500 k │     -     │    60 │ ");
    EXPECT_EQ(Utf(util), "└─ UTIL · · · · · · · · · · · │      12 k │     312 k │     3 │ ");
    EXPECT_EQ(Utf(bin), "   └─ BIN · · · · · · · · · · │     300 k │     -     │     5 │ ");
    for (const std::string* l : {&root, &dos, &util, &bin}) {
        ASSERT_EQ(l->size(), 64u);
        // The separators stand under those of the header (columns 31, 43, 55, 63).
        for (int col : {31, 43, 55, 63}) EXPECT_EQ(uint8_t((*l)[size_t(col - 1)]), 0xB3) << col;
        for (int col : {30, 32, 42, 44, 54, 56, 62, 64}) EXPECT_EQ((*l)[size_t(col - 1)], ' ') << col;
    }
}

TEST_F(TreeLineTest, RootLineHasNoConnectorAndA25CharacterLeader) {
    std::string root = Line(0, OnlyChild, "ROOT", 0);
    EXPECT_EQ(root.substr(0, 4), "ROOT");
    std::string leader = root.substr(4, 25);
    EXPECT_EQ(Utf(leader), " · · · · · · · · · · · · ");
}

TEST_F(TreeLineTest, ConnectorFollowsThePosition) {
    struct Case {
        int Position;
        const char* Connector;
    } cases[] = {{OnlyChild, "└─ "}, {FirstChild, "├─ "}, {LastChild, "└─ "}, {MiddleChild, "├─ "}};
    for (const Case& c : cases) {
        EXPECT_EQ(Utf(Line(1, c.Position, "X", 0).substr(0, 3)), c.Connector) << c.Position;
    }
}

TEST_F(TreeLineTest, ChildPositionsAndFlagsFollowTheSiblings) {
    EXPECT_EQ(ChildPosition(1, 1), OnlyChild);
    EXPECT_EQ(ChildPosition(1, 3), FirstChild);
    EXPECT_EQ(ChildPosition(2, 3), MiddleChild);
    EXPECT_EQ(ChildPosition(3, 3), LastChild);
    EXPECT_EQ(ChildPosition(1, 2), FirstChild);
    EXPECT_EQ(ChildPosition(2, 2), LastChild);

    BeginChildren(3);
    EXPECT_FALSE(LastChildFlag(4));
    StepToChild(3, 1, 3);
    EXPECT_FALSE(LastChildFlag(4));
    StepToChild(3, 2, 3);
    EXPECT_FALSE(LastChildFlag(4));
    StepToChild(3, 3, 3);
    EXPECT_TRUE(LastChildFlag(4));
    BeginChildren(3);
    StepToChild(3, 1, 1);  // an only child is also the last
    EXPECT_TRUE(LastChildFlag(4));
    // Levels never touched read as last, however deep.
    EXPECT_TRUE(LastChildFlag(50000));
}

TEST_F(TreeLineTest, MiddleBranchesDrawAVerticalLineAndLastBranchesBlanks) {
    // ROOT with A (first), B (middle), C (last); A holds X, C holds Y, and
    // X holds Z: X's and Z's lines continue root's column, Y's do not.
    BeginChildren(0);
    StepToChild(0, 1, 3);  // A
    BeginChildren(1);
    int x = StepToChild(1, 1, 1);
    EXPECT_EQ(Utf(Line(2, x, "X", 0).substr(0, 6)), "│  └─ ");
    BeginChildren(2);
    int z = StepToChild(2, 1, 1);
    EXPECT_EQ(Utf(Line(3, z, "Z", 0).substr(0, 9)), "│     └─ ");
    StepToChild(0, 2, 3);  // B
    BeginChildren(1);
    StepToChild(0, 3, 3);  // C
    BeginChildren(1);
    int y = StepToChild(1, 1, 1);
    EXPECT_EQ(Utf(Line(2, y, "Y", 0).substr(0, 6)), "   └─ ");
}

TEST_F(TreeLineTest, NamesAreCutByDepth) {
    // All levels above are last children: the graphics are blanks, three per level.
    struct Case {
        int Depth;
        const char* Name;
        const char* Shown;      // what remains of the name
        size_t LeaderLength;    // characters after it up to column 29
    } cases[] = {
        {5, "ABCDEFGH.IJK", "ABCDEFGH.IJK", 2},  // ends in column 27
        {6, "ABCDEFGH.IJK", "ABCDEFGH.IJ", 0},
        {6, "ABCDEFGH.IJ", "ABCDEFGH.IJ", 0},    // ends in column 29
        {9, "ABCDEFGH.IJK", "AB", 0},
        {10, "ABCDEFGH.IJK", "", 0},
        {14, "ABCDEFGH.IJK", "", 0},
        {5000, "ABCDEFGH.IJK", "", 0},
    };
    for (const Case& c : cases) {
        std::string line = Line(c.Depth, OnlyChild, c.Name, 0);
        ASSERT_EQ(line.size(), 64u) << c.Depth;
        std::string tree = line.substr(0, 29);
        size_t graphics = std::min<size_t>(29, size_t(3 * c.Depth));
        std::string shown = tree.substr(graphics, std::string(c.Shown).size());
        EXPECT_EQ(shown, c.Shown) << c.Depth << " " << c.Name;
        size_t nameEnd = graphics + shown.size();
        EXPECT_EQ(29 - nameEnd, c.LeaderLength) << c.Depth << " " << c.Name;
        if (c.LeaderLength == 2) {
            EXPECT_EQ(Utf(tree.substr(nameEnd)), " ·");
        }
    }
    // At depth 10 the last connector loses its blank to the cut.
    EXPECT_EQ(Utf(Line(10, OnlyChild, "NAME", 0).substr(0, 29)), std::string(27, ' ') + "└─");
}

TEST_F(TreeLineTest, DotsKeepTheParityOfTheNamesLastColumn) {
    for (int depth = 0; depth <= 6; depth++) {
        for (const char* name : {"A", "AB", "ABC", "ABCD", "OLD.BAK", "ABCDEFGH.IJK"}) {
            std::string line = Line(depth, OnlyChild, depth == 0 ? std::string("ROOT") : std::string(name), 0);
            size_t nameEnd = size_t(3 * depth) + (depth == 0 ? 4 : std::string(name).size());  // its last column
            if (nameEnd >= 29) continue;
            for (size_t col = nameEnd + 1; col <= 29; col++) {
                uint8_t want = (col - nameEnd) % 2 == 0 ? 0xFA : ' ';
                EXPECT_EQ(uint8_t(line[col - 1]), want) << "depth " << depth << " " << name << " column " << col;
            }
        }
    }
}

TEST_F(TreeLineTest, AmountsAndTheHyphenField) {
    std::string empty = Line(1, OnlyChild, "EMPTY", 0, false, 0, 0);
    EXPECT_EQ(empty.substr(32, 9), "      0 k");
    EXPECT_EQ(empty[38], '0');  // column 39
    EXPECT_EQ(empty.substr(44, 9), "    -    ");
    EXPECT_EQ(empty[60], '0');  // column 61
    EXPECT_EQ(empty.substr(56, 5), "    0");
    for (int64_t bytes : {1, 999}) EXPECT_EQ(Line(1, OnlyChild, "S", bytes).substr(32, 9), "      1 k") << bytes;
    EXPECT_EQ(Line(1, OnlyChild, "S", 1000).substr(32, 9), "      1 k");
    EXPECT_EQ(Line(1, OnlyChild, "S", 2500).substr(32, 9), "      3 k");
    // & Below is truncated to whole bytes before it is formatted; it shows
    // only for a directory with subdirectories, even when they are empty.
    EXPECT_EQ(Line(1, OnlyChild, "S", 0, true, 1499.9).substr(44, 9), "      1 k");
    EXPECT_EQ(Line(1, OnlyChild, "S", 0, true, 0).substr(44, 9), "      0 k");
    // Amounts beyond 32 bits stay 9 characters wide.
    std::string big = Line(1, OnlyChild, "BIG", int64_t(5) << 40, true, double(int64_t(7) << 40), 3);
    EXPECT_EQ(big.size(), 64u);
    EXPECT_EQ(uint8_t(big[42]), 0xB3);
    EXPECT_EQ(uint8_t(big[54]), 0xB3);
}

TEST_F(TreeLineTest, FileCountsNeverShowCutDigits) {
    struct Case {
        int64_t Files;
        const char* Field;
    } cases[] = {
        {0, "    0"},        {7, "    7"},        {65535, "65535"},    {65536, "65536"},
        {99999, "99999"},    {100000, " 100k"},   {100999, " 100k"},   {1234567, "1234k"},
        {9999999, "9999k"},  {10000000, "  10M"}, {9999999999, "9999M"}, {10000000000, "  10G"},
        {INT64_MAX, "9223P"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFileCount(c.Files), c.Field) << c.Files;
        EXPECT_EQ(Line(1, OnlyChild, "F", 0, false, 0, c.Files).substr(56, 5), c.Field) << c.Files;
    }
}

}  // namespace
