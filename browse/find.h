// "F" in the main view: the first report line, from the rule under the
// column headings down, that holds a typed text.
#pragma once

#include <string>

// Asks for the text; on return `line` is the index of the first line that
// holds it, else of the first directory whose host name holds it
// (case-blind), unchanged when nothing was typed, the user gave up, or no line
// holds it (a box says so). Leaves a blank in LastKey.
void FindDirectory(int& line);

// The first line from 6 to the last that holds `text`, or 0.
int FirstLineHolding(const std::string& text);

// The first directory line from 6 to the last (the root's included) whose
// directory's host name holds `text`, letters compared case-blind, or 0.
int FirstLineByHostName(const std::string& text);
