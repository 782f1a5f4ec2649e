#include "platform/host/textescape.h"

#include <cstdint>

namespace {

void AppendOctal(std::string& out, unsigned char byte) {
    out += '\\';
    out += char('0' + (byte >> 6));
    out += char('0' + ((byte >> 3) & 7));
    out += char('0' + (byte & 7));
}

// Length of the valid UTF-8 sequence at text[i] (shortest form, no
// surrogates, at most U+10FFFF), 0 when there is none.
size_t Utf8SequenceAt(const std::string& text, size_t i, char32_t& codePoint) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; k++) {
        unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

// Characters that show nothing yet change what is shown around them: the
// bidirectional controls (a path read backwards: "txt.exe" from "exe.txt"),
// the zero-width and other invisible format characters (two names that look
// the same), and the line and paragraph separators. Like a control byte,
// such a character is written as the octal escapes of its bytes.
bool IsHiddenFormat(char32_t c) {
    return c == 0x00AD ||                   // soft hyphen
           c == 0x061C ||                   // Arabic letter mark
           c == 0x180E ||                   // Mongolian vowel separator
           (c >= 0x200B && c <= 0x200F) ||  // zero widths, LRM, RLM
           (c >= 0x2028 && c <= 0x202E) ||  // line and paragraph separators, embeddings, overrides
           (c >= 0x2060 && c <= 0x206F) ||  // word joiner, invisible operators, isolates, deprecated
           c == 0xFEFF ||                   // zero-width no-break space (byte order mark)
           (c >= 0xFFF9 && c <= 0xFFFB) ||  // interlinear annotation
           (c >= 0xE0000 && c <= 0xE007F);  // tags
}

}  // namespace

std::string EscapeControlBytes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F || byte == '\\') {
                AppendOctal(out, byte);
            } else {
                out += char(byte);
            }
            i++;
            continue;
        }
        char32_t codePoint = 0;
        size_t length = Utf8SequenceAt(text, i, codePoint);
        if (length == 0) {
            AppendOctal(out, byte);
            i++;
            continue;
        }
        for (size_t k = 0; k < length; k++) {
            if (codePoint <= 0x9F || IsHiddenFormat(codePoint)) {
                AppendOctal(out, static_cast<unsigned char>(text[i + k]));  // a C1 control, or unseen
            } else {
                out += text[i + k];
            }
        }
        i += length;
    }
    return out;
}
