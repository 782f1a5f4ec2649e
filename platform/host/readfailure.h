// What is said of a directory that could not be read, beside the DOS
// screen (row 26, the title): the host's own words for the cause.
#pragma once

#include <string>

// "cannot be read: permission denied" for one not read at all, "read only
// in part: input/output error" for one whose reading failed midway; the
// cause is the errno's text, starting in lower case.
std::string ReadFailureText(int error, bool inPart);
