#include "platform/process/cellcolours.h"

#include "platform/console/terminal_colours.h"

namespace {

// ANSI colour n (0..15) as a DOS colour: red and blue change places.
int AnsiToDos(int n) {
    static const int Map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return Map[n & 7] | (n & 8);
}

int DosColourOf(const CellColour& c, int fallback) {
    switch (c.Type) {
        case CellColour::Default:
            return fallback;
        case CellColour::Indexed:
            if (c.Index < 16) return AnsiToDos(c.Index);
            break;
        case CellColour::Rgb:
            return NearestDosColour(c.R, c.G, c.B);
    }
    return fallback;
}

}  // namespace

int NearestDosColour(int r, int g, int b) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 16; i++) {
        TermRgb c = DosColourRgb(i);
        long d = long(c.R - r) * (c.R - r) + long(c.G - g) * (c.G - g) + long(c.B - b) * (c.B - b);
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

uint8_t DosAttributeFor(const CellLook& look) {
    int fg = DosColourOf(look.Fg, 7);
    int bg = DosColourOf(look.Bg, 0);
    if (look.Bold && fg < 8 && look.Fg.Type != CellColour::Rgb) fg |= 8;
    if (look.Reverse) {
        int t = fg;
        fg = bg;
        bg = t;
    }
    int ground = bg & 7;
    // A text that differed from its ground must not vanish when the
    // ground loses its intensity.
    if (fg == ground && fg != bg) fg ^= 8;
    return uint8_t(fg | (ground << 4) | (look.Blink ? 0x80 : 0));
}
