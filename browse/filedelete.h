// Deleting one file after two confirmations.
#pragma once

#include <string>

// Asks twice ("*", then Y) and erases the file at the full DOS path.
// deleted is true when the user confirmed, whether or not the erase worked.
// LastKey is left alone.
void DeleteOneFile(const std::string& path, bool& deleted);

// Erases a file; when that is refused, clears its read-only, hidden and
// system attributes and tries once more. True when the file is gone.
bool EraseFileWithRetry(const std::string& path);
