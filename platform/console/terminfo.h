// What terminfo says of $TERM, asked before the screen is taken over.
#pragma once

struct TerminfoFacts {
    bool Known = false;
    bool CanAddress = false;  // cursor addressing, on a screen (not hard copy)
    int Colours = -1;
    int Pairs = -1;
};

// A terminfo look-up of its own, put away again so curses starts clean.
TerminfoFacts ReadTerminfo();

// Only the character type follows the user's locale (numbers and sorting
// stay as the program formats them). The glyphs need UTF-8.
void UseUtf8Locale();
// Whether $TERM names a terminal whose screen can be held; when not, says
// why on standard error (TERM not set, not known, no cursor addressing).
bool TerminalTypeUsable();
// Says on standard error that the terminal type (quoted) `why`.
void RefuseTerminalType(const char* why);

// A string capability of the terminal curses runs on; false when it has none.
bool TerminfoString(const char* name, const char** out);
// Whether a terminal name (TERM, may be null) begins with `prefix`.
bool TermNameStartsWith(const char* term, const char* prefix);
