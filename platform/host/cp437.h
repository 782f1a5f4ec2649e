// Code page 437 at the host boundary: the terminal, host file names and
// the printer pipe speak UTF-8; the program speaks CP437 bytes.
#pragma once

#include <cstdint>
#include <string>

// The Unicode code point of a CP437 byte as shown on screen (0 as blank,
// the control range as its glyphs: 1 as U+263A, 26 as U+2192 and so on).
char32_t Cp437ToUnicode(uint8_t byte);

// Converts CP437 text to UTF-8. With lineMode, 13 is dropped and 10 becomes
// a line feed (text for a stream); otherwise every byte shows as its glyph.
std::string Cp437ToUtf8(const std::string& text, bool lineMode);

// The CP437 byte for a code point, or -1 when CP437 has no such character.
// ASCII maps to itself; box drawing, blocks, accented letters and the
// control-range glyphs map back to their bytes.
int UnicodeToCp437(char32_t codePoint);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// Converts UTF-8 text (host names, arguments) to CP437; a character CP437
// cannot hold becomes `missing`, bytes that are not valid UTF-8 as well.
std::string Utf8ToCp437(const std::string& text, char missing);
