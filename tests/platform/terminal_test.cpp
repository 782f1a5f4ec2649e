// The terminal back end's mappings: DOS attributes to terminal colours at
// every colour depth, terminal keys to DOS key bytes, and the notice for a
// terminal that is too small. No terminal is needed for any of it.
#define NCURSES_WIDECHAR 1
#include "platform/console/terminal_colours.h"
#include "platform/console/terminal_keys.h"
#include "platform/console/toosmallnotice.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

namespace {

std::vector<int> Bytes(const DosKey& k) { return std::vector<int>(k.Bytes, k.Bytes + k.Count); }

std::vector<int> Ext(int scan) { return {0, scan}; }

// ---- Colours ----

TEST(TerminalColours, DosColoursTakeTheirNearestFixedXtermEntries) {
    // VGA values to the cube and grey ramp: brown (170, 85, 0) stays brown.
    const int expected[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    std::set<int> seen;
    for (int c = 0; c < 16; c++) {
        EXPECT_EQ(DosColourToXterm256(c), expected[c]) << "DOS colour " << c;
        seen.insert(DosColourToXterm256(c));
    }
    EXPECT_EQ(seen.size(), 16u);
}

TEST(TerminalColours, NearestEntryOfExactPaletteValuesIsThatEntry) {
    EXPECT_EQ(Xterm256Nearest(0, 0, 0), 16);
    EXPECT_EQ(Xterm256Nearest(95, 135, 175), 16 + 36 * 1 + 6 * 2 + 3);
    EXPECT_EQ(Xterm256Nearest(255, 255, 255), 231);
    EXPECT_EQ(Xterm256Nearest(128, 128, 128), 244);  // grey ramp: 8 + 10 * 12
    EXPECT_EQ(Xterm256Nearest(8, 8, 8), 232);
}

TEST(TerminalColours, AnsiOrderSwapsBlueWithRedAndCyanWithBrown) {
    const std::pair<int, int> cases[] = {{0, 0}, {1, 4},  {2, 2},  {3, 6},   {4, 1},   {5, 5},   {6, 3},   {7, 7},
                                         {8, 8}, {9, 12}, {10, 10}, {11, 14}, {12, 9}, {13, 13}, {14, 11}, {15, 15}};
    for (auto [dos, ansi] : cases) EXPECT_EQ(DosColourToAnsi(dos), ansi) << "DOS colour " << dos;
}

TEST(TerminalColours, DepthFollowsColoursPairsAndNoColour) {
    EXPECT_EQ(TermDepthFor(256, 65536, false), TermColourDepth::Full256);
    EXPECT_EQ(TermDepthFor(256, 65536, true), TermColourDepth::Mono);
    EXPECT_EQ(TermDepthFor(16, 256, false), TermColourDepth::Sixteen);
    EXPECT_EQ(TermDepthFor(88, 7744, false), TermColourDepth::Sixteen);
    EXPECT_EQ(TermDepthFor(8, 64, false), TermColourDepth::Eight);
    EXPECT_EQ(TermDepthFor(256, 64, false), TermColourDepth::Eight);  // too few pairs for 16 x 8
    EXPECT_EQ(TermDepthFor(8, 16, false), TermColourDepth::Mono);
    EXPECT_EQ(TermDepthFor(2, 0, false), TermColourDepth::Mono);
    EXPECT_EQ(TermDepthFor(-1, -1, false), TermColourDepth::Mono);
}

// Every attribute of a depth gets a pair in range (the pairs an 8-colour
// terminal has are 0..63), and one pair never stands for two different
// colour combinations.
void ExpectPairsConsistent(TermColourDepth depth, int lowest, int highest) {
    std::map<int, std::pair<int, int>> byPair;
    for (int a = 0; a < 256; a++) {
        TermLook look = TermLookFor(static_cast<uint8_t>(a), depth);
        EXPECT_GE(look.Pair, lowest) << "attribute " << a;
        EXPECT_LE(look.Pair, highest) << "attribute " << a;
        auto [it, fresh] = byPair.emplace(look.Pair, std::make_pair(look.Fg, look.Bg));
        if (!fresh) {
            EXPECT_EQ(it->second, std::make_pair(look.Fg, look.Bg)) << "pair " << look.Pair;
        }
    }
}

TEST(TerminalColours, FullColourAttributeShowsBothColoursAndBlink) {
    TermLook look = TermLookFor(0x1F, TermColourDepth::Full256);  // white on blue
    EXPECT_EQ(look.Fg, 231);
    EXPECT_EQ(look.Bg, 19);
    EXPECT_FALSE(look.Bold);
    EXPECT_FALSE(look.Reverse);
    EXPECT_FALSE(look.Blink);
    TermLook blinking = TermLookFor(0x9F, TermColourDepth::Full256);
    EXPECT_TRUE(blinking.Blink);
    EXPECT_EQ(blinking.Pair, look.Pair);
    TermLook dialog = TermLookFor(0x6E, TermColourDepth::Full256);  // yellow on brown
    EXPECT_EQ(dialog.Fg, 227);
    EXPECT_EQ(dialog.Bg, 130);
    ExpectPairsConsistent(TermColourDepth::Full256, 1, 128);
}

TEST(TerminalColours, SixteenColoursUseTheAnsiBrightRange) {
    TermLook look = TermLookFor(0x4E, TermColourDepth::Sixteen);  // yellow on red
    EXPECT_EQ(look.Fg, 11);
    EXPECT_EQ(look.Bg, 1);
    EXPECT_FALSE(look.Bold);
    ExpectPairsConsistent(TermColourDepth::Sixteen, 1, 128);
}

TEST(TerminalColours, EightColoursShowBrightForegroundsBold) {
    TermLook look = TermLookFor(0x1F, TermColourDepth::Eight);  // white on blue
    EXPECT_EQ(look.Fg, 7);
    EXPECT_EQ(look.Bg, 4);
    EXPECT_TRUE(look.Bold);
    TermLook grey = TermLookFor(0x07, TermColourDepth::Eight);
    EXPECT_NE(grey.Pair, 0);  // pair 0 is the terminal's own colours
    EXPECT_EQ(grey.Fg, 7);
    EXPECT_EQ(grey.Bg, 0);
    EXPECT_FALSE(grey.Bold);
    EXPECT_FALSE(grey.Blank);
    // Text in its own background colour is blanks on that background, in a
    // pair that shows text too, so 64 combinations need no pair 0.
    const struct {
        uint8_t Attr;
        int Bg;
    } unseen[] = {{0x00, 0}, {0x11, 4}, {0x77, 7}, {0x44, 1}};
    for (const auto& u : unseen) {
        TermLook look = TermLookFor(u.Attr, TermColourDepth::Eight);
        EXPECT_TRUE(look.Blank) << int(u.Attr);
        EXPECT_EQ(look.Bg, u.Bg) << int(u.Attr);
        EXPECT_NE(look.Fg, look.Bg) << int(u.Attr);
    }
    TermLook greyOnBlue = TermLookFor(0x18, TermColourDepth::Eight);  // dark grey on blue
    EXPECT_EQ(greyOnBlue.Fg, 0);
    EXPECT_TRUE(greyOnBlue.Bold);
    ExpectPairsConsistent(TermColourDepth::Eight, 1, 63);
}

// A bright colour on its own dark shade would vanish where bold does not
// brighten: it is shown in another colour.
TEST(TerminalColours, EightColoursNeverShowABrightColourOnItsOwnShade) {
    struct Case {
        uint8_t Attr;
        int Fg;  // ANSI
        bool Bold;
    };
    const Case cases[] = {
        {0x6E, 7, true},   // the title box: yellow on brown, shown white
        {0x19, 7, true},   // light blue on blue
        {0x3B, 7, true},   // light cyan on cyan
        {0x08, 7, false},  // dark grey on black: light grey
        {0x7F, 0, false},  // white on light grey: black
        {0x4E, 3, true},   // yellow on red keeps its colour
        {0x1F, 7, true},   // white on blue as before
    };
    for (const Case& c : cases) {
        TermLook look = TermLookFor(c.Attr, TermColourDepth::Eight);
        EXPECT_EQ(look.Fg, c.Fg) << "attribute " << int(c.Attr);
        EXPECT_EQ(look.Bold, c.Bold) << "attribute " << int(c.Attr);
    }
}

// Whenever a DOS attribute has different foreground and background, the
// text can be seen at every depth: two colours that differ without the help
// of bold, or (without colours) a glyph in normal, bold or reverse.
TEST(TerminalColours, DifferentForegroundAndBackgroundStayDifferentAtEveryDepth) {
    const TermColourDepth depths[] = {TermColourDepth::Mono, TermColourDepth::Eight, TermColourDepth::Sixteen,
                                      TermColourDepth::Full256};
    for (TermColourDepth depth : depths) {
        for (int a = 0; a < 256; a++) {
            int fg = a & 15, bg = (a >> 4) & 7;
            if (fg == bg) continue;
            TermLook look = TermLookFor(static_cast<uint8_t>(a), depth);
            std::string what = "attribute " + std::to_string(a) + " at depth " + std::to_string(int(depth));
            EXPECT_FALSE(look.Blank) << what;
            if (depth != TermColourDepth::Mono) {
                EXPECT_NE(look.Fg, look.Bg) << what;
            }
        }
    }
}

struct MonoCase {
    uint8_t Attr;
    bool Bold, Reverse, Blank, Blink;
};

TEST(TerminalColours, MonochromeMapsToNormalBoldAndReverse) {
    const MonoCase cases[] = {
        {0x07, false, false, false, false},  // light grey on black
        {0x0F, true, false, false, false},   // bright foreground
        {0x70, false, true, false, false},   // black on light grey
        {0x7F, false, true, false, false},   // light background wins
        {0x00, false, false, true, false},   // nothing to see
        {0x77, false, false, true, false},
        {0x47, true, false, false, false},   // light text on a coloured box
        {0x60, false, false, false, false},  // black on brown
        {0x87, false, false, false, true},
    };
    for (const MonoCase& c : cases) {
        TermLook look = TermLookFor(c.Attr, TermColourDepth::Mono);
        EXPECT_EQ(look.Bold, c.Bold) << "attribute " << int(c.Attr);
        EXPECT_EQ(look.Reverse, c.Reverse) << "attribute " << int(c.Attr);
        EXPECT_EQ(look.Blank, c.Blank) << "attribute " << int(c.Attr);
        EXPECT_EQ(look.Blink, c.Blink) << "attribute " << int(c.Attr);
        EXPECT_EQ(look.Pair, 0);
    }
}

bool SameLook(uint8_t a, uint8_t b) {
    TermLook x = TermLookFor(a, TermColourDepth::Mono);
    TermLook y = TermLookFor(b, TermColourDepth::Mono);
    return x.Bold == y.Bold && x.Reverse == y.Reverse && x.Blank == y.Blank;
}

TEST(TerminalColours, MonochromeKeepsTheLaptopSetsNeighboursApart) {
    // Pairs of the laptop colours that meet on one screen.
    EXPECT_FALSE(SameLook(0x07, 0x70));  // main view text / its bar
    EXPECT_FALSE(SameLook(0x07, 0x67));  // chosen print option / the others
    EXPECT_FALSE(SameLook(0x60, 0x70));  // file list / its bar
    EXPECT_FALSE(SameLook(0x60, 0x67));  // file list / its summary line
    EXPECT_FALSE(SameLook(0x47, 0x70));  // message box / a bar
}

// ---- Keys ----

TEST(TerminalKeys, CursesKeysBecomeScanCodes) {
    const std::pair<int, std::vector<int>> cases[] = {
        {KEY_UP, Ext(72)},      {KEY_DOWN, Ext(80)},     {KEY_LEFT, Ext(75)},  {KEY_RIGHT, Ext(77)},
        {KEY_HOME, Ext(71)},    {KEY_END, Ext(79)},      {KEY_PPAGE, Ext(73)}, {KEY_NPAGE, Ext(81)},
        {KEY_IC, Ext(82)},      {KEY_DC, Ext(83)},       {KEY_FIND, Ext(71)},  {KEY_SELECT, Ext(79)},
        {KEY_A1, Ext(71)},      {KEY_C3, Ext(81)},       {KEY_F(1), Ext(59)},  {KEY_F(5), Ext(63)},
        {KEY_F(10), Ext(68)},   {KEY_ENTER, {13}},       {KEY_BACKSPACE, {8}}, {KEY_F(11), {}},
        {KEY_MOUSE, {}},        {KEY_BTAB, {}},
    };
    for (const auto& [key, bytes] : cases) EXPECT_EQ(Bytes(DosKeyForCursesKey(key)), bytes) << "curses key " << key;
}

TEST(TerminalKeys, TypedCharactersBecomeCp437Bytes) {
    const std::pair<char32_t, std::vector<int>> cases[] = {
        {U'a', {97}},    {U'Z', {90}},     {U'~', {126}},    {U'\n', {13}},   {U'\r', {13}},  {127, {8}},
        {8, {8}},        {27, {27}},       {9, {9}},         {3, {3}},        {0, {}},        {0x00E9, {130}},
        {0x00FC, {129}}, {0x00C7, {128}},  {0x00DF, {225}},  {0x2502, {179}}, {0x263A, {1}},  {0x20AC, {}},
        {0x1F600, {}},   {0x0085, {}},
    };
    for (const auto& [ch, bytes] : cases) EXPECT_EQ(Bytes(DosKeyForChar(ch)), bytes) << "character " << int(ch);
}

TEST(TerminalKeys, EscapeSequencesTerminfoMissesAreDecoded) {
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"[1~", Ext(71)},  {"[4~", Ext(79)},   {"[7~", Ext(71)},   {"[8~", Ext(79)},  {"[H", Ext(71)},
        {"[F", Ext(79)},   {"OH", Ext(71)},    {"OF", Ext(79)},    {"[A", Ext(72)},   {"[B", Ext(80)},
        {"[C", Ext(77)},   {"[D", Ext(75)},    {"OA", Ext(72)},    {"OD", Ext(75)},   {"[2~", Ext(82)},
        {"[3~", Ext(83)},  {"[5~", Ext(73)},   {"[6~", Ext(81)},   {"OP", Ext(59)},   {"OS", Ext(62)},
        {"[11~", Ext(59)}, {"[15~", Ext(63)},  {"[17~", Ext(64)},  {"[21~", Ext(68)}, {"[[A", Ext(59)},
        {"[[E", Ext(63)},  {"[1;5A", Ext(72)}, {"[5;2~", Ext(73)}, {"[1;2P", Ext(59)}, {"OM", {13}},
        {"[Z", {}},        {"[200~", {}},      {"[16~", {}},       {"[9~", {}},       {"[2A", {}},
        {"[E", {}},        {"[~", {}},         {"[?1h", {}},       {"Ox", {}},        {"[[F", {}},
    };
    for (const auto& [seq, bytes] : cases) EXPECT_EQ(Bytes(DosKeyForEscapeSequence(seq)), bytes) << "ESC " << seq;
}

