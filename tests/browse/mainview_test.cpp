// The main view: what each key does to the bar and the list, with a
// report filled directly into the line table.
#include "state/colours.h"
#include "state/state.h"
#include "browse/mainview.h"
#include "platform/console/console.h"
#include "support/headless_console.h"
#include "scan/linetable.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The screen as it was when the view last waited for a key.
struct Snapshot {
    uint8_t Cells[ScreenBytes];
};

void TakeSnapshot(const uint8_t* cells, void* context) {
    std::memcpy(static_cast<Snapshot*>(context)->Cells, cells, ScreenBytes);
}

std::string LineName(int i) { return "LINE " + std::to_string(i); }

// Lines 1..n; lines 1 to 7 and the last stand for no directory ("*").
void FillReport(int n) {
    ReleaseReportLines();
    EmptyLineTable();
    for (int i = 1; i <= n; i++) {
        bool report = i <= 7 || i == n;
        AddReportLine(LineName(i), report ? std::string("*") : "\\D" + std::to_string(i));
    }
    LineCount++;  // the footer's extra advance
}

class MainViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitColourSets();
        Console.OnPresent = TakeSnapshot;
        Console.PresentContext = &Shot;
    }
    void TearDown() override {
        ReleaseReportLines();
        EmptyLineTable();
    }

    // Runs the view over the keys (Esc appended) and gives the row the bar
    // was on (1..24) when Esc was read, and the text of every list row.
    int Run(const std::string& keys) {
        Console.Keys(keys);
        Console.Key(27);
        MainTreeView();
        int bar = 0;
        for (int r = 1; r <= 24; r++) {
            if (Shot.Cells[(r) * 160 + 1] == static_cast<uint8_t>(Colour(BarFg) + 16 * Colour(BarBg))) {
                EXPECT_EQ(bar, 0) << "two bars";
                bar = r;
            }
        }
        return bar;
    }
    std::string ListRow(int r) const {
        std::string s;
        for (int x = 0; x < 80; x++) s.push_back(static_cast<char>(Shot.Cells[r * 160 + x * 2]));
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }

    HeadlessConsole Console;
    Snapshot Shot{};
};

const std::string Up = std::string("\0H", 2), Down = std::string("\0P", 2), PgUp = std::string("\0I", 2),
                  PgDn = std::string("\0Q", 2), Home = std::string("\0G", 2), End = std::string("\0O", 2);

TEST_F(MainViewTest, FirstScreenShowsCommandLineAndBarOnLineSix) {
    FillReport(40);
    EXPECT_EQ(Run(""), 6);
    EXPECT_EQ(Console.RowUtf8(1),
              " DORVA 2.4 │ F1-Help  K-Kill  N-New Drive  P-Print  F-Find  ENTER-View  ESC-Quit");
    EXPECT_EQ(Console.AttrAt(1, 1), Colour(StatusFg) + 16 * Colour(StatusBg));
    EXPECT_EQ(ListRow(1), LineName(1));
    EXPECT_EQ(ListRow(24), LineName(24));
    EXPECT_EQ(Console.AttrAt(40, 10), Colour(ScreenFg) + 16 * Colour(ScreenBg));
}

struct Move {
    const char* Name;
    int Lines;
    std::string Keys;
    int BarRow;    // where the bar ends
    int TopText;   // line shown on row 1
};

