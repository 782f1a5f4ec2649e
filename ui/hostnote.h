// The host's own name of what is under the bar, shown beside the DOS
// screen (row 26 of a taller terminal, the terminal's title): the 8.3 names
// cannot tell a user which host entry a line stands for.
#pragma once

#include <string>

// For a DOS path ("C:\DOCUME~1", "C:\" for a root); empty for none. A
// remark on it (that it could not be read) follows the host path after a
// colon.
void ShowHostNote(const std::string& dosPath, const std::string& remark = std::string());
// Whether anything beside the DOS screen shows a note (row 26, a title).
bool HostNoteWanted();
// A note that is host text already (a running scan's), shown at once.
void ShowHostNoteText(const std::string& text);
