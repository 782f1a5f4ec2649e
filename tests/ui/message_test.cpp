// Message boxes, centred writing and the gauge.
#include "ui/box_rect.h"
#include "ui/centred.h"
#include "ui/gauge.h"
#include "ui/messagebox.h"

#include "state/colours.h"
#include "state/state.h"
#include "platform/console/console.h"
#include "support/headless_console.h"
#include "support/text_attr.h"
#include "ui/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Remembers the screen at the moment the box waits for its key: the
// largest frame shown, and the rows of that screen.
struct BoxSeen {
    Rect Largest{0, 0, 0, 0};
    std::vector<std::string> Rows;  // CP437, at the first present with the largest frame
};

// Scans the 80 by 25 cells, each a character byte and an attribute byte, keeping the first
// top-left corner (201) and the last bottom-right one (188). The cells are copied into `Rows`
// because the screen goes on changing after the present.
void Watch(const uint8_t* cells, void* context) {
    auto* seen = static_cast<BoxSeen*>(context);
    Rect r{0, 0, 0, 0};
    for (int i = 0; i < 2000; i++) {
        // Column 0 marks "no corner yet", since real columns start at 1. Cell 184, for example,
        // gives column 184 % 80 + 1 = 25 and row 184 / 80 + 1 = 3.
        if (cells[i * 2] == 201 && r.X1 == 0) r = {i % 80 + 1, i / 80 + 1, 0, 0};
        if (cells[i * 2] == 188) {
            r.X2 = i % 80 + 1;
            r.Y2 = i / 80 + 1;
        }
    }
    if (r.X1 == 0) return;
    // Strictly larger, so later frames of equal or smaller size, such as those of a shrinking box,
    // leave the kept rows alone. OpenFramedWindow draws the full-size frame after its last
    // ConDelay, so no step of its animation has that size.
    if ((r.X2 - r.X1) * (r.Y2 - r.Y1) > (seen->Largest.X2 - seen->Largest.X1) * (seen->Largest.Y2 - seen->Largest.Y1)) {
        seen->Largest = r;
        seen->Rows.clear();
        for (int y = 1; y <= ScreenRows; y++) {
            std::string row;
            for (int x = 1; x <= ScreenColumns; x++) row.push_back(static_cast<char>(cells[(y - 1) * 160 + (x - 1) * 2]));
            seen->Rows.push_back(row);
        }
    }
}

// Hooks `Watch` to each present of the headless console, so a test can check what the box looked
// like after MessageBox has returned and put the screen back. Keys must be queued before the call,
// which reads them itself.
class MessageBoxTest : public ::testing::Test {
protected:
    HeadlessConsole Con;
    BoxSeen Seen;
    void SetUp() override {
        InitColourSets();
        Con.OnPresent = Watch;
        Con.PresentContext = &Seen;
    }
    // Queues keys: a negative value is the extended key of that scan code.
    void QueueKeys(const std::vector<int>& keys) {
        for (int k : keys) {
            if (k < 0) {
                Con.ExtendedKey(static_cast<uint8_t>(-k));
            } else {
                Con.Key(static_cast<uint8_t>(k));
            }
        }
    }
    // Columns x1 to x2 of screen row y as the box showed them.
    std::string Cols(int y, int x1, int x2) const {
        // Both ends count, from 1: Cols(4, 26, 54) is substr(25, 29) of Rows[3]. `Rows` is empty
        // until a frame has been seen, so the tests assert `Largest` first.
        return Seen.Rows[static_cast<size_t>(y - 1)].substr(static_cast<size_t>(x1 - 1), static_cast<size_t>(x2 - x1 + 1));
    }
};

// The box spans 40 - half to 40 + half, where half is the longer length div 2 plus 3, at least 10.
// For 40 characters that is 23, so columns 17 to 63; a second line adds one row.
TEST_F(MessageBoxTest, BoxIsSizedByTheLongerLine) {
    struct Case {
        std::string Line1, Line2;
        Rect Box;
    } cases[] = {
        {"Oops", "", {30, 3, 50, 9}},                                      // half raised to 10
        {std::string(30, 'a'), std::string(40, 'b'), {17, 3, 63, 10}},     // second line sets it
        {std::string(40, 'a'), std::string(30, 'b'), {17, 3, 63, 10}},
        {std::string(26, 'c'), std::string(26, 'd'), {24, 3, 56, 10}},     // equal lengths
        {std::string(14, 'e'), "", {30, 3, 50, 9}},                        // 14 div 2 + 3 = 10
        {std::string(15, 'e'), "", {30, 3, 50, 9}},
        {std::string(16, 'e'), "", {29, 3, 51, 9}},
    };
    for (const Case& c : cases) {
        // Without the reset a smaller box could not replace the larger one of an earlier case. The
        // assignment keeps the object in place, so `PresentContext` still points to it.
        Seen = BoxSeen{};
        Con.Keys("x");
        MessageBox(c.Line1, c.Line2, false);
        EXPECT_EQ(Seen.Largest, c.Box) << c.Line1 << "/" << c.Line2;
    }
}

