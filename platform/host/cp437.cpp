/*
 * Converts text between code page 437 and UTF-8, through Unicode code points. Two glyph tables
 * cover the bytes whose character is not plain ASCII; going out they are indexed by byte, coming
 * back they are searched for the code point. The way back is not an exact inverse: byte 0 goes out
 * as a space and returns as 32, and characters without a byte become the caller's replacement.
 */
#include "platform/host/cp437.h"

namespace {

// Glyphs of the bytes 0..31 and 127..255 as the PC text screen shows them.
const char32_t LowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Indexed by byte minus 127, so byte 130 is entry 3, 0x00E9.
const char32_t HighGlyphs[129] = {
    0x2302,  // 127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) {
    if (byte < 32) return LowGlyphs[byte];
    if (byte < 127) return byte;
    return HighGlyphs[byte - 127];
}

// Writes the shortest form for the value: 0x2588 takes the three-byte branch and gives E2 96 88.
// No table entry needs four bytes.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// In line mode CR LF comes out as a bare LF, and tab and form feed stay controls. Without it they
// turn into glyphs too: byte 10 becomes U+25D9.
std::string Cp437ToUtf8(const std::string& text, bool lineMode) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (lineMode && c == 13) continue;
        if (lineMode && (c == 10 || c == 9 || c == 12)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        AppendUtf8(out, Cp437ToUnicode(c));
    }
    return out;
}

// Gives -1 when no byte shows the character. Byte values are not unique to one input: both code 10
// and U+25D9 give 10.
int UnicodeToCp437(char32_t cp) {
    if (cp >= 32 && cp < 127) return static_cast<int>(cp);
    if (cp < 32) return static_cast<int>(cp);  // control bytes pass as they are
    // Starts at 1 because entry 0 is the space, already answered as 32 above.
    for (int b = 1; b < 32; b++)
        if (LowGlyphs[b] == cp) return b;
    for (int b = 127; b < 256; b++)
        if (HighGlyphs[b - 127] == cp) return b;
    return -1;
}

// The bytes C3 A9 decode to 0xE9 and give the single byte 130. The result is never longer than the
// input, so the reserve suffices.
std::string Utf8ToCp437(const std::string& text, char missing) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp = 0;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            // A stray continuation byte, or one that can start no sequence, costs one replacement.
            out.push_back(missing);
            i++;
            continue;
        }
        // Checked first, so that the loop never reads past the end of a cut-off sequence.
        bool valid = i + len <= text.size();
        for (size_t k = 1; valid && k < len; k++) {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!valid) {
            out.push_back(missing);
            // Only the lead byte is skipped, so decoding resumes at the very next one: a cut-off
            // E2 82 gives two replacements, while a complete character without a byte gives one.
            i++;
            continue;
        }
        int b = UnicodeToCp437(cp);
        out.push_back(b < 0 ? missing : static_cast<char>(b));
        i += len;
    }
    return out;
}