TEST_F(MainViewTest, NavigationKeys) {
    const Move moves[] = {
        {"down", 40, Down, 7, 1},
        {"up", 40, Up, 5, 1},
        {"up at the top stays", 40, Home + Up, 1, 1},
        {"typed H is Up", 40, "h", 5, 1},
        {"typed P prints, does not move", 40, "p\x1b", 6, 1},  // Esc leaves the print dialog
        {"pgdn from line 6", 40, PgDn, 24, 6},
        {"typed Q is PgDn", 40, "Q", 24, 6},
        {"pgdn then pgup", 40, PgDn + PgUp, 1, 6},
        {"typed I is PgUp", 40, PgDn + "i", 1, 6},
        {"end", 40, End, 23, 17},
        {"typed O is End", 40, "o", 23, 17},
        {"end then home", 40, End + Home, 1, 1},
        {"typed G is Home", 40, End + "g", 1, 1},
        {"down past the end stays above the last line", 40, End + Down + Down, 23, 17},
        {"short table cannot scroll", 24, PgDn + PgDn, 23, 1},
        {"short table down stops at row 23", 24, End + Down, 23, 1},
        {"scrolls one row at the bottom", 40, PgDn + Down, 24, 7},
        {"long table end", 2500, End, 23, 2477},
        {"very long table end", 200000, End, 23, 199977},
        {"very long table end then home", 200000, End + Home, 1, 1},
    };
    for (const Move& m : moves) {
        FillReport(m.Lines);
        EXPECT_EQ(Run(m.Keys), m.BarRow) << m.Name;
        EXPECT_EQ(ListRow(1), LineName(m.TopText)) << m.Name;
        EXPECT_EQ(ListRow(24), LineName(m.TopText + 23)) << m.Name;
    }
}

TEST_F(MainViewTest, ScrollingKeepsEveryRowInStep) {
    FillReport(200);
    Run(PgDn + PgDn + PgDn + Up + Up + PgUp + Down);
    // Whatever the path, each row shows the line that follows the row above.
    int top = std::stoi(ListRow(1).substr(5));
    for (int r = 2; r <= 24; r++) EXPECT_EQ(ListRow(r), LineName(top + r - 1)) << r;
}

// Lines of different lengths, so that a row left over from another line
// would show.
void FillRaggedReport(int n) {
    ReleaseReportLines();
    EmptyLineTable();
    for (int i = 1; i <= n; i++) AddReportLine(LineName(i) + std::string(size_t(i * 7 % 40), '.'), "*");
    LineCount++;
}

TEST_F(MainViewTest, AJumpLeavesTheScreenAsScrollingRowByRowWould) {
    const int lines = 3000;
    struct Jump {
        const char* Name;
        std::string Keys;   // with a jump
        std::string Steps;  // the same moves a row at a time
    };
    auto repeat = [](const std::string& key, int times) {
        std::string keys;
        for (int i = 0; i < times; i++) keys += key;
        return keys;
    };
    const Jump jumps[] = {
        // Down goes on until the list cannot scroll further and the bar
        // stops above the last line, where End puts it.
        {"end", End, repeat(Down, lines - 6)},
        {"home from the end", End + Home, repeat(Down, lines - 6) + repeat(Up, lines - 2)},
        {"page down", PgDn, repeat(Down, 23)},
        {"page down and up", PgDn + PgDn + PgUp, repeat(Down, 46) + repeat(Up, 23)},
    };
    for (const Jump& j : jumps) {
        FillRaggedReport(lines);
        int jumpBar = Run(j.Keys);
        Snapshot jumped = Shot;
        FillRaggedReport(lines);
        int stepBar = Run(j.Steps);
        EXPECT_EQ(jumpBar, stepBar) << j.Name;
        EXPECT_EQ(std::memcmp(jumped.Cells, Shot.Cells, ScreenBytes), 0) << j.Name;
    }
}

TEST_F(MainViewTest, KillOnAReportLineIsRefused) {
    FillReport(40);
    Console.Keys("K");
    Console.Key(' ');  // closes the message box
    int bar = Run("");
    EXPECT_EQ(bar, 6);
    // The box closed again: the list is back as it was.
    EXPECT_EQ(ListRow(5), LineName(5));
}

TEST_F(MainViewTest, KillRefusalShowsItsMessage) {
    FillReport(40);
    Console.Keys("k");
    // Stop inside the message box: no key left to close it.
    EXPECT_THROW(MainTreeView(), HeadlessKeysExhausted);
    bool found = false;
    for (int y = 1; y <= 25; y++) {
        if (Console.RowUtf8(y).find("Sorry, but you cannot \"KILL\" the") != std::string::npos) found = true;
    }
    EXPECT_TRUE(found);
}

}  // namespace
