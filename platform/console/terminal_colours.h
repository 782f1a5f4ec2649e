// DOS attributes as terminal colours: the depth a terminal offers, and how
// each attribute is shown at that depth.
#pragma once

#include <cstdint>

// What the terminal can show. Full256 and Sixteen give every DOS colour a
// colour of its own; Eight shows bright foregrounds as bold; Mono (mode 7)
// has only normal, bold and reverse.
enum class TermColourDepth { Mono, Eight, Sixteen, Full256 };

// The depth for a terminal with `colours` colours and `pairs` colour
// pairs, or Mono when colour is unwanted (NO_COLOR) or unavailable.
TermColourDepth TermDepthFor(int colours, int pairs, bool noColour);

// How one DOS attribute (foreground + 16 x background, bit 7 blink) is shown.
struct TermLook {
    int Fg = -1;  // terminal colour index; -1 in Mono
    int Bg = -1;
    int Pair = 0;  // colour pair number holding (Fg, Bg); 0 in Mono
    bool Bold = false;
    bool Reverse = false;
    bool Blink = false;
    bool Blank = false;  // the glyph cannot be seen (same colour as its ground): show a blank
};
TermLook TermLookFor(uint8_t attribute, TermColourDepth depth);

// The 16 DOS colours as VGA shows them, and their nearest entries.
struct TermRgb {
    int R, G, B;
};
TermRgb DosColourRgb(int dosColour);
int Xterm256Nearest(int r, int g, int b);  // 16..255 (the fixed cube and grey ramp)
int DosColourToXterm256(int dosColour);
int DosColourToAnsi(int dosColour);  // 0..15: DOS 1 blue is ANSI 4, DOS 4 red is ANSI 1, ...
