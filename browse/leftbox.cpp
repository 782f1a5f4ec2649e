#include "browse/leftbox.h"

#include "ui/format.h"
#include "ui/messagebox.h"

namespace {

// A message box's widest line.
constexpr size_t LineMax = 71;
const std::string Lead = "Not deleted: ";

}  // namespace

std::string LeftBoxFirstLine(const std::string& path) { return Lead + ShortenKeepEnd(path, LineMax - Lead.size()); }

std::string LeftBoxSecondLine(const std::string& why, uint64_t more, uint64_t otherCauses) {
    std::string line = why;
    if (more == 0) return line;
    line += "; " + FormatCount(int64_t(more)) + " more left";
    if (otherCauses == 1) line += ", 1 for another cause";
    if (otherCauses > 1) line += ", " + FormatCount(int64_t(otherCauses)) + " for other causes";
    return line;
}

void ShowWhatWasLeft(const std::string& path, const std::string& why, uint64_t more, uint64_t otherCauses) {
    MessageBox(LeftBoxFirstLine(path), LeftBoxSecondLine(why, more, otherCauses), false);
}
