// The box that says what the kill or the file delete left: which entry
// first (its DOS path, shortened to the box), why, and how many more.
#pragma once

#include <cstdint>
#include <string>

// The two lines of that box.
std::string LeftBoxFirstLine(const std::string& path);
// `more` entries left after the first, for `otherCauses` causes besides its.
std::string LeftBoxSecondLine(const std::string& why, uint64_t more, int otherCauses);

// Shows it over the screen and waits for a key.
void ShowWhatWasLeft(const std::string& path, const std::string& why, uint64_t more, int otherCauses);
