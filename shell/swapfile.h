// The swap file: made fresh for every run in the directory the name
// says, kept to this program alone while the command runs, and removed by
// the full name it was made under, only while that name still names it.
#pragma once

#include <cstdint>

bool CreateSwapFile(uint16_t& handle);
void DeleteSwapFile(uint16_t handle);
