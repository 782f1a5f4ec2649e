// F10 of the main view: one DOS command run in the directory of the line
// under the bar, with the program swapped out, then the drive rescanned.
#pragma once

// `redrawWanted` is set when a command was entered (whether it ran or not).
void ShellToDos(int lineIndex, bool& redrawWanted);
