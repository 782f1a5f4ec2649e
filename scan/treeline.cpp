#include "scan/treeline.h"

#include "ui/format.h"

#include <cmath>
#include <vector>

namespace {
// Index k holds level k; levels past the end read true. Grows with depth.
std::vector<bool> Flags;

constexpr size_t TreePartWidth = 29;
}  // namespace

int ChildPosition(size_t i, size_t n) {
    if (n == 1) return OnlyChild;
    if (i == 1) return FirstChild;
    if (i == n) return LastChild;
    return MiddleChild;
}

bool LastChildFlag(int level) {
    if (level < 0 || size_t(level) >= Flags.size()) return true;
    return Flags[size_t(level)];
}

void SetLastChildFlag(int level, bool last) {
    if (level < 0) return;
    if (size_t(level) >= Flags.size()) {
        if (last) return;  // already reads true
        Flags.resize(size_t(level) + 1, true);
    }
    Flags[size_t(level)] = last;
}

void SetAllLastChildFlags() { Flags.clear(); }

void BeginChildren(int depth) { SetLastChildFlag(depth + 1, false); }

int StepToChild(int depth, size_t i, size_t n) {
    if (i == n) SetLastChildFlag(depth + 1, true);
    return ChildPosition(i, n);
}

namespace {
// The file count's 5 columns, added to `out`.
void AppendFileCount(std::string& out, int64_t files) {
    if (files < 0) files = 0;
    char unit = 0;
    if (files > 99999) {
        static const char units[] = "kMGTPE";
        int64_t value = files / 1000;
        int u = 0;
        while (value > 9999) {
            value /= 1000;
            u++;
        }
        files = value;
        unit = units[u];
    }
    // Filled from the right; a count never needs more than the field.
    char field[5] = {' ', ' ', ' ', ' ', ' '};
    int at = 4;
    if (unit) field[at--] = unit;
    do {
        field[at--] = char('0' + files % 10);
        files /= 10;
    } while (files > 0 && at >= 0);
    out.append(field, sizeof field);
}
}  // namespace

std::string FormatFileCount(int64_t files) {
    std::string field;
    AppendFileCount(field, files);
    return field;
}

void FormatTreeLineInto(std::string& line, int depth, int position, std::string_view name, uint64_t ownBytes,
                        bool hasSubdirectories, double subtreeBytes, int64_t files) {
    line.clear();
    // Only the first 29 characters survive the cut, so the graphics of deep
    // levels are not built at all; the column still counts them.
    for (int k = 1; k <= depth - 1 && line.size() < TreePartWidth; k++) line += LastChildFlag(k) ? "   " : "\xB3  ";
    size_t column = 1 + 3 * size_t(depth > 1 ? depth - 1 : 0);
    if (depth > 0) {
        if (line.size() < TreePartWidth) {
            line += (position == OnlyChild || position == LastChild) ? "\xC0\xC4 " : "\xC3\xC4 ";
        }
        column += 3;
    }
    if (line.size() < TreePartWidth) line += name;
    column += name.size();
    if (line.size() > TreePartWidth) line.resize(TreePartWidth);
    if (column < 30) AppendDotLeader(line, int(column), 30);

    line += " \xB3 ";
    AppendKilobytes(line, double(ownBytes));
    line += " \xB3 ";
    if (hasSubdirectories) {
        AppendKilobytes(line, std::trunc(subtreeBytes));
    } else {
        line += "    -    ";
    }
    line += " \xB3 ";
    AppendFileCount(line, files);
    line += " \xB3 ";
}

std::string FormatTreeLine(int depth, int position, std::string_view name, uint64_t ownBytes, bool hasSubdirectories,
                           double subtreeBytes, int64_t files) {
    std::string line;
    line.reserve(80);
    FormatTreeLineInto(line, depth, position, name, ownBytes, hasSubdirectories, subtreeBytes, files);
    return line;
}
