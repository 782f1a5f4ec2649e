// Terminal keys as the PC keyboard delivers them: a character byte, or 0
// followed by the scan code of an extended key.
#define NCURSES_WIDECHAR 1
#include "platform/console/terminal_keys.h"

#include "platform/host/cp437.h"

#include <curses.h>

namespace {

enum : uint8_t {
    ScanF1 = 59,
    ScanHome = 71,
    ScanUp = 72,
    ScanPgUp = 73,
    ScanLeft = 75,
    ScanRight = 77,
    ScanEnd = 79,
    ScanDown = 80,
    ScanPgDn = 81,
    ScanInsert = 82,
    ScanDelete = 83,
};

DosKey Char(uint8_t c) {
    DosKey k;
    k.Count = 1;
    k.Bytes[0] = c;
    return k;
}

DosKey Extended(uint8_t scan) {
    DosKey k;
    k.Count = 2;
    k.Bytes[0] = 0;
    k.Bytes[1] = scan;
    return k;
}

DosKey FunctionKey(int n) {
    if (n < 1 || n > 10) return DosKey{};
    return Extended(static_cast<uint8_t>(ScanF1 + n - 1));
}

// "~" sequences of the VT220 family: ESC [ n ~.
DosKey TildeKey(int n) {
    switch (n) {
        case 1:
        case 7:
            return Extended(ScanHome);
        case 4:
        case 8:
            return Extended(ScanEnd);
        case 2:
            return Extended(ScanInsert);
        case 3:
            return Extended(ScanDelete);
        case 5:
            return Extended(ScanPgUp);
        case 6:
            return Extended(ScanPgDn);
        default:
            break;
    }
    if (n >= 11 && n <= 15) return FunctionKey(n - 10);
    if (n >= 17 && n <= 21) return FunctionKey(n - 11);
    return DosKey{};
}

// The final letter shared by CSI and SS3 forms (ESC [ A, ESC O A, ESC [ 1;5 A).
DosKey LetterKey(char c) {
    switch (c) {
        case 'A':
            return Extended(ScanUp);
        case 'B':
            return Extended(ScanDown);
        case 'C':
            return Extended(ScanRight);
        case 'D':
            return Extended(ScanLeft);
        case 'H':
            return Extended(ScanHome);
        case 'F':
            return Extended(ScanEnd);
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return FunctionKey(c - 'P' + 1);
        default:
            return DosKey{};
    }
}

}  // namespace

DosKey DosKeyForCursesKey(int keyCode) {
    switch (keyCode) {
        case KEY_UP:
            return Extended(ScanUp);
        case KEY_DOWN:
            return Extended(ScanDown);
        case KEY_LEFT:
            return Extended(ScanLeft);
        case KEY_RIGHT:
            return Extended(ScanRight);
        case KEY_HOME:
        case KEY_A1:
        case KEY_FIND:
            return Extended(ScanHome);
        case KEY_END:
        case KEY_C1:
        case KEY_SELECT:
            return Extended(ScanEnd);
        case KEY_PPAGE:
        case KEY_A3:
            return Extended(ScanPgUp);
        case KEY_NPAGE:
        case KEY_C3:
            return Extended(ScanPgDn);
        case KEY_IC:
            return Extended(ScanInsert);
        case KEY_DC:
            return Extended(ScanDelete);
        case KEY_ENTER:
            return Char(13);
        case KEY_BACKSPACE:
            return Char(8);
        default:
            break;
    }
    if (keyCode >= KEY_F(1) && keyCode <= KEY_F(10)) return FunctionKey(keyCode - KEY_F(0));
    return DosKey{};
}

DosKey DosKeyForChar(char32_t ch) {
    if (ch == 10 || ch == 13) return Char(13);
    if (ch == 8 || ch == 127) return Char(8);
    // A typed 0 would read as the start of an extended key.
    if (ch == 0) return DosKey{};
    if (ch < 127) return Char(static_cast<uint8_t>(ch));
    int byte = UnicodeToCp437(ch);
    if (byte <= 0) return DosKey{};
    return Char(static_cast<uint8_t>(byte));
}

bool EscapeSequenceComplete(const std::string& afterEsc) {
    if (afterEsc.empty()) return false;
    if (afterEsc.size() > 16) return true;  // nothing known is that long: give up on it
    if (afterEsc[0] == 'O') return afterEsc.size() >= 2;
    if (afterEsc[0] != '[') return true;
    if (afterEsc.size() >= 2 && afterEsc[1] == '[') return afterEsc.size() >= 3;
    for (size_t i = 1; i < afterEsc.size(); i++) {
        unsigned char c = static_cast<unsigned char>(afterEsc[i]);
        if (c >= 0x40 && c <= 0x7E) return true;
    }
    return false;
}

DosKey DosKeyForEscapeSequence(const std::string& afterEsc) {
    if (!EscapeSequenceComplete(afterEsc) || afterEsc.size() < 2) return DosKey{};
    char final = afterEsc.back();
    if (afterEsc[0] == 'O') {
        if (afterEsc.size() != 2) return DosKey{};
        if (final == 'M') return Char(13);  // keypad Enter
        return LetterKey(final);
    }
    if (afterEsc[0] != '[') return DosKey{};
    // The Linux console's F1..F5: ESC [ [ A .. E.
    if (afterEsc[1] == '[') {
        if (afterEsc.size() == 3 && final >= 'A' && final <= 'E') return FunctionKey(final - 'A' + 1);
        return DosKey{};
    }
    // Parameters: digits and ';' (the second number is a modifier, which
    // the PC keys here do not tell apart). Anything else is not a key.
    int first = 0;
    bool haveFirst = false;
    bool inFirst = true;
    for (size_t i = 1; i + 1 < afterEsc.size(); i++) {
        char c = afterEsc[i];
        if (c >= '0' && c <= '9') {
            if (inFirst) {
                first = first * 10 + (c - '0');
                haveFirst = true;
                if (first > 1000) return DosKey{};
            }
        } else if (c == ';') {
            inFirst = false;
        } else {
            return DosKey{};
        }
    }
    if (final == '~') return haveFirst ? TildeKey(first) : DosKey{};
    if (haveFirst && first != 1) return DosKey{};
    return LetterKey(final);
}
