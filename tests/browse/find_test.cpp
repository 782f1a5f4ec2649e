// The find command: which line a text finds, and the box that asks for it.
#include "browse/find.h"

#include "browse/browse_helpers.h"

#include "state/colours.h"
#include "state/state.h"
#include "platform/console/console.h"
#include "platform/host/cp437.h"
#include "support/headless_console.h"
#include "scan/linetable.h"
#include "scan/reportheader.h"
#include "scan/scandriver.h"
#include "support/screen_log.h"
#include "support/text_attr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Cp(const std::string& utf8) { return Utf8ToCp437(utf8, '?'); }

// A report as a scan leaves it: header, tree lines, footer, filler (the
// footer's figures made up).
void StoreReport(const std::vector<std::string>& treeLines) {
    ReleaseReportLines();
    EmptyLineTable();
    DriveText = "C:";
    AddReportHeader();
    for (size_t i = 0; i < treeLines.size(); i++) AddReportLine(Cp(treeLines[i]), i == 0 ? "*" : "\\D");
    AddReportLine(" Free on drive:  12,345 k  of  67,890 k", "*");
    while (LineCount <= 24) AddReportLine(" ", "*");
    LineCount++;
}

const std::vector<std::string> Tree = {
    "ROOT · · · · · · · · · · · ·  │    150 k │  2,962 k │    10 │",
    "├─ APPS · · · · · · · · · · · │      0 k │     12 k │     0 │",
    "│  └─ DOSAPPS · · · · · · · · │     12 k │    -     │     3 │",
    "├─ DOS · · · · · · · · · · ·  │  2,500 k │    -     │    60 │",
    "└─ UTIL · · · · · · · · · · · │     77 k │    300 k │     4 │",
};

class FindTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        StoreReport(Tree);
    }
    void TearDown() override {
        ReleaseReportLines();
        EmptyLineTable();
    }
    // Runs the command from `line` with the keys; gives the line it leaves.
    int Find(int line, const std::string& keys) {
        Con.Keys(keys);
        FindDirectory(line);
        EXPECT_EQ(Con.KeysLeft(), 0u) << "keys left over";
        EXPECT_EQ(LastKey, ' ');
        return line;
    }
};

