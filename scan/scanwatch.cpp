/*
 * Words the progress text of a running scan and limits how often it is shown. BeginScanWatch must
 * run before a scan's first WatchScan: it clears the counts and settles whether anything is shown.
 */
#include "scan/scanwatch.h"

#include "scan/scanprogress.h"
#include "ui/hostnote.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto Pace = std::chrono::milliseconds(100);

bool Wanted = false;
Clock::time_point Shown;

std::string Grouped(uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); i++) {
        // A comma goes in where a multiple of three digits remains: 1234567 gets one at i = 1 and
        // at i = 4.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string Counted(uint64_t n, const char* one, const char* many) { return Grouped(n) + " " + (n == 1 ? one : many); }

}  // namespace

std::string ScanWatchText(const std::string& hostPath, uint64_t dirs, uint64_t files) {
    return hostPath + ": " + Counted(dirs, "directory", "directories") + ", " + Counted(files, "file", "files") +
           " read";
}

void BeginScanWatch() {
    ScannedDirs = 0;
    ScannedFiles = 0;
    Wanted = HostNoteWanted();
    Shown = Clock::time_point();
}

void WatchScan(const DosTreeWalk& walk, uint32_t dir) {
    if (!Wanted) return;
    Clock::time_point now = Clock::now();
    if (now - Shown < Pace) return;
    // Moved only by a showing, so skipped calls don't put off the next one.
    Shown = now;
    ShowHostNoteText(ScanWatchText(walk.HostPath(dir), ScannedDirs, ScannedFiles));
}
