// The memory the DOS names' state holds, as the tests and the benchmarks
// measure it: the program itself never asks.
#pragma once

#include <cstddef>

// Bytes held by the name state (all directories), and how many
// directories and names it holds.
size_t DosNameStateBytes(size_t& directories, size_t& names);