TEST_F(FindTest, TheFirstLineFromTheRuleDownThatHoldsTheText) {
    struct Case {
        const char* Text;
        int Line;  // 0: none
    } cases[] = {
        {"DOS", 9},           // DOSAPPS is listed before DOS
        {"DOS ", 10},         // the blank counts
        {"UTIL", 11},
        {"ROOT", 7},
        {"2,500", 10},        // a size column
        {"   60 ", 10},       // the file count
        {"C:", 0},            // only on the title line, which is not searched
        {"TREE MAP", 0},      // nor the headings
        {"Free on", 12},      // the footer, as stored (typed text is upper case)
        {"FREE ON", 0},
        {"NOWHERE", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstLineHolding(Cp(c.Text)), c.Line) << c.Text;
    // The rule under the headings is searched.
    EXPECT_EQ(FirstLineHolding(Cp("┼")), 6);
}

TEST_F(FindTest, AMatchOnTheLastLineIsFound) {
    ReleaseReportLines();
    EmptyLineTable();
    for (int i = 1; i <= 30; i++) AddReportLine(i == 30 ? "LAST ONE" : "LINE", "*");
    LineCount++;
    EXPECT_EQ(FirstLineHolding("LAST"), 30);
    EXPECT_EQ(FirstLineHolding("LINE"), 6);
}

TEST_F(FindTest, TypedTextIsUpperCasedAndTheLineComesBack) {
    EXPECT_EQ(Find(6, "dos\r"), 9);
    EXPECT_TRUE(Log.Showed("- Enter Directory To Find -"));
    EXPECT_TRUE(Log.Showed("DOS∙∙∙∙"));
    EXPECT_EQ(Find(6, "util\r"), 11);
    // The text window is the main view's again, in its colours.
    EXPECT_TRUE(TextWindowIsMainArea());
    EXPECT_EQ(TextAttrNow(), Colour(ScreenFg) + 16 * Colour(ScreenBg));
}

TEST_F(FindTest, TheBoxAndItsField) {
    std::string before(reinterpret_cast<const char*>(ScreenCells), ScreenBytes);
    Find(6, "dos\r");
    int asked = Log.LastShowing("DOS∙");  // waiting for Enter
    ASSERT_GE(asked, 0);
    auto row = [&](int y) { return Log.Text(size_t(asked), y, 24, 56); };
    EXPECT_EQ(row(8), "╔═══════════════════════════════╗");
    EXPECT_EQ(row(9), "║                               ║");
    EXPECT_EQ(row(10), "║  - Enter Directory To Find -  ║");
    EXPECT_EQ(row(12), "║       DOS∙∙∙∙∙∙∙∙∙∙∙∙         ║");
    EXPECT_EQ(row(14), "║    The cursor bar will be     ║");
    EXPECT_EQ(row(15), "║    on the found directory     ║");
    EXPECT_EQ(row(17), "╚═══════════════════════════════╝");
    // Closed again: the screen is as it was.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ScreenCells), ScreenBytes), before);
}

TEST_F(FindTest, FifteenCharactersAtMost) {
    ReleaseReportLines();
    EmptyLineTable();
    for (int i = 1; i <= 23; i++) AddReportLine("LINE", "*");
    AddReportLine("ABCDEFGHIJKLMNO", "*");  // exactly the 15 that can be typed
    LineCount++;
    EXPECT_EQ(Find(6, "abcdefghijklmnopqrs\r"), 24);
}

TEST_F(FindTest, GivingUpOrTypingNothingSearchesNothing) {
    struct Case {
        const char* Name;
        std::string Keys;
    } cases[] = {
        {"Esc after typing", "dos\x1b"},
        {"Esc at once", "\x1b"},
        {"Enter on nothing", "\r"},
        {"text deleted again", "d\b\r"},
    };
    for (const Case& c : cases) {
        // No message box: it would wait for a key that is not there.
        EXPECT_EQ(Find(17, c.Keys), 17) << c.Name;
    }
}

TEST_F(FindTest, ATextFoundNowhereIsSaidSoInCapitals) {
    EXPECT_EQ(Find(8, "zz\r "), 8);
    EXPECT_TRUE(Log.Showed("Sorry, could not find \"ZZ\""));
    EXPECT_TRUE(Log.Showed("- PRESS ANY KEY -"));
    // Mixed-case words of the report cannot match what is typed.
    EXPECT_EQ(Find(8, "free on\r\x1b"), 8);
    EXPECT_TRUE(Log.Showed("Sorry, could not find \"FREE ON\""));
}

TEST_F(FindTest, AHugeReportIsSearchedWhole) {
    ReleaseReportLines();
    EmptyLineTable();
    const int lines = 200000;
    for (int i = 1; i < lines; i++) AddReportLine("├─ D" + std::to_string(i) + " · · · · │", "\\D");
    AddReportLine(" Free on drive:  THE END", "*");
    LineCount++;
    EXPECT_EQ(Find(6, "the end\r"), lines);
    EXPECT_EQ(Find(6, "D199999 \r"), lines - 1);
    EXPECT_EQ(Find(6, "D7 \r"), 7);
}

// A drive of host names that the 8.3 names hide: what no report line holds
// is found by the host's name of a directory, case-blind, the first in the
// report's order; only a text in neither is not found.
class HostNameFindTest : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        Tree.Dir("Documents/Reports");
        Tree.Dir("Downloads");
        Tree.Dir("Projects Old/Caf\u00e9");
        Tree.Dir("zeta/documentation");
        Tree.Dir("zeta/Downloads old");
        ASSERT_GT(ScanAndFind("\\ZETA"), 0);
    }
    int Find(int line, const std::string& keys) {
        Console.Keys(keys);
        FindDirectory(line);
        EXPECT_EQ(LastKey, ' ');
        return line;
    }
};

TEST_F(HostNameFindTest, WhatNoLineHoldsIsFoundByTheHostName) {
    const struct {
        const char* Typed;  // UTF-8, as typed (the box makes it upper case)
        const char* Path;   // the line found; "" for none
    } cases[] = {
        {"documents", "\\DOCUME~1"},          // Documents, shown as DOCUME~1
        {"DOCUMENTATION", "\\ZETA\\DOCUME~1"},  // only zeta's
        {"ument", "\\DOCUME~1"},              // in both: the first in the report
        {"ownload", "\\DOWNLO~1"},
        {"loads old", "\\ZETA\\DOWNLO~1"},   // the blank counts
        {"ects ol", "\\PROJEC~1"},
        {"caf\u00e9", "\\PROJEC~1\\CAF_~1"},  // beyond ASCII: as typed
        {"reports", "\\DOCUME~1\\REPORTS"},    // a line holds it: that line
        {"zeta", "\\ZETA"},
        {"nowhere", ""},
        {"cuments/rep", ""},  // one name at a time, not a path
    };
    for (const auto& c : cases) {
        const std::string typed = Cp(c.Typed);
        std::string upper = typed;
        for (char& ch : upper) {
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        }
        const int want = *c.Path ? LineOfPath(c.Path) : 0;
        if (*c.Path) {
            ASSERT_GT(want, 0) << c.Path;
        }
        int found = FirstLineHolding(upper);
        if (found == 0) found = FirstLineByHostName(upper);
        EXPECT_EQ(found, want) << c.Typed;
        // Through the box as the user types it: the bar goes there, or the
        // box says it was not found and the bar stays.
        const int start = 6;
        EXPECT_EQ(Find(start, typed + "\r" + (want ? "" : " ")), want ? want : start) << c.Typed;
        EXPECT_EQ(Console.KeysLeft(), 0u) << c.Typed;
    }
}

}  // namespace