TEST_F(MessageBoxTest, ShowsTheLinesAndThePromptCentredInTheBox) {
    Con.Keys("x");
    MessageBox("Sorry, could not find \"X\"", "", false);
    ASSERT_EQ(Seen.Largest, (Rect{25, 3, 55, 9}));  // 25 characters: half = 12 + 3
    // Inside: columns 26 to 54 (29 wide), rows 4 to 8: an empty row, the
    // line, an empty row, the prompt.
    EXPECT_EQ(Cols(4, 26, 54), std::string(29, ' '));
    EXPECT_EQ(Cols(5, 26, 54), "  Sorry, could not find \"X\"  ");
    EXPECT_EQ(Cols(6, 26, 54), std::string(29, ' '));
    // The prompt has 17 characters in 29 columns, so (29 - 17) / 2 = 6 blanks stand in front.
    EXPECT_EQ(Cols(7, 26, 54), "      - PRESS ANY KEY -      ");
    EXPECT_EQ(Cols(8, 26, 54), std::string(29, ' '));
    EXPECT_EQ(Cols(9, 25, 55), std::string("\xC8") + std::string(29, '\xCD') + "\xBC");
}

TEST_F(MessageBoxTest, TwoLinesStandOneUnderTheOther) {
    // The yes/no form passes over "x"; "n" ends it.
    Con.Keys("xn");
    MessageBox("ERROR! File exists already!", "Overwrite old file?", true);
    ASSERT_EQ(Seen.Largest, (Rect{24, 3, 56, 10}));
    EXPECT_EQ(Cols(5, 25, 55), "  ERROR! File exists already!  ");
    EXPECT_EQ(Cols(6, 25, 55), "      Overwrite old file?      ");
    EXPECT_EQ(Cols(7, 25, 55), std::string(31, ' '));
    EXPECT_EQ(Cols(8, 25, 55), "       Y - YES    N - No       ");
}

TEST_F(MessageBoxTest, AnyKeyFormTakesOneKeyAndIsYesOnlyForY) {
    struct Case {
        std::vector<int> Keys;  // -n: extended key with scan code n
        bool Result;
    } cases[] = {
        {{'x'}, false}, {{'y'}, true}, {{'Y'}, true}, {{'n'}, false}, {{13}, false}, {{27}, false},
        {{-89}, true},  // an extended key with the code of "Y"
        {{-72}, false},
    };
    for (const Case& c : cases) {
        QueueKeys(c.Keys);
        Con.Keys("!");  // must stay unread
        EXPECT_EQ(MessageBox("Line", "", false), c.Result);
        EXPECT_EQ(Con.KeysLeft(), 1u);
        // Takes the "!" away, so the next case starts with an empty queue.
        ConReadKey();
    }
}

// Enter, Esc and other keys, which end the any-key form with false, must not answer here: the
// first case goes on to its "n".
TEST_F(MessageBoxTest, YesNoFormWaitsForYOrN) {
    struct Case {
        std::vector<int> Keys;
        bool Result;
    } cases[] = {
        {{'a', 13, 27, -72, 'n'}, false},
        {{'x', 'Y'}, true},
        {{'y'}, true},
        {{'N'}, false},
        {{-80, -89}, true},  // scan code 89 counts as "Y"
        {{-78}, false},      // and 78 as "N"
    };
    for (const Case& c : cases) {
        QueueKeys(c.Keys);
        Con.Keys("!");
        EXPECT_EQ(MessageBox("Delete it?", "Really?", true), c.Result);
        EXPECT_EQ(Con.KeysLeft(), 1u);
        ConReadKey();
    }
}

TEST_F(MessageBoxTest, RestoresTheScreenAndLeavesMainAreaAndLastKey) {
    // Sets the character bytes only. Digits make a cell left unrestored show up, and none of them
    // is a corner code that `Watch` looks for.
    for (int i = 0; i < ScreenBytes; i += 2) ScreenCells[i] = static_cast<uint8_t>('0' + (i / 2) % 10);
    std::vector<uint8_t> before(ScreenCells, ScreenCells + ScreenBytes);
    // A window unlike the main area, so the check below proves that the box sets the main area
    // rather than putting the caller's window back.
    ConWindow(10, 10, 20, 20);
    LastKey = 'q';
    Con.Keys("y");
    EXPECT_TRUE(MessageBox("One", "Two", true));
    EXPECT_EQ(std::vector<uint8_t>(ScreenCells, ScreenCells + ScreenBytes), before);
    EXPECT_EQ(LastKey, 'q');
    ConWindowRect w = ConCurrentWindow();
    EXPECT_EQ((Rect{w.X1, w.Y1, w.X2, w.Y2}), (Rect{1, 2, 80, 25}));
    EXPECT_EQ(TextAttrNow(), Colour(WarningFg) + 16 * Colour(WarningBg));
}

