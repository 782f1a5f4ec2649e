/*
 * Starts with no drive chosen and the tree kept in memory.
 */
#include "state/state.h"

int SelectedDrive = 0;
std::string DriveText;
bool UseMemoryBuffer = true;
uint8_t LastKey = 0;
