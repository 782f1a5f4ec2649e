// The colours of a command's terminal cells as DOS attribute bytes.
#pragma once

#include <cstdint>

// How libvterm gives a colour: the terminal's default, an index of the
// 256-colour palette, or red, green and blue.
struct CellColour {
    enum Kind { Default, Indexed, Rgb } Type = Default;
    int Index = 0;
    int R = 0, G = 0, B = 0;
};

struct CellLook {
    CellColour Fg, Bg;
    bool Bold = false, Reverse = false, Blink = false;
};

// The nearest of the 16 DOS colours (VGA values) to a colour.
int NearestDosColour(int r, int g, int b);
// The DOS attribute byte for a cell's colours: default foreground light
// grey, default background black, the 16 ANSI colours as their DOS
// counterparts, other colours the nearest; bold brightens a dark
// foreground, the background keeps only its low three bits (bit 7 is
// blink), and a visible difference of colours is never lost.
uint8_t DosAttributeFor(const CellLook& look);
