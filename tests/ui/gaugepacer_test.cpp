// The gauge pacer: a gauge is drawn when it would look different, and the
// screen shown when the draw changed it, on a new pacer's first step, or
// when the display asks (where the pacer heeds that).
#include "ui/gaugepacer.h"

#include "platform/console/console.h"
#include "support/headless_console.h"
#include "ui/gauge.h"

#include <gtest/gtest.h>

namespace {

// A 59-column window on screen rows 11 to 15; the 40-block gauge stands on
// its third row (screen row 13), from screen column 20 to 59.
constexpr int GaugeRow = 13, GaugeColumn = 20;

enum class Before { Nothing, DrawnByHand, WrittenOver, CursorMoved, OtherWindow, Forgotten };

struct Step {
    const char* Name;
    Before First;
    double Done, Total;
    bool Asked;  // the display wants a present
    bool Shown;  // the step presented the screen
    int Full;    // full blocks on the row after it; -1: not looked at
};

class GaugePacerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConWindow(11, 11, 69, 15);
        ConGotoXY(1, 3);
    }

    // Full blocks where the gauge stands; the rest must be light ones.
    int FullBlocks() const {
        int full = 0;
        for (int x = GaugeColumn; x < GaugeColumn + 40; x++) {
            if (Con.CharAt(x, GaugeRow) == 219) {
                full++;
            } else {
                EXPECT_EQ(Con.CharAt(x, GaugeRow), 176) << "column " << x;
            }
        }
        return full;
    }

    void Prepare(Before what, GaugePacer& gauge) {
        switch (what) {
            case Before::Nothing:
                break;
            case Before::DrawnByHand:
                ShowGauge(0, 10, 40);
                break;
            case Before::WrittenOver: {
                const int x = ConWhereX(), y = ConWhereY();
                ConGotoXY(2, y);
                ConWrite("One Moment...");
                ConGotoXY(x, y);
                break;
            }
            case Before::CursorMoved:
                ConGotoXY(3, ConWhereY());
                break;
            case Before::OtherWindow: {
                // The whole width over the same rows, the cursor where the
                // last draw left it: only the window tells the gauge moves.
                const int x = ConWhereX(), y = ConWhereY();
                ConWindow(1, 11, 80, 15);
                ConGotoXY(x, y);
                break;
            }
            case Before::Forgotten:
                ForgetGauge(gauge);
                break;
        }
    }

    template <size_t N>
    void Run(GaugePacer& gauge, const Step (&steps)[N]) {
        for (const Step& s : steps) {
            Prepare(s.First, gauge);
            Con.WantsPresent = s.Asked;
            const int before = Con.PresentCount;
            StepGauge(gauge, s.Done, s.Total);
            EXPECT_EQ(Con.PresentCount - before, s.Shown ? 1 : 0) << s.Name;
            if (s.Full >= 0) {
                EXPECT_EQ(FullBlocks(), s.Full) << s.Name;
            }
            // Drawn or not, the cursor stands after the gauge.
            const ConWindowRect w = ConCurrentWindow();
            EXPECT_EQ(ConWhereX(), 1 + (w.X2 - w.X1 + 1 - 40) / 2 + 40) << s.Name;
            EXPECT_EQ(ConWhereY(), 3) << s.Name;
        }
    }

    HeadlessConsole Con;
};

// The kill's walk and the scan read no keys: the display's asking is heeded.
TEST_F(GaugePacerTest, AGaugeIsShownWhenItMovesOrWasDisturbed) {
    const Step steps[] = {
        {"a new pacer shows its first step, though the row holds it", Before::DrawnByHand, 0, 10, false, true, 0},
        {"the same blocks are not shown again", Before::Nothing, 0.1, 10, false, false, 0},
        {"one block more is shown", Before::Nothing, 0.25, 10, false, true, 1},
        {"a step within the block is not", Before::Nothing, 0.3, 10, false, false, 1},
        {"a still gauge is shown when the display asks", Before::Nothing, 0.3, 10, true, true, 1},
        {"written over: drawn again and shown", Before::WrittenOver, 0.3, 10, false, true, 1},
        {"the cursor moved: drawn again, nothing new to show", Before::CursorMoved, 0.3, 10, false, false, 1},
        {"full at the total", Before::Nothing, 10, 10, false, true, 40},
        {"past the total it stays full, not shown again", Before::Nothing, 20, 10, false, false, 40},
        {"forgotten: shown though unchanged", Before::Forgotten, 20, 10, false, true, 40},
        {"a total of 0 counts as 1", Before::Nothing, 0, 0, false, true, 0},
        {"another window: drawn there and shown", Before::OtherWindow, 0, 0, false, true, -1},
        {"and then still there", Before::Nothing, 0, 0, false, false, -1},
    };
    GaugePacer gauge{40};
    Run(gauge, steps);
}

// The printing polls for a key at every line, which serves the display:
// the pacer does not present for its asking.
TEST_F(GaugePacerTest, APacerForWorkThatPollsKeysLeavesTheDisplaysAskingToThePoll) {
    const Step steps[] = {
        {"first step", Before::Nothing, 1, 40, false, true, 1},
        {"still, asked: not shown", Before::Nothing, 1.2, 40, true, false, 1},
        {"moved, asked: shown once", Before::Nothing, 2, 40, true, true, 2},
        {"after a box closed over it: shown", Before::Forgotten, 2, 40, false, true, 2},
    };
    GaugePacer gauge{40, false};
    Run(gauge, steps);
}

}  // namespace
