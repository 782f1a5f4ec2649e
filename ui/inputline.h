// The one-line input editor.
#pragma once

#include <bitset>
#include <string>

// The characters an input line accepts.
using CharSet = std::bitset<256>;
CharSet CharRange(int from, int to);

// Edits a text on the current line from the cursor; the ending key
// (13 or 27) is left in LastKey. The edited text comes back also on Esc.
void InputLine(const std::string& initial, std::string& result, int maxLength, const CharSet& allowed,
               bool upperCase);
