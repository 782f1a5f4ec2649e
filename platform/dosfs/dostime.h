// The DOS clock and the packed date and time that directory entries and
// the report carry: the date in the high word (years from 1980, month,
// day), the time in the low word (hours, minutes, seconds halved).
#pragma once

#include <cstdint>
#include <ctime>

struct DosDateTime {
    int Year, Month, Day, Hour, Minute, Second;
};
// Functions 2Ah and 2Ch: the local date and time now.
DosDateTime DosGetDateTime();
uint32_t PackDateTime(const DosDateTime& t);  // seconds halved
// A host time packed so, in local time (within the file services).
uint32_t PackHostTime(time_t t);
