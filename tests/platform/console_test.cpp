// The console's window rules over the cell buffer.
#include "platform/console/console.h"
#include "platform/host/cp437.h"
#include "support/headless_console.h"
#include "support/text_attr.h"

#include <gtest/gtest.h>

namespace {

// Rows count from 1. A blank row gives an empty string: find_last_not_of returns npos, and adding
// 1 wraps it to 0.
std::string Trimmed(const HeadlessConsole& c, int y) {
    std::string s = c.Row(y);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(ConsoleTest, WindowsOutOfOrderOrOffScreenAreIgnored) {
    HeadlessConsole c;
    ConWindow(10, 5, 20, 8);
    // Each entry breaks one rule: bottom past 25, left 0, top 0, left beyond right, top beyond
    // bottom, right past 80. A refused call must leave the former window whole, not partly
    // changed.
    const struct {
        int X1, Y1, X2, Y2;
    } refused[] = {{1, 2, 80, 26}, {0, 1, 10, 10}, {1, 0, 10, 10}, {20, 1, 10, 10}, {1, 10, 10, 9}, {1, 1, 81, 25}};
    for (const auto& w : refused) {
        ConWindow(w.X1, w.Y1, w.X2, w.Y2);
        ConWindowRect r = ConCurrentWindow();
        EXPECT_EQ(r.X1, 10);
        EXPECT_EQ(r.Y1, 5);
        EXPECT_EQ(r.X2, 20);
        EXPECT_EQ(r.Y2, 8);
    }
    ConWindow(1, 2, 80, 25);
    EXPECT_EQ(ConCurrentWindow().Y1, 2);
    // The cursor is told relative to the window, so 1,1 here is column 1 of screen row 2.
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 1);
}

TEST(ConsoleTest, WriteWrapsAtTheEdgeAndScrollsTheWindowOnly) {
    HeadlessConsole c;
    ConGotoXY(1, 1);
    ConWrite("outside");
    ConWindow(5, 3, 9, 4);  // 5 wide, 2 high
    // Twelve characters fill two rows of five and leave two over. The scroll drops ABCDE, and the
    // cursor ends after L, in column 3 of the window's row 2. Screen column 5 is offset 4 in the
    // strings below.
    ConWrite("ABCDEFGHIJKL");
    // ABCDE on row 3, then FGHIJ on row 4, then KL scrolls the window up.
    EXPECT_EQ(c.Row(3).substr(4, 5), "FGHIJ");
    EXPECT_EQ(c.Row(4).substr(4, 5), "KL   ");
    EXPECT_EQ(Trimmed(c, 1), "outside");
    EXPECT_EQ(ConWhereX(), 3);
    EXPECT_EQ(ConWhereY(), 2);
}

TEST(ConsoleTest, ControlCharacters) {
    HeadlessConsole c;
    ConWindow(1, 1, 20, 5);
    ConWrite("abc\rX");
    EXPECT_EQ(Trimmed(c, 1), "Xbc");
    // Backspace only moves the cursor, here from column 2 to 1; it is the Y that replaces the X.
    ConWrite("\x08Y");
    EXPECT_EQ(Trimmed(c, 1), "Ybc");
    ConWrite("\nZ");  // line feed keeps the column
    EXPECT_EQ(Trimmed(c, 2), " Z");
    ConWrite("\x07");  // the bell writes nothing
    EXPECT_EQ(Trimmed(c, 2), " Z");
    // The "!" goes on row 2 after the Z, and only then does the cursor move to column 1 of row 3.
    ConWriteLn("!");
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 3);
    ConGotoXY(1, 1);
    ConWrite("\x08");  // not left of column 1
    EXPECT_EQ(ConWhereX(), 1);
}

