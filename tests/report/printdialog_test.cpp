// The print dialog: its box, its two options and their keys.
#include "print_fixture.h"

#include "platform/console/console.h"
#include "support/text_attr.h"

#include <sys/stat.h>

namespace {

using namespace printtest;

// Absolute screen positions of the labels and the pointer.
constexpr int DestinationY = 9, LineDrawY = 11;
// Each column is the blank just before a label: LPT1 itself starts at column 35, YES at column 40.
// A blank still carries the label's background, so the colour of that one cell tells whether the
// option is chosen.
const int DestinationX[] = {34, 40, 46};
const int LineDrawX[] = {39, 50};

// Options count from 1 and PointerY is a screen row. 0 means nothing was found, so a dialog that
// highlights nothing can't pass for one on its first option.
struct Shown {
    int Destination = 0, LineDraw = 0, PointerY = 0;
};

// What the dialog showed while it waited for its next key.
Shown WhatTheDialogShows() {
    // ScreenCells holds two bytes a cell, character then attribute, in rows of 160 bytes, while x
    // and y count from 1. For x = 34, y = 9 the attribute is at 8 * 160 + 33 * 2 + 1 = 1347.
    auto chosen = [](int x, int y) {
        return ScreenCells[(y - 1) * 160 + (x - 1) * 2 + 1] == Colour(DialogFg) + 16 * Colour(ChosenOptionBg);
    };
    Shown s;
    // The loop runs on after a match so that a second highlighted label is caught.
    for (int d = 0; d < 3; d++) {
        if (chosen(DestinationX[d], DestinationY)) {
            EXPECT_EQ(s.Destination, 0) << "two destinations chosen";
            s.Destination = d + 1;
        }
    }
    for (int l = 0; l < 2; l++) {
        if (chosen(LineDrawX[l], LineDrawY)) {
            EXPECT_EQ(s.LineDraw, 0) << "two line draw values chosen";
            s.LineDraw = l + 1;
        }
    }
    for (int y : {DestinationY, LineDrawY}) {
        // Bytes 196 and 16 are ─ and ► in code page 437. Offsets 19 and 20 are columns 20 and 21,
        // where the arrow stands in the box.
        if (ScreenCells[(y - 1) * 160 + 19 * 2] == 196 && ScreenCells[(y - 1) * 160 + 20 * 2] == 16) {
            EXPECT_EQ(s.PointerY, 0) << "two pointers";
            s.PointerY = y;
        }
    }
    return s;
}

TEST_F(PrintTest, TheDialogBox) {
    Con.Keys(Esc);
    PrintReport();
    // PrintReport has returned and the dialog is gone from the screen, so the box is looked up in
    // the logged screens.
    int shown = Log.LastShowing("--- Ready To Print ---");
    ASSERT_GE(shown, 0);
    const char* rows[] = {
        "╔═══════════════════════════════════════════╗",
        "║                                           ║",
        "║          --- Ready To Print ---           ║",
        "║                                           ║",
        "║ ─► Print to:   LPT1  LPT2  FILE           ║",
        "║                                           ║",
        "║    Use Line Draw:   YES(╔║═)   NO(/|-)    ║",
        "║                                           ║",
        "║     ENTER to Print    ↑↓→← to change      ║",
        "║                                           ║",
        "╚═══════════════════════════════════════════╝",
    };
    for (int y = 5; y <= 15; y++) EXPECT_EQ(Log.Text(size_t(shown), y, 18, 62), rows[y - 5]) << y;
    // The labels that are not chosen are in the dialog's colours.
    EXPECT_EQ(Log.Attr(size_t(shown), 40, 9), Colour(DialogFg) + 16 * Colour(DialogBg));
    // Column 40 of row 9 belongs to LPT2 and column 50 of row 11 to NO; a new dialog has LPT1 and
    // YES chosen.
    EXPECT_EQ(Log.Attr(size_t(shown), 50, 11), Colour(DialogFg) + 16 * Colour(DialogBg));
}

// The letters M, K, P and H are the second bytes of the arrow keys' two-byte codes. In the case
// that mixes both options, Right gives LPT2, Down and Left wrap YES to NO, then Up and Right go on
// from LPT2 to FILE: {3, 2, DestinationY}.
TEST_F(PrintTest, OptionsWrapAroundAndLettersActAsArrows) {
    struct Case {
        const char* Name;
        std::string Keys;
        Shown Expect;
    } cases[] = {
        {"every call starts afresh", "", {1, 1, DestinationY}},
        {"right", Right, {2, 1, DestinationY}},
        {"right twice", Right + Right, {3, 1, DestinationY}},
        {"right on FILE gives LPT1", Right + Right + Right, {1, 1, DestinationY}},
        {"left on LPT1 gives FILE", Left, {3, 1, DestinationY}},
        {"down", Down, {1, 1, LineDrawY}},
        {"down on line draw goes to print to", Down + Down, {1, 1, DestinationY}},
        {"up on print to goes to line draw", Up, {1, 1, LineDrawY}},
        {"right on YES gives NO", Down + Right, {1, 2, LineDrawY}},
        {"right on NO gives YES", Down + Right + Right, {1, 1, LineDrawY}},
        {"left on YES gives NO", Down + Left, {1, 2, LineDrawY}},
        {"each option keeps its value", Right + Down + Left + Up + Right, {3, 2, DestinationY}},
        {"M is right", "m", {2, 1, DestinationY}},
        {"K is left", "K", {3, 1, DestinationY}},
        {"P is down", "p", {1, 1, LineDrawY}},
        {"H is up", "h", {1, 1, LineDrawY}},
        {"other keys do nothing", "x7 " + std::string("\0;", 2), {1, 1, DestinationY}},
    };
    for (const Case& c : cases) {
        Con.Keys(c.Keys);
        // Without Enter or Esc the dialog stops where it waits for a key.
        EXPECT_THROW(PrintReport(), HeadlessKeysExhausted) << c.Name;
        // The exception left the dialog on the screen, so its state can be read straight from
        // ScreenCells.
        Shown s = WhatTheDialogShows();
        EXPECT_EQ(s.Destination, c.Expect.Destination) << c.Name;
        EXPECT_EQ(s.LineDraw, c.Expect.LineDraw) << c.Name;
        EXPECT_EQ(s.PointerY, c.Expect.PointerY) << c.Name;
    }
}

TEST_F(PrintTest, EscPrintsNothingAndAsksForNoName) {
    ::setenv("DORVA_LPT1", Host("lpt1.out").c_str(), 1);
    ::setenv("DORVA_LPT2", Host("lpt2.out").c_str(), 1);
    // The copy takes in characters and attributes, so a colour left behind would show up too.
    std::string before(reinterpret_cast<const char*>(ScreenCells), ScreenBytes);
    for (const std::string& keys : {Esc, Right + Esc, Right + Right + Esc, Down + Right + Esc}) {
        Print(keys);
        EXPECT_FALSE(Log.Showed("Please Enter The File Name To Print To:"));
    }
    struct stat st;
    // stat gives 0 for a file that exists, even an empty one, so a destination merely created
    // would fail here.
    EXPECT_NE(::stat(Host("lpt1.out").c_str(), &st), 0);
    EXPECT_NE(::stat(Host("lpt2.out").c_str(), &st), 0);
    EXPECT_NE(::stat(Host("DORVA.RPT").c_str(), &st), 0);
    // The screen is back as it was; the text window and colours are the view's.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ScreenCells), ScreenBytes), before);
    EXPECT_TRUE(TextWindowIsMainArea());
    EXPECT_EQ(TextAttrNow(), Colour(ScreenFg) + 16 * Colour(ScreenBg));
}

TEST_F(PrintTest, TheDialogShrinksOnTheProgressBackground) {
    Print(Esc);
    // The first frame of the closing animation, one cell inside the box.
    int frame = -1;
    // The open box spans columns 18 to 62 and rows 5 to 15, so one cell inside puts ╔ (201) at 19,
    // 6 and ╝ (188) at 61, 14. The last match wins, which passes over a frame of that size drawn
    // earlier.
    for (size_t n = 0; n < Log.Screens.size(); n++) {
        if (Log.Char(n, 19, 6) == 201 && Log.Char(n, 61, 14) == 188) frame = int(n);
    }
    ASSERT_GE(frame, 0);
    EXPECT_EQ(Log.Attr(size_t(frame), 19, 6), Colour(DialogFg) + 16 * Colour(ProgressBg));
}

}  // namespace
