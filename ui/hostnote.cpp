#include "ui/hostnote.h"

#include "state/colours.h"
#include "platform/console/console.h"
#include "platform/dosfs/dosfiles.h"

namespace {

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
    ConSetHostNote(note, attribute);
}
