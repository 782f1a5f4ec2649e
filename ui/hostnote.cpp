#include "ui/hostnote.h"

#include "state/colours.h"
#include "platform/console/console.h"
#include "platform/console/noterow.h"
#include "platform/dosfs/dosfiles.h"
#include "ui/savedscan.h"

#include <climits>

namespace {

constexpr int NoteColumns = 80;

// A saved scan's path names what the scan once held, not a place on this
// host: said after it while the row has room for both, the path first.
const char* const SavedMark = " (saved scan)";

uint8_t NoteAttribute() { return static_cast<uint8_t>(((Colour(ScreenBg) & 7) << 4) | (Colour(ScreenFg) & 15)); }

}  // namespace

bool HostNoteWanted() { return ConHostNoteWanted(); }

void ShowHostNoteText(const std::string& text) {
    if (!ConHostNoteWanted()) return;
    ConSetHostNote(text, NoteAttribute());
    ConPresent();
}

void ShowHostNote(const std::string& dosPath, const std::string& remark) {
    if (!ConHostNoteWanted()) return;
    uint8_t attribute = NoteAttribute();
    std::string note = dosPath.empty() ? std::string() : DosShownPath(dosPath);
    if (!note.empty() && !remark.empty()) note += ": " + remark;
    if (!note.empty() && IsSavedScanPath(dosPath)) {
        std::string marked = note + SavedMark;
        if (HostNoteCells(HostNoteRow(marked, INT_MAX)) <= NoteColumns) note = marked;
    }
    ConSetHostNote(note, attribute);
}
