// The viewer: how the bytes of a file land in the box, and the files it
// cannot open.
#include "state/colours.h"
#include "state/state.h"
#include "browse/browse_helpers.h"
#include "browse/fileview.h"
#include "platform/console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Inside position (x, y) of the box is screen column x + 2, row y + 1.
class FileViewTest : public BrowseTest {
protected:
    // Views a file holding `content` and stops while the box waits for Esc.
    void Show(const std::string& content) {
        // The tests write through the host name and view through the DOS path: f.dat in the tree
        // is opened as C:\F.DAT.
        Tree.FileText("f.dat", content);
        Console.Keys("x");  // ignored: only Esc closes
        // Once the x is used up, the next wait for a key throws, which leaves the box drawn on the
        // screen for the checks that follow.
        EXPECT_THROW(ViewFile("C:\\F.DAT"), HeadlessKeysExhausted);
    }
    // Screen columns 3 to 77 are inside columns 1 to 75, the full width of a text row.
    std::string BoxRow(int y) const { return Cells(3, 77, y + 1); }
    uint8_t Glyph(int x, int y) const { return Console.CharAt(x + 2, y + 1); }
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }
// Forty times "abcd\n" leaves 160 characters once the line feeds are dropped, hence rows of 75, 75
// and 10.
std::string RepeatText(const std::string& text, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += text;
    return s;
}

// After exactly 75 characters the wrap has already moved to row 2, so the CR that follows moves on
// to row 3 and leaves row 2 blank.
TEST_F(FileViewTest, RowsAsTheCarriageReturnsAndTheWidthMakeThem) {
    std::string thirty;
    for (int i = 1; i <= 30; i++) thirty += "line " + std::to_string(i) + "\r\n";
    std::string crOnly;
    // Twenty-one carriage returns put "last" on row 22, the bottom one; the next CR has no row to
    // go to, so "never" must not appear.
    for (int i = 1; i <= 21; i++) crOnly += "r" + std::to_string(i) + "\r";
    const struct {
        const char* What;
        std::string Content;
        std::vector<std::string> Rows;  // rows 1.. as shown; the rest blank
    } cases[] = {
        {"empty file", "", {}},
        {"CR LF lines", "Hello\r\nWorld\r\n", {"Hello", "World"}},
        {"a line feed alone never moves the text", "ab\ncd\n\nef", {"abcdef"}},
        {"a carriage return alone starts a row", "ab\rcd", {"ab", "cd"}},
        {"100 characters: 75 and 25", Repeat('x', 100), {Repeat('x', 75), Repeat('x', 25)}},
        {"exactly 75, then CR LF: the wrap and the CR each start a row", Repeat('a', 75) + "\r\nb",
         {Repeat('a', 75), "", "b"}},
        {"line feeds alone run on and wrap every 75", RepeatText("abcd\n", 40),
         {RepeatText("abcd", 40).substr(0, 75), RepeatText("abcd", 40).substr(75, 75),
          RepeatText("abcd", 40).substr(150)}},
        {"thirty lines: the first 22",
         thirty,
         [] {
             std::vector<std::string> rows;
             for (int i = 1; i <= 22; i++) rows.push_back("line " + std::to_string(i));
             return rows;
         }()},
        {"a CR on row 22 ends the view", crOnly + "last\rnever",
         [] {
             std::vector<std::string> rows;
             for (int i = 1; i <= 21; i++) rows.push_back("r" + std::to_string(i));
             rows.push_back("last");
             return rows;
         }()},
    };
    for (const auto& c : cases) {
        Show(c.Content);
        // Rows past the expected ones are compared with an empty string, so text left over from an
        // earlier case would fail here.
        for (int y = 1; y <= 22; y++) {
            std::string want = y <= int(c.Rows.size()) ? c.Rows[size_t(y - 1)] : "";
            EXPECT_EQ(BoxRow(y), want) << c.What << ", row " << y;
        }
        EXPECT_FALSE(ScreenShows("never")) << c.What;
        EXPECT_EQ(Cells(2, 78, 25), "                             ESC - Exit File View") << c.What;
        // A colour attribute holds the foreground in its low four bits and the background above
        // them, hence the factor 16.
        EXPECT_EQ(Console.AttrAt(2, 25), Colour(ListFg) + 16 * Colour(ListBg)) << c.What;
    }
}

