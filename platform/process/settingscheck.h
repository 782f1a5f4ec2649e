// The numeric settings from the environment, checked once at start-up:
// a value the program cannot use is named rather than silently replaced by
// the default.
#pragma once

#include <string>
#include <vector>

// One line per unusable setting (without "DORVA: "), for standard error:
// DORVA_HEAP_LIMIT must be a positive number of bytes, DORVA_READAHEAD a
// number of threads from 0 to 64 (more are cut to 64).
std::vector<std::string> UnusableSettings();
