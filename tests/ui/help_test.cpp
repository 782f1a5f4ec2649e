// The help viewer: the ten pages as they must read, paging, and the
// screen it leaves behind.
#include "ui/help.h"

#include "state/colours.h"
#include "state/state.h"
#include "platform/console/console.h"
#include "support/headless_console.h"
#include "support/screen_log.h"
#include "ui/helppages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The rows of each page from inside row 5, as they must read (UTF-8).
// Rows that line up as a block are padded to one length.
const std::vector<std::vector<std::string>> ExpectedPages = {
    {
        "  Screen #              Topics           ",
        "════════════        ═════════════════════",
        "     1               This Index          ",
        "     2               Key Quick-List      ",
        "     3               Browsing the list   ",
        "     4               LOOK at a directory ",
        "     5               PRINT report        ",
        "     6               FIND a directory    ",
        "     7               NEW drive selection ",
        "     8               KILL a directory    ",
        "     9               SHELL to DOS        ",
        "    10               Command Line Options",
    },
    {
        "Actions Available From The Main View Screen",
        "═════════════════════════════════════════════",
        "",
        " ↑↓→←   - Scroll Screen     ",
        " ENTER  - View File List    ",
        " P      - Print DORVA Report",
        " F      - Directory Find    ",
        " N      - Read New Drive    ",
        " K      - Kill Directory    ",
        " F10    - Shell To DOS      ",
    },
    {
        "",
        "From the tree view area you have several options:",
        "Browse, Print, Search, New Drive, and Quit",
        "",
        "BROWSE is simply looking at your tree structure.",
        "",
        "You can move your cursor bar with these keys:",
        "Up Arrow, Down Arrow, PgUp, PgDn, Home, and End",
        "",
    },
    {
        "",
        "Also available from the tree view area is the",
        "Look at Directory function.",
        "",
        "LOOK at directory allows you to see the files",
        "within the directory your cursor bar is on.",
        "",
        "Simply move down to the one you want and press ENTER.",
        "You can scroll the list up and down, ESC will quit.",
        "",
        "From here you can also press ENTER on a file to view it.",
        "",
    },
    {
        "",
        "Print Chart is available from the tree view area.",
        "",
        "PRINT will dump the directory tree to a file or printer.",
        "Pressing \"P\" from the tree view will pop up a list of options.",
        "",
        "Use the Up/Down arrows to select which item to edit",
        "Left/Right arrows change the option selected",
        "",
        "Press ENTER to start printing, or ESC to abort",
        "",
    },
    {
        "",
        "Directory Search is available from the tree view area.",
        "",
        "FIND will attempt to find a directory that matches the",
        "one you request. Press \"F\" from the tree view, and enter",
        "the first few letters of a directory name to find, and",
        "DORVA will move to the first one it finds.",
        "",
        "ESC will abort the find and return to the tree view.",
        "",
    },
    {
        "",
        "New Drive is available from the tree view area.",
        "",
        "NEW DRIVE will re-read all directory information",
        "from the disk. When using floppies, just chose the",
        "same drive to read the new disk. Select the new drive",
        "by pressing the correct DOS drive letter.",
        "",
        "ESC will abort and return to the tree view.",
        "",
    },
    {
        "",
        "KILL will delete all files in a directory, and remove",
        "that directory from the drive. All subdirectories are",
        "deleted too! In this tree structure:",
        "├─ STUFF                                             ",
        "│  └─ ABCD      If ABCD was KILLed, all directories  ",
        "│     └─ AZZ    that start with \"A\" would be deleted.",
        "├─ III                                               ",
        "│  ├─ BBB                                            ",
        "│  └─ MMM              > > > BE CAREFULL < < <       ",
        "",
        "ESC will abort at any point and return to the tree view.",
    },
    {
        "",
        "You can Shell to DOS from the tree view area.",
        "",
        "SHELL will swap memory to EMS or a disk file and",
        "execute any DOS command or program you want.",
        "",
        "Please see the documentation for important information",
        "and tips for using the Shell command.",
        "",
        "ESC will abort and return to the tree view.",
        "",
    },
    {
        "",
        "DORVA has options available from the command line,",
        "and can be combined in any order you want.",
        "",
        "- To indicate which drive to use, give the drive letter",
        "- /LCD   Laptop color set                              ",
        "- /M     Memory buffer on reads (default)              ",
        "- /D     Disk buffer on reads                          ",
        "",
        "Examples:     DORVA c:        ",
        "              DORVA F: /LCD /D",
        "",
    },
};

