/*
 * Puts each browse test on a fixture tree served as a drive, then reads results back from the
 * scripted console's cells and from the line table. The table outlives the fixture object, so both
 * SetUp and TearDown empty it to keep one test's lines out of the next.
 */
#include "browse/browse_helpers.h"

#include "state/colours.h"
#include "state/state.h"
#include "platform/host/cp437.h"
#include "scan/linetable.h"
#include "scan/scan_helpers.h"
#include "scan/scandriver.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

void BrowseTest::SetUp() {
    InitColourSets();
    SelectFixtureDrive(Tree.Root());
    ReleaseReportLines();
    EmptyLineTable();
    UseMemoryBuffer = true;
}

void BrowseTest::TearDown() {
    ReleaseReportLines();
    EmptyLineTable();
}

std::string BrowseTest::Cells(int x1, int x2, int y) const {
    std::string s;
    for (int x = x1; x <= x2; x++) s.push_back(static_cast<char>(Console.CharAt(x, y)));
    // Trimmed while one byte is still one cell. On a blank row find_last_not_of gives npos, and
    // npos + 1 wraps to 0, so everything is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return Cp437ToUtf8(s, false);
}

bool BrowseTest::ScreenShows(const std::string& text) const {
    for (int y = 1; y <= 25; y++) {
        if (Console.RowUtf8(y).find(text) != std::string::npos) return true;
    }
    return false;
}

int BrowseTest::ScanAndFind(const std::string& path) {
    ReleaseReportLines();
    ScanDrive();
    return LineOfPath(path);
}

int BrowseTest::LineOfPath(const std::string& path) const {
    // Lines count from 1, which leaves 0 free to mean "not found".
    for (int i = 1; i <= LastLine(); i++) {
        if (LinePathOf(i) == path) return i;
    }
    return 0;
}

time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime work out whether summer time holds on that date.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

void SetModTime(const std::string& path, time_t t) {
    // Access time first, then modification time; both are set.
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

bool HostExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}