TEST_F(MessageBoxTest, AnOverlongLineIsShortenedKeepingItsEnd) {
    // 3 + 90 + 8 = 101 characters. Cut to 71, "..." leaves room for the last 68: 60 of the D's and
    // the 8 of "\END.TXT".
    std::string path = "C:\\" + std::string(90, 'D') + "\\END.TXT";
    Con.Keys("x");
    MessageBox(path, "Overwrite old file?", false);
    // 71 characters: half = 35 + 3 = 38, the box reaches column 78.
    EXPECT_EQ(Seen.Largest, (Rect{2, 3, 78, 10}));
    std::string shown = "..." + std::string(60, 'D') + "\\END.TXT";
    ASSERT_EQ(shown.size(), 71u);
    EXPECT_EQ(Cols(5, 3, 77), "  " + shown + "  ");
}

class CentredTest : public ::testing::Test {
protected:
    HeadlessConsole Con;
};

TEST_F(CentredTest, CentresOnTheCurrentLineOfTheWindow) {
    ConWindow(11, 5, 29, 8);  // 19 columns
    ConTextColour(14);
    ConTextBackground(1);
    ConGotoXY(1, 2);
    WriteCentred(std::string(17, 'a'));
    // Window row 2 is screen row 5 + 2 - 1 = 6, and offset 10 is column 11, the window's left
    // edge.
    EXPECT_EQ(Con.Row(6).substr(10, 19), std::string(" ") + std::string(17, 'a') + " ");
    EXPECT_EQ(Con.AttrAt(11, 6), 0x1E);  // the blanks take the text attribute
    EXPECT_EQ(Con.AttrAt(29, 6), 7);     // nothing after the text
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 3);

    WriteCentredNoBreak("abc");  // (19 - 3) / 2 = 8 blanks
    EXPECT_EQ(Con.Row(7).substr(10, 19), std::string(8, ' ') + "abc" + std::string(8, ' '));
    // 8 blanks and 3 letters leave the cursor in column 12, as no line end follows.
    EXPECT_EQ(ConWhereX(), 12);
    EXPECT_EQ(ConWhereY(), 3);

    ConGotoXY(1, 4);
    WriteCentredNoBreak("ab");  // odd room: the extra blank goes after
    EXPECT_EQ(Con.Row(8).substr(10, 10), std::string(8, ' ') + "ab");
}

TEST_F(CentredTest, TextWiderThanTheWindowGetsNoBlanks) {
    ConWindow(11, 5, 20, 8);  // 10 columns
    // 12 characters do not fit in 10 columns, so the text starts at the left edge and the console
    // wraps the last two.
    WriteCentredNoBreak("0123456789AB");
    EXPECT_EQ(Con.Row(5).substr(10, 10), "0123456789");
    EXPECT_EQ(Con.Row(6).substr(10, 2), "AB");
}

class GaugeTest : public ::testing::Test {
protected:
    HeadlessConsole Con;
    std::string Bar(int full, int light) {
        return std::string(static_cast<size_t>(full), static_cast<char>(219)) +
               std::string(static_cast<size_t>(light), static_cast<char>(176));
    }
};

TEST_F(GaugeTest, FullAndLightBlocksCentredOnTheRow) {
    struct Case {
        double Done, Total;
        int Width, Full;
    } cases[] = {
        {1, 3, 40, 13}, {0, 0, 40, 0}, {5, 3, 40, 40}, {3, 3, 40, 40}, {1, 2, 5, 3},  // 2.5 goes up
        {1, 4, 6, 2},                                                                 // 1.5 goes up
        {-1, 3, 40, 0}, {1, 0, 10, 10},                                               // total 0 counts as 1
        {1, 2, 57, 29}, {1, 2, 0, 0},
    };
    for (const Case& c : cases) {
        ConWindow(1, 1, 80, 25);
        // Some neighbouring cases expect the same bar, so one left over from the case before could
        // pass for a new one.
        ConClearWindow();
        ConWindow(11, 11, 69, 15);  // 59 columns
        // Starts in mid-row, since ShowGauge must go back to column 1 itself before centring.
        ConGotoXY(30, 3);
        ShowGauge(c.Done, c.Total, c.Width);
        int blanks = (59 - c.Width) / 2;
        std::string expect = std::string(static_cast<size_t>(blanks), ' ') + Bar(c.Full, c.Width - c.Full);
        EXPECT_EQ(Con.Row(13).substr(10, expect.size()), expect) << c.Done << "/" << c.Total << " " << c.Width;
        EXPECT_EQ(ConWhereY(), 3);  // no line end
        // For width 40 the blanks are (59 - 40) / 2 = 9, so the cursor ends in column 50. Width 57
        // ends in column 59, still inside the window.
        EXPECT_EQ(ConWhereX(), 1 + blanks + c.Width);
    }
}

TEST_F(GaugeTest, WidthOfTheWholeScreen) {
    ConWindow(1, 1, 80, 25);
    ConGotoXY(5, 10);
    // 78 is the most full blocks GaugeBlocks gives; one blank is left on either side of the 80
    // columns.
    ShowGauge(1, 2, 78);
    EXPECT_EQ(Con.Row(10), std::string(" ") + Bar(39, 39) + " ");
}

}  // namespace
