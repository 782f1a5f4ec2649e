// The formatters, each against its table of cases.
#include "ui/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

std::string Cp(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

TEST(FormatKilobytes, ThousandsRoundedHalfUpInANineCharacterField) {
    struct Case {
        double Bytes;
        const char* Shown;
    } cases[] = {
        {0, "      0 k"},
        {0.5, "      1 k"},  // anything above nothing is at least 1 k
        {1, "      1 k"},
        {999, "      1 k"},
        {1000, "      1 k"},
        {1499, "      1 k"},
        {1500, "      2 k"},
        {2500, "      3 k"},
        {123456, "    123 k"},
        {999499, "    999 k"},
        {999500, "  1,000 k"},  // the rounding carries into a fourth digit
        {1234567, "  1,235 k"},
        {999999499, "999,999 k"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatKilobytes(c.Bytes), c.Shown) << c.Bytes;
}

TEST(FormatKilobytes, AmountsPastTheFieldGoOnInTheNextUnit) {
    struct Case {
        double Bytes;
        const char* Shown;
    } cases[] = {
        {999999500, "  1,000 M"},  // a million k is 1,000 M, never 1,000,000 k
        {1234567890, "  1,235 M"},
        {1234499600, "  1,234 M"},  // rounded from the bytes, not from the rounded k
        {999999499999.0, "999,999 M"},
        {999999500000.0, "  1,000 G"},
        {4e12, "  4,000 G"},
        {999999500000000.0, "  1,000 T"},
        {1e15, "  1,000 T"},
        {2.5e18, "  2,500 P"},
        {7e21, "  7,000 E"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatKilobytes(c.Bytes), c.Shown) << c.Bytes;
}

// Whole amounts and fractions take different ways to their thousands:
// either side of every half they must show the same.
TEST(FormatKilobytes, WholeAmountsRoundAsFractionsDo) {
    for (double k = 1; k < 1000000; k = k < 2000 ? k + 1 : k * 1.01 + 7) {
        const double base = std::floor(k) * 1000;
        for (double below : {0.0, 1.0, 499.0, 500.0, 999.0}) {
            EXPECT_EQ(FormatKilobytes(base + below), FormatKilobytes(base + below + 0.25)) << base + below;
        }
    }
    EXPECT_EQ(FormatKilobytes(999999499.5), "999,999 k");
    EXPECT_EQ(FormatKilobytes(2499.5), "      2 k");
}

TEST(FormatKilobytes, AlwaysNineCharacters) {
    for (double b = 1; b < 1e27; b = b * 3.7 + 11) EXPECT_EQ(FormatKilobytes(b).size(), 9u) << b;
    EXPECT_EQ(FormatKilobytes(std::numeric_limits<double>::infinity()).size(), 9u);
}

TEST(FormatCount, PlainDecimalWithoutCutDigits) {
    EXPECT_EQ(FormatCount(0), "0");
    EXPECT_EQ(FormatCount(42), "42");
    EXPECT_EQ(FormatCount(-7), "-7");
    EXPECT_EQ(FormatCount(2147483647), "2147483647");
    EXPECT_EQ(FormatCount(12345678901234LL), "12345678901234");
    EXPECT_EQ(FormatCount(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

TEST(UpperCaseText, OnlyAToZ) {
    EXPECT_EQ(UpperCaseText("dos " + Cp({130})), "DOS " + Cp({130}));  // é stays
    EXPECT_EQ(UpperCaseText("`az{@AZ[ 09"), "`AZ{@AZ[ 09");
    EXPECT_EQ(UpperCaseText(Cp({135, 164, 129})), Cp({135, 164, 129}));
    EXPECT_EQ(UpperCaseText(""), "");
}

TEST(DotLeader, BlanksAndDotsUpToTheColumn) {
    const char D = static_cast<char>(250);
    EXPECT_EQ(DotLeader(10, 15), Cp({' ', 250, ' ', 250, ' '}));
    EXPECT_EQ(DotLeader(5, 5), "");
    EXPECT_EQ(DotLeader(5, 6), " ");
    EXPECT_EQ(DotLeader(9, 5), "");
    EXPECT_EQ(DotLeader(0, 2), Cp({' ', 250}));
    std::string full = DotLeader(0, 59);
    ASSERT_EQ(full.size(), 59u);
    for (size_t i = 0; i < full.size(); i++) EXPECT_EQ(full[i], i % 2 == 0 ? ' ' : D) << i;
    EXPECT_EQ(DotLeader(0, 200), full);
}

// What a printout with line draw NO shows for each code page 437 byte:
// the tree and box drawing in '|', '-', '\\' and '.', everything else from
// 180 on as '|', and below that the bytes as they are.
TEST(AsciiLineText, EachByteOfTheTable) {
    const struct {
        int Byte;
        int Printed;
    } cases[] = {
        // The tree lines' own characters: vertical line, horizontal line,
        // last branch, dot leader; branch and the crossings of the heads.
        {179, '|'}, {196, '-'}, {192, '\\'}, {250, '.'},
        {195, '|'}, {197, '|'}, {194, '|'}, {193, '|'},
        // Every other box character, single and double, from 180 (the first).
        {180, '|'}, {191, '|'}, {217, '|'}, {218, '|'},
        {205, '|'}, {186, '|'}, {201, '|'}, {187, '|'}, {200, '|'}, {188, '|'},
        // Blocks and letters from 180 on go the same way.
        {219, '|'}, {224, '|'}, {249, '|'}, {254, '|'}, {255, '|'},
        // Below 179 nothing changes: ASCII (the plain drawing too), accented
        // letters, the three shades up to 178.
        {0, 0}, {' ', ' '}, {'|', '|'}, {'-', '-'}, {'\\', '\\'}, {'.', '.'}, {'A', 'A'}, {'z', 'z'},
        {127, 127}, {128, 128}, {130, 130}, {165, 165}, {176, 176}, {177, 177}, {178, 178},
    };
    std::string line, printed;
    for (const auto& c : cases) {
        const std::string one(1, static_cast<char>(c.Byte));
        EXPECT_EQ(AsciiLineText(one), std::string(1, static_cast<char>(c.Printed))) << c.Byte;
        line += one;
        printed += static_cast<char>(c.Printed);
    }
    // All of them in one text: each byte on its own, nothing added or lost.
    EXPECT_EQ(AsciiLineText(line), printed);
}

TEST(AsciiLineText, ReportPieces) {
    EXPECT_EQ(AsciiLineText(Cp({195, 196, ' '})), "|- ");
    EXPECT_EQ(AsciiLineText(Cp({192, 196, ' '})), "\\- ");
    EXPECT_EQ(AsciiLineText(Cp({' ', 179, ' '})), " | ");
    EXPECT_EQ(AsciiLineText(Cp({196, 196, 197, 196})), "--|-");
    EXPECT_EQ(AsciiLineText(Cp({' ', 250, ' ', 250})), " . .");
    EXPECT_EQ(AsciiLineText(Cp({'R', 130, 'S', 'U', 'M', 'E', 176, 177, 178, 219})), Cp({'R', 130, 'S', 'U', 'M', 'E', 176, 177, 178, '|'}));
}

TEST(FormatAttributes, FourFlags) {
    const int B = 249;
    struct Case {
        uint8_t Attr;
        std::string Shown;
    } cases[] = {
        {0, Cp({B, B, B, B})},     {39, "AHSR"},           {3, Cp({B, 'H', B, 'R'})},
        {16, Cp({B, B, B, B})},    {8, Cp({B, B, B, B})},  {32, Cp({'A', B, B, B})},
        {4, Cp({B, B, 'S', B})},   {0xFF, "AHSR"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatAttributes(c.Attr), c.Shown) << int(c.Attr);
}

uint32_t Pack(int y, int mo, int d, int h, int mi, int s) {
    return static_cast<uint32_t>((y - 1980) << 25 | mo << 21 | d << 16 | h << 11 | mi << 5 | s / 2);
}

TEST(FormatDateTime, TwelveHourClockInTwentyOneCharacters) {
    struct Case {
        uint32_t Packed;
        const char* Shown;
    } cases[] = {
        {Pack(1991, 12, 5, 23, 30, 8), "12-05-91  11:30:08pm "},
        {Pack(1992, 3, 14, 12, 0, 0), " 3-14-92  12:00:00pm "},
        {Pack(1980, 1, 1, 0, 0, 0), " 1-01-80  12:00:00am "},
        {Pack(2005, 10, 31, 9, 5, 58), "10-31-05   9:05:58am "},
        {Pack(2000, 2, 29, 13, 1, 2), " 2-29-00   1:01:02pm "},
        {Pack(2107, 12, 31, 11, 59, 58), "12-31-07  11:59:58am "},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.Packed), c.Shown);
    EXPECT_EQ(FormatDateTime(0xFFFFFFFF).size(), 21u);
}

TEST(ShortenKeepEnd, KeepsTheEndAndMarksTheCut) {
    EXPECT_EQ(ShortenKeepEnd("abc", 5), "abc");
    EXPECT_EQ(ShortenKeepEnd("abcdefgh", 8), "abcdefgh");
    EXPECT_EQ(ShortenKeepEnd("abcdefghij", 8), "...fghij");
    EXPECT_EQ(ShortenKeepEnd("C:\\LONG\\PATH\\FILE.TXT", 12), "...\\FILE.TXT");
    EXPECT_EQ(ShortenKeepEnd("abcdefghij", 3), "...");
    EXPECT_EQ(ShortenKeepEnd("abcdefghij", 0), "");
}

}  // namespace