TEST(ConsoleTest, InsertAndDeleteRowStayInsideTheWindow) {
    HeadlessConsole c;
    // The window set below covers just the four characters "rowN". The "-long-text" tails lie
    // outside it and must stay put, which shows when a row inside the window is blanked.
    for (int y = 1; y <= 6; y++) {
        ConGotoXY(1, y);
        ConWrite("row" + std::to_string(y) + "-long-text");
    }
    ConWindow(1, 2, 4, 5);  // rows 2..5, columns 1..4
    ConGotoXY(1, 2);        // screen row 3
    // Rows 4 and 5 move up to 3 and 4, and row 5 is blanked within columns 1 to 4. Rows 2 and 6
    // are not touched.
    ConDeleteRow();
    EXPECT_EQ(Trimmed(c, 1), "row1-long-text");
    EXPECT_EQ(Trimmed(c, 2), "row2-long-text");
    EXPECT_EQ(Trimmed(c, 3), "row4-long-text");
    EXPECT_EQ(Trimmed(c, 4), "row5-long-text");
    EXPECT_EQ(Trimmed(c, 5), "    -long-text");
    EXPECT_EQ(Trimmed(c, 6), "row6-long-text");
    ConGotoXY(1, 1);  // screen row 2
    // Window rows 2 to 4 move down one, and the blank left on row 5 by the deletion is pushed out.
    ConInsertRow();
    EXPECT_EQ(Trimmed(c, 2), "    -long-text");
    EXPECT_EQ(Trimmed(c, 3), "row2-long-text");
    EXPECT_EQ(Trimmed(c, 5), "row5-long-text");
    // Deleting the last row of the window just blanks it.
    ConGotoXY(1, 4);
    ConDeleteRow();
    EXPECT_EQ(Trimmed(c, 5), "    -long-text");
    EXPECT_EQ(Trimmed(c, 4), "row4-long-text");
}

TEST(ConsoleTest, ColoursAndClearing) {
    HeadlessConsole c;
    ConTextColour(14);
    ConTextBackground(6);
    EXPECT_EQ(TextAttrNow(), 14 + 16 * 6);
    // A colour of 16 or more sets the blink bit: 19 gives 3 with 0x80, while the ground 6 is kept.
    // The next plain colour, 15, takes blink off again.
    ConTextColour(16 + 3);
    EXPECT_EQ(TextAttrNow(), 0x80 | 3 | (6 << 4));
    ConTextColour(15);
    ConTextBackground(9);  // mod 8
    EXPECT_EQ(TextAttrNow(), 15 + 16 * 1);
    ConWindow(3, 3, 6, 4);
    // Fills with the attribute in force, 31, and puts the cursor at the window's top left, so the
    // "ab" below lands on screen columns 3 and 4.
    ConClearWindow();
    EXPECT_EQ(c.AttrAt(3, 3), 15 + 16);
    EXPECT_EQ(c.AttrAt(6, 4), 15 + 16);
    EXPECT_EQ(c.AttrAt(7, 4), 7);
    ConWrite("ab");
    ConTextBackground(2);
    // Clears from the cursor to the window's edge, screen columns 5 and 6, in the new ground;
    // column 7 keeps its 7.
    ConClearEol();
    EXPECT_EQ(c.CharAt(3, 3), 'a');
    EXPECT_EQ(c.AttrAt(5, 3), 15 + 32);
    EXPECT_EQ(c.AttrAt(7, 3), 7);
    ConGotoXY(5, 1);  // outside the 4-wide window: ignored
    EXPECT_EQ(ConWhereX(), 3);
}

TEST(ConsoleTest, ReadingAKeyPresentsTheScreenFirst) {
    HeadlessConsole c;
    c.Keys("a");
    int before = c.PresentCount;
    EXPECT_EQ(ConReadKey(), 'a');
    EXPECT_EQ(c.PresentCount, before + 1);
    // With the one queued key taken, a further read throws instead of waiting, so a test that asks
    // for too many keys ends.
    EXPECT_THROW(ConReadKey(), HeadlessKeysExhausted);
    // The two numbers are the cursor's first and last scan lines: 3 to 6 counts as the insert
    // shape, 5 to 6 does not. The shape is checked after a present each time.
    ConSetCursorType(3, 6);
    ConPresent();
    EXPECT_TRUE(c.InsertShape);
    ConSetCursorType(5, 6);
    ConPresent();
    EXPECT_FALSE(c.InsertShape);
}

TEST(Cp437Test, GlyphsBothWays) {
    // With false, control codes become their glyphs, as 0x01 does; with true, the text's line ends
    // are kept as a plain line feed.
    EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB\xB3\x01\x1A\xB0\xDB\xFA", false), "╔═╗│☺→░█·");
    EXPECT_EQ(Cp437ToUtf8("a\r\nb", true), "a\nb");
    EXPECT_EQ(Utf8ToCp437("é╔x€", '?'), "\x82\xC9x?");
    // A lead byte with nothing after it is not a whole character and gives the substitute.
    EXPECT_EQ(Utf8ToCp437(std::string("\xC3", 1), '?'), "?");
    for (int b = 1; b < 256; b++) EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b))), b) << b;
}

}  // namespace
