/*
 * Decides whether a drive shows a saved scan, and refuses or explains accordingly. Paths are first
 * reduced to a drive number (1 = A), and DriveIsLoaded then settles each question. The refusals
 * open a message box and wait for a key, while the query and the note only return their answer.
 */
#include "ui/savedscan.h"

#include "ui/frame.h"
#include "ui/messagebox.h"
#include "platform/console/noterow.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/drivemap.h"

#include <climits>

namespace {

constexpr int NoteColumns = 80;  // row 26 beside the DOS screen

int DriveOfPath(const std::string& dosPath) {
    if (dosPath.size() >= 2 && dosPath[1] == ':') {
        const char c = dosPath[0];
        if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
        if (c >= 'a' && c <= 'z') return c - 'a' + 1;
    }
    // Reached without a colon in second place, and also when the character before it is no letter.
    return DosCurrentDrive();
}

}  // namespace

bool RefuseOnSavedScan(int drive) {
    if (!DriveIsLoaded(drive)) return false;
    const std::string letter(1, static_cast<char>('A' + drive - 1));
    MessageBox("Sorry, but drive " + letter + ": is a saved scan:", "its files cannot be changed or viewed.", false);
    SetMainArea();
    return true;
}

bool RefuseOnSavedScanPath(const std::string& dosPath) { return RefuseOnSavedScan(DriveOfPath(dosPath)); }

bool IsSavedScanPath(const std::string& dosPath) { return DriveIsLoaded(DriveOfPath(dosPath)); }

std::string SavedScanNote(int drive) {
    if (!DriveIsLoaded(drive)) return std::string();
    const std::string& file = DriveMapOf(drive).SavedScan;
    std::string note = std::string(1, static_cast<char>('A' + drive - 1)) + ": is a saved scan: its files cannot be changed or viewed";
    const std::string from = " (" + (file == "-" ? std::string("standard input") : file) + ")";
    // Measured with the file already added, so a long name is left out whole rather than cut
    // short.
    if (HostNoteCells(HostNoteRow(note + from, INT_MAX)) <= NoteColumns) note += from;
    return note;
}
