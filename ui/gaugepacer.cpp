// The gauge pacer: draws and presents a gauge only when it moves.
#include "ui/gaugepacer.h"

#include "ui/gauge.h"

#include <cstring>

namespace {

bool SameWindow(const ConWindowRect& a, const ConWindowRect& b) {
    return a.X1 == b.X1 && a.Y1 == b.Y1 && a.X2 == b.X2 && a.Y2 == b.Y2;
}

}  // namespace

void StepGauge(GaugePacer& gauge, double done, double total) {
    const ConWindowRect window = ConCurrentWindow();
    // The console keeps the cursor inside the window, so its row is on the screen.
    uint8_t* row = &ScreenCells[(window.Y1 + ConWhereY() - 2) * ScreenColumns * 2];
    const long blocks = GaugeBlocks(done, total, gauge.Width);
    const bool asked = gauge.PresentWhenAsked && ConPresentWanted();
    if (gauge.Drawn && gauge.Blocks == blocks && SameWindow(gauge.Window, window) && gauge.X == ConWhereX() &&
        gauge.Y == ConWhereY() && std::memcmp(gauge.Cells, row, sizeof gauge.Cells) == 0) {
        if (asked) ConPresent();
        return;
    }
    const bool first = !gauge.Drawn;
    uint8_t before[sizeof gauge.Cells];
    std::memcpy(before, row, sizeof before);
    ShowGauge(done, total, gauge.Width);
    gauge.Drawn = true;
    gauge.Blocks = blocks;
    gauge.Window = window;
    gauge.X = ConWhereX();
    gauge.Y = ConWhereY();
    std::memcpy(gauge.Cells, row, sizeof gauge.Cells);
    if (first || asked || std::memcmp(before, row, sizeof before) != 0) ConPresent();
}

void ForgetGauge(GaugePacer& gauge) { gauge.Drawn = false; }
