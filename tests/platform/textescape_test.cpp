// Text for standard error: nothing in it may act on the terminal.
#include "platform/host/textescape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

TEST(TextEscape, ControlBytesAndBrokenUtf8BecomeOctalEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"C=/tmp/plain dir", "C=/tmp/plain dir"},
        {"\x1b[2J\x1b]0;title\x07", "\\033[2J\\033]0;title\\007"},
        {"line\nfeed\rtab\t", "line\\012feed\\015tab\\011"},
        {std::string("nul\0byte", 8), "nul\\000byte"},
        {"del\x7f", "del\\177"},
        {"back\\slash", "back\\134slash"},
        {"caf\xc3\xa9 \xe2\x94\x82 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x94\x82 \xf0\x9f\x98\x80"},  // UTF-8 stays
        {"\xc2\x9b" "31m", "\\302\\23331m"},  // C1 CSI in UTF-8
        {"\x9b" "31m", "\\23331m"},           // a lone C1 byte
        {"\xc3", "\\303"},                    // cut short
        {"\xc0\xaf", "\\300\\257"},           // overlong slash
        {"\xed\xa0\x80", "\\355\\240\\200"},  // a surrogate
        {"\xf4\x90\x80\x80", "\\364\\220\\200\\200"},  // past U+10FFFF
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(EscapeControlBytes(in), out) << in;
}

std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// Each hidden set's edges, and the visible neighbours just outside them.
TEST(TextEscape, UnseenCharactersThatReorderOrHideTextAreEscapedTheirNeighboursStay) {
    const struct {
        char32_t Char;
        bool Escaped;
    } cases[] = {
        {0x00AC, false}, {0x00AD, true},  {0x00AE, false},  // soft hyphen
        {0x061B, false}, {0x061C, true},  {0x061D, false},  // Arabic letter mark
        {0x180D, false}, {0x180E, true},  {0x180F, false},  // Mongolian vowel separator
        {0x200A, false}, {0x200B, true},  {0x200D, true},   // hair space; zero widths
        {0x200E, true},  {0x200F, true},  {0x2010, false},  // LRM, RLM; hyphen
        {0x2027, false}, {0x2028, true},  {0x2029, true},   // line, paragraph separator
        {0x202A, true},  {0x202D, true},  {0x202E, true},   // embeddings, overrides
        {0x202F, false}, {0x205F, false}, {0x2060, true},   // narrow and medium spaces; word joiner
        {0x2064, true},  {0x2066, true},  {0x2069, true},   // invisible plus; isolates
        {0x206F, true},  {0x2070, false},                   // deprecated format; superscript zero
        {0xFE0F, false}, {0xFEFE, false}, {0xFEFF, true},   // emoji variation selector stays
        {0xFFF8, false}, {0xFFF9, true},  {0xFFFB, true},   {0xFFFC, false},
        {0xDFFFF, false}, {0xE0000, true}, {0xE0041, true}, {0xE007F, true}, {0xE0100, false},  // tags
    };
    for (const auto& c : cases) {
        std::string ch = Utf8(c.Char), octal;
        for (unsigned char b : ch) {
            char digits[5];
            std::snprintf(digits, sizeof digits, "\\%03o", b);
            octal += digits;
        }
        std::string got = EscapeControlBytes("a" + ch + "b");
        EXPECT_EQ(got, "a" + (c.Escaped ? octal : ch) + "b") << std::hex << "U+" << uint32_t(c.Char);
    }
    // The reordering trick itself: the override can never reach a terminal.
    EXPECT_EQ(EscapeControlBytes("/srv/invoice\xe2\x80\xaetxt.exe"), "/srv/invoice\\342\\200\\256txt.exe");
}

}  // namespace
