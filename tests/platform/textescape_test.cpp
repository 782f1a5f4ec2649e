// Text for standard error: nothing in it may act on the terminal.
#include "platform/host/textescape.h"

#include <gtest/gtest.h>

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

}  // namespace
