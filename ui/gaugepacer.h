// Shows a gauge only when it moves. Long work steps its gauge far more
// often than the gauge can change (each line printed, each directory
// scanned or deleted); drawing it and showing the screen every time would
// let the terminal, not the work, set the pace. A pacer remembers what its
// last draw left on the gauge's row and draws again only when the gauge
// would look different there, or something else has written over it.
#pragma once

#include "platform/console/console.h"

#include <cstdint>

struct GaugePacer {
    int Width;  // blocks in the gauge
    // Whether a gauge standing still shows the screen all the same when the
    // display asks for it (it was resized, stopped or continued). Work that
    // reads no keys needs this, or the display waits for the next block;
    // work that polls for a key at every step is served by that poll.
    bool PresentWhenAsked = true;

    // What the last draw left (nothing yet while Drawn is false): the full
    // blocks, the text window and cursor, and the whole row.
    bool Drawn = false;
    long Blocks = 0;
    ConWindowRect Window{};
    int X = 0, Y = 0;
    uint8_t Cells[ScreenColumns * 2]{};
};

// The gauge at `done` of `total` on the current row. It is drawn when its
// full blocks, the window, the cursor or the row differ from what the last
// draw left, and the screen is presented when the draw changed the row.
// The first step of a pacer (new, or forgotten) draws and presents
// whatever the row held: the screen around the gauge is new as well.
void StepGauge(GaugePacer& gauge, double done, double total);

// The screen around the gauge was drawn anew (a box closed over it), or
// the gauge is to be drawn in other colours, which the pacer does not
// compare: the next step draws and presents.
void ForgetGauge(GaugePacer& gauge);
