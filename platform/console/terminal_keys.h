// Terminal keys as the PC keyboard delivers them.
#pragma once

#include <cstdint>
#include <string>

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
