// DOS attributes as terminal colours: the VGA values of the 16 colours,
// their nearest xterm-256 entries, the ANSI order, and the monochrome look.
#include "platform/terminal.h"

namespace {

const TermRgb VgaColours[16] = {
    {0, 0, 0},       {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},    {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85},   {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

// The PC numbers its colours blue = 1, red = 4; ANSI has red = 1, blue = 4.
const int AnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

const int CubeLevels[6] = {0, 95, 135, 175, 215, 255};

TermRgb Xterm256Rgb(int index) {
    if (index >= 232) {
        int v = 8 + 10 * (index - 232);
        return {v, v, v};
    }
    int i = index - 16;
    return {CubeLevels[i / 36], CubeLevels[(i / 6) % 6], CubeLevels[i % 6]};
}

// Monochrome (mode 7): only normal, bold and reverse exist. Light grey is
// the one light background, shown reversed; a coloured background marks a
// box, whose light text is shown bold so the box stands out from the screen.
TermLook MonoLook(int fg, int bg) {
    TermLook look;
    if (fg == bg) {
        look.Blank = true;
    } else if (bg == 7) {
        look.Reverse = true;
    } else if (bg == 0) {
        look.Bold = fg >= 8;
    } else {
        look.Bold = fg != 0;
    }
    return look;
}

}  // namespace

TermColourDepth TermDepthFor(int colours, int pairs, bool noColour) {
    if (noColour || colours < 8) return TermColourDepth::Mono;
    if (colours >= 256 && pairs >= 129) return TermColourDepth::Full256;
    if (colours >= 16 && pairs >= 129) return TermColourDepth::Sixteen;
    if (pairs >= 64) return TermColourDepth::Eight;
    return TermColourDepth::Mono;
}

TermRgb DosColourRgb(int dosColour) { return VgaColours[dosColour & 15]; }

int Xterm256Nearest(int r, int g, int b) {
    int best = 16;
    long bestDistance = -1;
    for (int index = 16; index < 256; index++) {
        TermRgb c = Xterm256Rgb(index);
        long d = static_cast<long>(c.R - r) * (c.R - r) + static_cast<long>(c.G - g) * (c.G - g) +
                 static_cast<long>(c.B - b) * (c.B - b);
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = index;
        }
    }
    return best;
}

int DosColourToXterm256(int dosColour) {
    // The 16 entries of the palette's own start are themed by the user's
    // terminal; the cube and the grey ramp are fixed, so brown stays brown.
    TermRgb c = DosColourRgb(dosColour);
    return Xterm256Nearest(c.R, c.G, c.B);
}

int DosColourToAnsi(int dosColour) {
    dosColour &= 15;
    return AnsiOfDos[dosColour & 7] + (dosColour & 8);
}

int TermPairCount(TermColourDepth depth) {
    switch (depth) {
        case TermColourDepth::Full256:
        case TermColourDepth::Sixteen:
            return 128;
        case TermColourDepth::Eight:
            return 63;
        case TermColourDepth::Mono:
            break;
    }
    return 0;
}

TermLook TermLookFor(uint8_t attribute, TermColourDepth depth) {
    int fg = attribute & 15;
    int bg = (attribute >> 4) & 7;
    TermLook look;
    switch (depth) {
        case TermColourDepth::Mono:
            look = MonoLook(fg, bg);
            break;
        case TermColourDepth::Full256:
            look.Fg = DosColourToXterm256(fg);
            look.Bg = DosColourToXterm256(bg);
            look.Pair = 1 + fg + 16 * bg;
            break;
        case TermColourDepth::Sixteen:
            look.Fg = DosColourToAnsi(fg);
            look.Bg = DosColourToAnsi(bg);
            look.Pair = 1 + fg + 16 * bg;
            break;
        case TermColourDepth::Eight: {
            look.Fg = DosColourToAnsi(fg & 7);
            look.Bg = DosColourToAnsi(bg);
            look.Bold = fg >= 8;
            // 64 combinations but pairs 1..63: pair 0 is curses' own white
            // on black, so white on black takes it and black on black takes 7.
            int pair = look.Fg + 8 * look.Bg;
            if (pair == 7) {
                pair = 0;
            } else if (pair == 0) {
                pair = 7;
            }
            look.Pair = pair;
            break;
        }
    }
    look.Blink = (attribute & 0x80) != 0;
    return look;
}
