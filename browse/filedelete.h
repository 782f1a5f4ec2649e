// Deleting one file after two confirmations.
#pragma once

#include <string>

// Asks twice ("*", then Y) and erases the file at the full DOS path; a box
// tells when it could not be erased, and why. deleted is true when the
// user confirmed, whether or not the erase worked. LastKey is left alone.
void DeleteOneFile(const std::string& path, bool& deleted);

// Erases a file; when that is refused for its read-only mark, removes the
// name anyway, leaving the file's mode as it is (other names may reach it).
// True when the name is gone; else DosLastFailure tells why.
bool EraseFileWithRetry(const std::string& path);