TEST_F(FileViewTest, EveryOtherByteIsItsGlyph) {
    // Tabs, form feeds and end-of-file marks among them.
    std::string bytes;
    for (int b = 0; b < 256; b++) {
        // Line feed draws nothing and carriage return starts a row, so either would upset the one
        // byte, one cell count.
        if (b != 10 && b != 13) bytes.push_back(static_cast<char>(b));
    }
    Show(bytes);
    // 254 bytes: three full rows of 75 and 29 on the fourth, in file order.
    size_t i = 0;
    for (int y = 1; y <= 4; y++) {
        // i runs on across the rows, so cell (1, 2) is compared with bytes[75]; it also stops row
        // 4 after 29 cells.
        for (int x = 1; x <= 75 && i < bytes.size(); x++, i++) {
            ASSERT_EQ(Glyph(x, y), static_cast<uint8_t>(bytes[i])) << x << "," << y;
            // The cell keeps the box's colours.
            ASSERT_EQ(Console.AttrAt(x + 2, y + 1), Colour(ListFg) + 16 * Colour(ListBg));
        }
    }
    EXPECT_EQ(i, bytes.size());
    // The first cell after the last byte: 3 * 75 + 29 = 254, so column 30 of row 4 stays blank.
    EXPECT_EQ(Glyph(30, 4), ' ');
    // Byte 1 is the second of the file, byte 26 (above 13) the 25th.
    EXPECT_EQ(Cells(4, 4, 2), "☺");
    // Without byte 10, byte 26 has index 24 + 1 = 25 as its inside column, which is screen column
    // 27.
    EXPECT_EQ(Cells(27, 27, 2), "→");
}

TEST_F(FileViewTest, AReadOnlyFileCanBeViewed) {
    Tree.FileText("ro.txt", "kept as it is\r\n");
    // With no write permission left, the view must work from an open for reading.
    Tree.Chmod("ro.txt", 0444);
    Console.Keys("");
    EXPECT_THROW(ViewFile("C:\\RO.TXT"), HeadlessKeysExhausted);
    EXPECT_EQ(BoxRow(1), "kept as it is");
}

TEST_F(FileViewTest, EscClosesAndTheScreenComesBack) {
    Tree.FileText("a.txt", "text");
    // The window starts at row 1, so the rows 2 to 25 checked at the end can only have been set
    // during the view.
    ConWindow(1, 1, 80, 25);
    ConWriteLn("under the box");
    std::string before = Console.Row(1);
    // 13 is not among the keys sent below, so a viewer that stored its keys in LastKey would be
    // noticed.
    LastKey = 13;
    Console.Keys(std::string("aQ") + Extended('H') + "\x1b");
    ViewFile("C:\\A.TXT");
    // Nothing left over means that the letters and the extended key were read without closing the
    // box, and Esc was the last key taken.
    EXPECT_EQ(Console.KeysLeft(), 0u);
    EXPECT_EQ(Console.Row(1), before);
    EXPECT_EQ(LastKey, 13) << "the caller's key is left alone";
    ConWindowRect w = ConCurrentWindow();
    EXPECT_EQ(w.Y1, 2);
    EXPECT_EQ(w.Y2, 25);
}

TEST_F(FileViewTest, AFileThatCannotBeOpenedGetsTheMessage) {
    Tree.Dir("dir");
    // The path grows to 131 characters: 11 for the drive and first name, 12 * 9 for the further
    // names and 12 for the file. Its last 68 are expected after the three dots.
    std::string longPath = "C:\\" + Repeat('A', 8);
    for (int i = 0; i < 12; i++) longPath += std::string("\\") + Repeat(char('B' + i), 8);
    longPath += "\\MISSING.TXT";
    const struct {
        const char* What;
        std::string Path;
        std::string Shown;
    } cases[] = {
        {"no such file", "C:\\NOPE.TXT", "C:\\NOPE.TXT"},
        {"a directory", "C:\\DIR", "C:\\DIR"},
        {"a path wider than the box keeps its end", longPath, "..." + longPath.substr(longPath.size() - 68)},
    };
    for (const auto& c : cases) {
        Console.Keys("");
        // The exception shows that the message waits for a key; with none queued it is still on
        // the screen for the checks below.
        EXPECT_THROW(ViewFile(c.Path), HeadlessKeysExhausted) << c.What;
        EXPECT_TRUE(ScreenShows("Sorry, error trying to view file")) << c.What;
        EXPECT_TRUE(ScreenShows(c.Shown)) << c.What;
        EXPECT_FALSE(ScreenShows("ESC - Exit File View")) << c.What;
        // Any key closes the message; the viewer's box never opens.
        ConWindow(1, 1, 80, 25);
        ConClearWindow();
        // One key must be enough for a normal return: a viewer box opening after the message would
        // wait for another key and throw.
        Console.Keys(" ");
        ViewFile(c.Path);
        EXPECT_EQ(Console.KeysLeft(), 0u) << c.What;
    }
}

}  // namespace
