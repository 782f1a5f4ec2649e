// What shows while the terminal is smaller than the screen.
#pragma once

#include <string>
#include <vector>

// The centred notice shown while the terminal is smaller than 80 x 25,
// wrapped to the terminal's width.
std::vector<std::string> TooSmallNotice(int width, int height);

// Below the notice: how to leave without enlarging, wrapped the same way.
std::vector<std::string> TooSmallQuitHint(int width);

// Whether a key typed while the notice shows asks to quit (Ctrl-C, q, Q):
// the only keys the notice does not drop.
bool IsTooSmallQuitKey(int keyByte);
