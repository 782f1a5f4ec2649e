// The progress gauge: full blocks for the part done, light ones for the rest.
#include "ui/gauge.h"

#include "platform/console/console.h"
#include "ui/centred.h"

#include <cmath>

long GaugeBlocks(double done, double total, int width) {
    if (total == 0) total = 1;
    double n = std::round(width * done / total);  // halves away from zero
    if (!(n > 0)) n = 0;                          // also a NaN
    if (n > 78) n = 78;
    if (n > width) n = width > 0 ? width : 0;  // the bar is cut to its width
    return static_cast<long>(n);
}

void ShowGauge(double done, double total, int width) {
    ConGotoXY(1, ConWhereY());
    const long full = GaugeBlocks(done, total, width);
    std::string bar =
        std::string(static_cast<size_t>(full), static_cast<char>(219)) + std::string(78, static_cast<char>(176));
    if (width < 0) width = 0;
    if (static_cast<size_t>(width) < bar.size()) bar.resize(static_cast<size_t>(width));
    WriteCentredNoBreak(bar);
}
