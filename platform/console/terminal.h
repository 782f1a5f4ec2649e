// The terminal back end: the 80 x 25 cell buffer shown with ncursesw, the
// keyboard read back as DOS key bytes. The mappings it is built from are
// plain functions so they can be checked without a terminal: colours in
// terminal_colours.h, keys in terminal_keys.h, the notice of a terminal
// too small in toosmallnotice.h.
#pragma once

#include "platform/console/console.h"

// The one terminal back end (a singleton; not owned by the caller).
ConsoleBackEnd* TerminalBackEnd();

// Standard input that has been read to its end for something else (a saved
// scan piped in) gives no keys: the controlling terminal takes its place
// as standard input, as the pagers do. False when it is no terminal and
// none can be opened.
bool TakeKeysFromControllingTerminal();