TEST(TerminalKeys, SequenceIsCompleteAtItsFinalByte) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},   {"[", false},    {"[1", false},     {"[1;5", false}, {"[1~", true}, {"[A", true},
        {"O", false},  {"OH", true},    {"[[", false},     {"[[A", true},   {"x", true},
        {"[123456789012345678", true},  // no end in sight: given up
    };
    for (const auto& [seq, complete] : cases) EXPECT_EQ(EscapeSequenceComplete(seq), complete) << "ESC " << seq;
}

// ---- Too small ----

TEST(TerminalNotice, FitsOnOneLineWhenItCan) {
    EXPECT_EQ(TooSmallNotice(79, 25),
              std::vector<std::string>{"Please enlarge the terminal to at least 80 x 25 (now 79 x 25)"});
    EXPECT_EQ(TooSmallNotice(60, 20),
              (std::vector<std::string>{"Please enlarge the terminal to at least 80 x 25", "(now 60 x 20)"}));
}

TEST(TerminalNotice, NarrowTerminalsGetEveryWordWithinTheWidth) {
    const std::string full = "Please enlarge the terminal to at least 80 x 25 (now W x 9)";
    for (int width = 1; width <= 100; width++) {
        std::vector<std::string> lines = TooSmallNotice(width, 9);
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_LE(static_cast<int>(line.size()), width) << "width " << width;
            EXPECT_FALSE(line.empty());
            if (width >= 13) joined += (joined.empty() ? "" : " ") + line;
        }
        if (width >= 13) {
            std::string want = full;
            want.replace(want.find('W'), 1, std::to_string(width));
            EXPECT_EQ(joined, want) << "width " << width;
        }
    }
}

// The way out is said below the notice, within the width as the notice is;
// only the quit keys are taken from a terminal too small.
TEST(TerminalNotice, SaysHowToQuitWithinTheWidth) {
    EXPECT_EQ(TooSmallQuitHint(79), std::vector<std::string>{"or press q or Ctrl-C to quit"});
    EXPECT_EQ(TooSmallQuitHint(20), (std::vector<std::string>{"or press q or Ctrl-C", "to quit"}));
    for (int width = 1; width <= 40; width++) {
        for (const std::string& line : TooSmallQuitHint(width)) EXPECT_LE(static_cast<int>(line.size()), width);
    }
    const std::pair<int, bool> keys[] = {{3, true}, {'q', true}, {'Q', true}, {27, false}, {13, false},
                                         {'x', false}, {0, false}, {4, false}, {' ', false}};
    for (const auto& [key, quits] : keys) EXPECT_EQ(IsTooSmallQuitKey(key), quits) << key;
}

}  // namespace
