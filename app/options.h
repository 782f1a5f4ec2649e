// The command line: a drive "x:" and the switches /LCD, /M, /D.
#pragma once

#include <string>

// Applies one argument to the program state, or writes the usage text on
// the normal screen and ends the program with exit code 1.
void ParseOption(const std::string& argument);
