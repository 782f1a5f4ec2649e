// DOS attributes as terminal colours: the VGA values of the 16 colours,
// their nearest xterm-256 entries, the ANSI order, and the monochrome look.
#include "platform/console/terminal_colours.h"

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

// Eight colours show a bright foreground as its dark colour in bold, and
// bold does not brighten on every terminal: a bright colour on its own dark
// shade (yellow on brown, light blue on blue) would vanish. Such text is
// shown in white, still bold; dark grey on black as light grey and white on
// light grey as black, both plain.
struct EightForeground {
    int Colour;  // DOS colour 0..7
    bool Bold;
};

EightForeground EightColourForeground(int fg, int bg) {
    if (fg < 8 || (fg & 7) != bg) return {fg & 7, fg >= 8};
    if (bg == 0) return {7, false};
    if (bg == 7) return {0, false};
    return {7, true};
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
            EightForeground shown = EightColourForeground(fg, bg);
            look.Fg = DosColourToAnsi(shown.Colour);
            look.Bg = DosColourToAnsi(bg);
            look.Bold = shown.Bold;
            // Pair 0 is the terminal's own colours (the cells outside the
            // screen), so 64 combinations must fit pairs 1..63: text in its
            // own background colour cannot be seen anyway, so it is shown
            // as blanks in a pair of that background with another text colour.
            if (look.Fg == look.Bg) {
                look.Blank = true;
                look.Fg = look.Bg == 7 ? 0 : 7;
            }
            look.Pair = 1 + look.Fg + 8 * look.Bg;
            break;
        }
    }
    look.Blink = (attribute & 0x80) != 0;
    return look;
}
