// Message boxes, the one-line input editor, the gauge and centred writing.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

// Shows one or two lines and waits for any key, or for Y/N when yesNo.
// True when the key that ended it was "Y".
bool MessageBox(const std::string& line1, const std::string& line2, bool yesNo);

// The characters an input line accepts.
using CharSet = std::bitset<256>;
CharSet CharRange(int from, int to);

// Edits a text on the current line from the cursor; the ending key
// (13 or 27) is left in LastKey. The edited text comes back also on Esc.
void InputLine(const std::string& initial, std::string& result, int maxLength, const CharSet& allowed,
               bool upperCase);

// The gauge: full and light blocks, centred on the current row.
void ShowGauge(double done, double total, int width);

void WriteCentred(const std::string& text);
void WriteCentredNoBreak(const std::string& text);
