/*
 * Words the two lines separately, the path cut to fit and the reason extended by counts, then
 * hands both to the message box.
 */
#include "browse/leftbox.h"

#include "ui/format.h"
#include "ui/messagebox.h"

namespace {

// A message box's widest line.
constexpr size_t LineMax = 71;
const std::string Lead = "Not deleted: ";

}  // namespace

// The lead takes 13 of the 71 characters, leaving 58 for the path.
std::string LeftBoxFirstLine(const std::string& path) { return Lead + ShortenKeepEnd(path, LineMax - Lead.size()); }

std::string LeftBoxSecondLine(const std::string& why, uint64_t more, int otherCauses) {
    std::string line = why;
    // With nothing more left the reason stands alone, whatever otherCauses says.
    if (more == 0) return line;
    line += "; " + FormatCount(int64_t(more)) + " more left";
    if (otherCauses == 1) line += ", 1 other cause";
    if (otherCauses > 1) line += ", " + std::to_string(otherCauses) + " other causes";
    return line;
}

void ShowWhatWasLeft(const std::string& path, const std::string& why, uint64_t more, int otherCauses) {
    MessageBox(LeftBoxFirstLine(path), LeftBoxSecondLine(why, more, otherCauses), false);
}
