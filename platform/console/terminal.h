// The terminal back end: the 80 x 25 cell buffer shown with ncursesw, the
// keyboard read back as DOS key bytes. The mappings it is built from are
// plain functions so they can be checked without a terminal: colours in
// terminal_colours.h, keys in terminal_keys.h, the notice of a terminal
// too small in toosmallnotice.h.
#pragma once

#include "platform/console/console.h"

// The one terminal back end (a singleton; not owned by the caller).
ConsoleBackEnd* TerminalBackEnd();
