// The file viewer: the first screenful of a file, its bytes as glyphs.
#pragma once

#include <string>

// Shows the start of the file at the full DOS path until Esc; a file that
// cannot be opened gets a message box instead. LastKey is left alone.
void ViewFile(const std::string& path);
