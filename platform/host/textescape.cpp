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
            if (codePoint <= 0x9F) {
                AppendOctal(out, static_cast<unsigned char>(text[i + k]));  // a C1 control
            } else {
                out += text[i + k];
            }
        }
        i += length;
    }
    return out;
}
