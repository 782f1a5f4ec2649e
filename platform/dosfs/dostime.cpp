// The DOS clock and packed times, from the host's local time.
#include "platform/dosfs/dostime.h"

DosDateTime DosGetDateTime() {
    time_t now = ::time(nullptr);
    struct tm tm;
    ::localtime_r(&now, &tm);
    return DosDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

uint32_t PackDateTime(const DosDateTime& t) {
    // The packed form holds the years 1980 to 2107: times outside are
    // clamped to its first and last moment.
    if (t.Year < 1980) return PackDateTime(DosDateTime{1980, 1, 1, 0, 0, 0});
    if (t.Year > 2107) return PackDateTime(DosDateTime{2107, 12, 31, 23, 59, 58});
    uint32_t date = (uint32_t(t.Year - 1980) << 9) | (uint32_t(t.Month & 15) << 5) | uint32_t(t.Day & 31);
    uint32_t time = (uint32_t(t.Hour & 31) << 11) | (uint32_t(t.Minute & 63) << 5) | uint32_t((t.Second / 2) & 31);
    return (date << 16) | time;
}

uint32_t PackHostTime(time_t t) {
    struct tm tm;
    if (!::localtime_r(&t, &tm)) return PackDateTime(DosDateTime{t < 0 ? 1970 : 9999, 1, 1, 0, 0, 0});
    return PackDateTime(DosDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}
