// The terminal back end: the 80 x 25 cell buffer shown with ncursesw, the
// keyboard read back as DOS key bytes. The mappings it is built from (DOS
// attribute to terminal colours, terminal keys to DOS keys) are plain
// functions so they can be checked without a terminal.
#pragma once

#include "platform/console/console.h"

#include <cstdint>
#include <string>
#include <vector>

// The one terminal back end (a singleton; not owned by the caller).
ConsoleBackEnd* TerminalBackEnd();

// ---- Colours ----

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

// ---- Keys ----

// The DOS key bytes for one key: a character byte, or 0 and a scan code.
// Count 0 means the key has no DOS meaning and is dropped.
struct DosKey {
    int Count = 0;
    uint8_t Bytes[2] = {0, 0};
};

// A key that curses decoded (a KEY_ code of get_wch's KEY_CODE_YES).
DosKey DosKeyForCursesKey(int keyCode);
// A typed character (get_wch's OK): controls as the PC keyboard gives them,
// the rest converted to CP437; what CP437 cannot hold is dropped.
DosKey DosKeyForChar(char32_t ch);
// An escape sequence that terminfo did not decode, given without its
// leading Esc: "[1~", "OH", "[5;2~" ... Count 0 when it is not a known key.
DosKey DosKeyForEscapeSequence(const std::string& afterEsc);
// True when `afterEsc` is a complete sequence (CSI ends with a final byte
// 0x40..0x7E, SS3 after one character); false while more should follow.
bool EscapeSequenceComplete(const std::string& afterEsc);

// ---- Screen too small ----

// The centred notice shown while the terminal is smaller than 80 x 25,
// wrapped to the terminal's width.
std::vector<std::string> TooSmallNotice(int width, int height);
