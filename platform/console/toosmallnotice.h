// What shows while the terminal is smaller than the screen.
#pragma once

#include <string>
#include <vector>

// The centred notice shown while the terminal is smaller than 80 x 25,
// wrapped to the terminal's width.
std::vector<std::string> TooSmallNotice(int width, int height);
