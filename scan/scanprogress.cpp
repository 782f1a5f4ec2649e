#include "scan/scanprogress.h"

int64_t UsedBytes = 0;
uint64_t ScannedBytes = 0;
