// The host path of what is under the bar, as row 26 of a terminal taller
// than the DOS screen shows it: the host's own name (UTF-8), control bytes
// escaped, cut to the row's width keeping its end.
#pragma once

#include <string>

// The characters of the row, at most `columns` cells wide (wide characters
// count two, a character the terminal cannot show becomes "?"). A longer
// path loses its start, marked with "...". Needs a UTF-8 LC_CTYPE (the
// terminal sets one).
std::wstring HostNoteRow(const std::string& hostPath, int columns);
// The cells a row of HostNoteRow takes.
int HostNoteCells(const std::wstring& row);