// The extended keys are two bytes, a 0 and then the scan code. The explicit length is needed
// because a string built from the bare literal would end at the leading 0 and be empty.
const std::string PgUp("\0I", 2), PgDn("\0Q", 2), Esc = "\x1b";

// The inside is columns 4 to 76 (73 wide) and rows 4 to 21.
constexpr int InsideX1 = 4, InsideX2 = 76, InsideY1 = 4;

// Pads a text to the 73 columns of the inside. The length is passed in glyphs, since size() counts
// UTF-8 bytes, and it must not exceed 73 or the unsigned subtraction wraps. An odd remainder goes
// to the right: 44 glyphs leave 29 blanks, 14 before and 15 after.
std::string Centred(const std::string& utf8, size_t length) {
    std::string row = std::string((73 - length) / 2, ' ') + utf8;
    return row + std::string(73 - (73 - length) / 2 - length, ' ');
}

// Counts the bytes that start a character by skipping UTF-8 continuation bytes, whose top two bits
// are 10. A box-drawing character such as "├" has three bytes and counts once.
size_t Glyphs(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

class HelpTest : public ScreenTest {
protected:
    // Inside row r of the screen as it is now, as UTF-8.
    std::string InsideRow(int r) const {
        // Rows count from 1 at the top of the inside, so r = 1 is screen row 4. The screen holds
        // one CP437 byte per cell; converting the 73 cells lets them be compared with the UTF-8
        // literals above.
        std::string cp;
        for (int x = InsideX1; x <= InsideX2; x++) cp.push_back(static_cast<char>(Con.CharAt(x, InsideY1 + r - 1)));
        return Cp437ToUtf8(cp, false);
    }
    // The page the box shows while it waits after these keys.
    int PageAfter(const std::string& keys) {
        // The script holds no Esc, so ShowHelp reads on until the console runs out of keys and
        // throws. That leaves the last page drawn on the screen, where it can be read, and no keys
        // over for the next call. Each call starts again at page 1.
        Con.Keys(keys);
        EXPECT_THROW(ShowHelp(), HeadlessKeysExhausted);
        std::string header = InsideRow(4);
        EXPECT_EQ(header.substr(0, 12), " HELP! Page ");
        // The prefix checked above is 12 characters long, so the number starts at index 12. stoi
        // stops at the blank after it: "10 of 10" gives 10.
        return std::stoi(header.substr(12));
    }
};

TEST_F(HelpTest, EveryPageAsListed) {
    for (int page = 1; page <= HelpPageCount; page++) {
        std::string keys;
        // Page n is reached with n - 1 presses, so every later page is drawn over the ones before
        // it. Text left behind from a previous page would show up in the row comparisons.
        for (int i = 1; i < page; i++) keys += PgDn;
        Con.Keys(keys);
        EXPECT_THROW(ShowHelp(), HeadlessKeysExhausted);
        EXPECT_EQ(InsideRow(1), std::string(73, ' ')) << page;
        // The 39 is the glyph count of the title, which leaves 17 blanks on either side.
        EXPECT_EQ(InsideRow(2), Centred("░░▒▒▓▓██ Dorvarium Version 2.4 ██▓▓▒▒░░", 39)) << page;
        EXPECT_EQ(InsideRow(3), std::string(73, ' ')) << page;
        // Unlike the other rows the header is not centred: it starts at the first inside column
        // and is padded on the right to 73.
        std::string header = " HELP! Page " + std::to_string(page) + " of 10  ";
        EXPECT_EQ(InsideRow(4), header + std::string(73 - header.size(), ' ')) << page;
        const std::vector<std::string>& rows = ExpectedPages[size_t(page - 1)];
        for (int r = 5; r <= 17; r++) {
            size_t i = size_t(r - 5);
            // Pages list fewer rows than the 13 compared here. A missing row counts as empty text,
            // which Centred turns into 73 blanks, so the rest of the page must really be clear.
            std::string text = i < rows.size() ? rows[i] : "";
            EXPECT_EQ(InsideRow(r), Centred(text, Glyphs(text))) << "page " << page << " row " << r;
        }
        EXPECT_EQ(InsideRow(18), Centred("NEXT: PgDn      PREV: PgUp    QUIT: Esc", 39)) << page;
        // One cell in the middle of the text stands for the page's colours: foreground in the low
        // part of the attribute, background times 16 above it.
        EXPECT_EQ(Con.AttrAt(40, 10), Colour(HelpFg) + 16 * Colour(HelpBg));
    }
}

TEST_F(HelpTest, PagingStopsAtBothEnds) {
    // Nine presses lead from page 1 exactly to page 10, and twelve go three beyond. A PgUp after
    // the twelve must give page 9: presses past the end are dropped, not counted up and worked off
    // later.
    std::string nine, twelve;
    for (int i = 0; i < 9; i++) nine += PgDn;
    for (int i = 0; i < 12; i++) twelve += PgDn;
    struct Case {
        const char* Name;
        std::string Keys;
        int Page;
    } cases[] = {
        {"first page", "", 1},
        {"PgUp on page 1", PgUp, 1},
        {"PgDn", PgDn, 2},
        {"to the last", nine, 10},
        {"PgDn on page 10", twelve, 10},
        {"and back", twelve + PgUp, 9},
        {"capital Q is PgDn", "Q", 2},
        {"capital I is PgUp", "QQI", 2},
        {"small q does nothing", "q", 1},
        {"small i does nothing", PgDn + "i", 2},
        {"other keys redraw the page", PgDn + "x" + std::string("\0;", 2) + "\r", 2},
    };
    // The cases share one console and run on the screen the previous one left, so the box is
    // opened anew over an old one each time.
    for (const Case& c : cases) EXPECT_EQ(PageAfter(c.Keys), c.Page) << c.Name;
}

TEST_F(HelpTest, EscRestoresTheScreenExactly) {
    // Successive bytes differ by 7, and the same column changes by 97 (modulo 256) from one row to
    // the next, so no two of the 25 rows are equal. A restore that is off by a cell or a row
    // cannot pass.
    for (int i = 0; i < ScreenBytes; i++) ScreenCells[i] = static_cast<uint8_t>(i * 7 + i / 160);
    std::vector<uint8_t> before(ScreenCells, ScreenCells + ScreenBytes);
    // Two page turns come before Esc, so the screen must come back as it was before the box
    // opened, not as it was before the last page.
    Con.Keys(PgDn + PgDn + Esc);
    // A known start value, so that the blank expected below must have been stored during ShowHelp.
    LastKey = 0;
    ShowHelp();
    EXPECT_EQ(std::vector<uint8_t>(ScreenCells, ScreenCells + ScreenBytes), before);
    // Esc ended the viewer, yet LastKey holds a blank and not 27, so code that looks at LastKey
    // afterwards does not see the Esc.
    EXPECT_EQ(LastKey, ' ');
    EXPECT_TRUE(TextWindowIsMainArea());
    // The closing animation starts from a frame a row taller at each end.
    bool taller = false;
    // Looks through every presented screen, since the position of that frame among them is not
    // fixed. The inside spans rows 4 to 21, so corners on rows 3 and 22 are one row beyond it at
    // either end.
    for (size_t n = 0; n < Log.Screens.size(); n++) {
        taller = taller || (Log.Char(n, 4, 3) == 201 && Log.Char(n, 76, 22) == 188);
    }
    EXPECT_TRUE(taller);
}

}  // namespace
