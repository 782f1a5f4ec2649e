// Formatters of numbers, dates, attributes and texts (CP437 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Thousands of bytes right-aligned in 7 characters and " k"; always 9
// characters: one million k and more go on in M, G, T (" 1,235 M").
std::string FormatKilobytes(double bytes);
// The same 9 characters written at `at`; gives the place after them.
constexpr size_t KilobytesWidth = 9;
char* PutKilobytes(char* at, double bytes);
std::string FormatCount(int64_t n);
std::string UpperCaseText(const std::string& text);
std::string DotLeader(int from, int to);
// The leader written at `at` (to - from characters, at most 59); gives the
// place after it.
char* PutDotLeader(char* at, int from, int to);
std::string AsciiLineText(const std::string& text);
std::string FormatAttributes(uint8_t attributes);
std::string FormatDateTime(uint32_t packed);
// A text cut to `width` characters keeping its end, the cut marked "...".
std::string ShortenKeepEnd(const std::string& text, size_t width);
