// Host text made safe for standard error: what could act on a terminal is
// written as an octal escape, as the kernel writes names in its mount table.
#pragma once

#include <string>

// Control bytes (C0, DEL and the C1 range in UTF-8), bytes that are not
// valid UTF-8, and the backslash itself become \ooo ("\033", "\012",
// "\134"); everything else, blanks and other UTF-8 included, stays.
std::string EscapeControlBytes(const std::string& text);
