#include "scan/treeline.h"

#include "ui/format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
// Index k holds level k; levels past the end read true. Grows with depth.
std::vector<bool> Flags;

constexpr size_t TreePartWidth = 29;
}  // namespace

int ChildPosition(size_t i, size_t n) {
    // An only child is both first and last, so this test must come before the other two.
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
    // Turning true at the last child stops the bar under this parent for all of that child's
    // descendants.
    if (i == n) SetLastChildFlag(depth + 1, true);
    return ChildPosition(i, n);
}

namespace {
// The file count's 5 columns, written at `at`; gives the place after them.
constexpr size_t FileCountWidth = 5;
char* PutFileCount(char* at, int64_t files) {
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
    std::memset(at, ' ', FileCountWidth);
    int i = int(FileCountWidth) - 1;
    if (unit) at[i--] = unit;
    do {
        at[i--] = char('0' + files % 10);
        files /= 10;
    } while (files > 0 && i >= 0);
    return at + FileCountWidth;
}

char* PutPiece(char* at, const char* piece) {
    std::memcpy(at, piece, 3);
    return at + 3;
}

// The columns' separator, " \xB3 ".
constexpr char Bar[4] = " \xB3 ";
}  // namespace

std::string FormatFileCount(int64_t files) {
    char field[FileCountWidth];
    PutFileCount(field, files);
    return std::string(field, sizeof field);
}

void FormatTreeLineInto(std::string& line, int depth, int position, std::string_view name, uint64_t ownBytes,
                        bool hasSubdirectories, double subtreeBytes, int64_t files) {
    // The tree part has room for one piece past its cut; the line is made
    // here and copied once.
    char text[TreePartWidth + 3 + 3 * 4 + 2 * KilobytesWidth + FileCountWidth];
    char* at = text;
    // Only the first 29 characters survive the cut, so the graphics of deep
    // levels are not built at all; the column still counts them.
    for (int k = 1; k <= depth - 1 && size_t(at - text) < TreePartWidth; k++) {
        at = PutPiece(at, LastChildFlag(k) ? "   " : "\xB3  ");
    }
    size_t column = 1 + 3 * size_t(depth > 1 ? depth - 1 : 0);
    if (depth > 0) {
        if (size_t(at - text) < TreePartWidth) {
            at = PutPiece(at, (position == OnlyChild || position == LastChild) ? "\xC0\xC4 " : "\xC3\xC4 ");
        }
        column += 3;
    }
    size_t used = size_t(at - text);
    if (used < TreePartWidth) {
        // What lies past the cut is never shown.
        size_t take = std::min(name.size(), TreePartWidth - used);
        std::memcpy(at, name.data(), take);
        at += take;
    }
    column += name.size();
    if (size_t(at - text) > TreePartWidth) at = text + TreePartWidth;
    if (column < 30) at = PutDotLeader(at, int(column), 30);

    at = PutPiece(at, Bar);
    at = PutKilobytes(at, double(ownBytes));
    at = PutPiece(at, Bar);
    if (hasSubdirectories) {
        at = PutKilobytes(at, std::trunc(subtreeBytes));
    } else {
        std::memcpy(at, "    -    ", KilobytesWidth);
        at += KilobytesWidth;
    }
    at = PutPiece(at, Bar);
    at = PutFileCount(at, files);
    at = PutPiece(at, Bar);
    line.assign(text, size_t(at - text));
}

std::string FormatTreeLine(int depth, int position, std::string_view name, uint64_t ownBytes, bool hasSubdirectories,
                           double subtreeBytes, int64_t files) {
    std::string line;
    line.reserve(80);
    FormatTreeLineInto(line, depth, position, name, ownBytes, hasSubdirectories, subtreeBytes, files);
    return line;
}
