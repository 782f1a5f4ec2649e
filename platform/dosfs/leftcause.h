// Why the kill or the file delete left an entry, in the program's words:
// the host's error numbers grouped as a user meets them.
#pragma once

#include <string>

// ESTALE stands for an entry that is not the one listed (made, moved in or
// exchanged since), EXDEV for a mount point.
enum class LeftCause { MountPoint, Permission, InUse, NewSinceListing, WriteProtected, Other };

LeftCause LeftCauseOf(int error);
// One line of at most 40 characters, CP437: the program's words for the
// causes above, the host's own for the others.
std::string LeftCauseWords(int error);
