#include "scan/reportheader.h"

#include "state/state.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dostime.h"
#include "scan/linetable.h"
#include "ui/format.h"

#include <string>

namespace {
// A failed space query gives -1; it is shown as nothing rather than as a
// negative amount.
double SpaceAmount(int64_t bytes) { return bytes < 0 ? 0.0 : double(bytes); }
}  // namespace

void AddReportHeader() {
    AddReportLine(" ", "*");
    AddReportLine("             DORVA 2.4  Report For Drive " + DriveText, "*");
    AddReportLine("                   " + FormatDateTime(PackDateTime(DosGetDateTime())), "*");
    AddReportLine(" ", "*");
    AddReportLine("       Tree Map               \xB3 Size Here \xB3  & Below  \xB3 Files \xB3", "*");
    AddReportLine(std::string(30, '\xC4') + "\xC5" + std::string(11, '\xC4') + "\xC5" + std::string(11, '\xC4') +
                      "\xC5" + std::string(7, '\xC4') + "\xC5",
                  "*");
}

void AddReportFooter() {
    // Taken now, not at the start of the scan: the footer shows the space
    // as it is when the report is finished.
    double freeBytes = SpaceAmount(DosFreeSpace(SelectedDrive));
    double totalBytes = SpaceAmount(DosTotalSpace(SelectedDrive));
    AddReportLine(" Free on drive: " + FormatKilobytes(freeBytes) + "  of " + FormatKilobytes(totalBytes), "*");
    while (LineCount <= 24) AddReportLine(" ", "*");
    LineCount++;  // the stored lines are now 1 .. LineCount - 2
}
