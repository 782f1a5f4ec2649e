// Host text made safe for standard error, row 26 and the title: what could
// act on a terminal, or hide and reorder what it shows, is written as an
// octal escape, as the kernel writes names in its mount table.
#pragma once

#include <string>

// Control bytes (C0, DEL and the C1 range in UTF-8), bytes that are not
// valid UTF-8, the backslash itself, and the characters that are unseen but
// reorder or hide text (bidirectional controls U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069; invisible format characters U+00AD,
// U+180E, U+200B-U+200D, U+2060-U+2064 and the rest of U+2060-U+206F,
// U+FEFF, U+FFF9-U+FFFB, the tags U+E0000-U+E007F; the separators U+2028,
// U+2029) become \ooo per byte ("\033", "\012", "\134", "\342\200\256");
// everything else, blanks and other UTF-8 included, stays.
std::string EscapeControlBytes(const std::string& text);
