/*
 * Holds the one process-wide choice of how sizes are counted.
 */
#include "platform/host/sizecount.h"

SizeCount CountedSizeSetting = SizeCount::Length;

void SetSizeCount(SizeCount count) { CountedSizeSetting = count; }
