// Formatters of numbers, dates, attributes and texts; none keeps state.
#include "ui/format.h"

#include "platform/dosfs/dostypes.h"  // the attribute bits

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::string TwoDigits(int v, char lead) {
    std::string s = std::to_string(v);
    return v < 10 ? std::string(1, lead) + s : s;
}

// `whole` (below a million) right-aligned in seven with the comma before
// the last three, a blank and the unit: filled from the right.
char* PutThousands(char* at, int64_t whole, char unit) {
    std::memset(at, ' ', KilobytesWidth - 1);
    at[KilobytesWidth - 1] = unit;
    int i = 6;
    int digits = 0;
    do {
        if (digits++ == 3) at[i--] = ',';
        at[i--] = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    return at + KilobytesWidth;
}

}  // namespace

char* PutKilobytes(char* at, double bytes) {
    if (!(bytes > 0)) bytes = 0;  // a negative or NaN amount has nothing to show
    if (bytes > 0 && bytes < 1000) bytes = 1000;
    // Whole bytes that stay below a million k (nearly every amount): the
    // rounding below, done in integers, gives the same thousands.
    if (bytes < 999999500.0 && bytes == std::floor(bytes)) {
        return PutThousands(at, int64_t((uint64_t(bytes) + 500) / 1000), 'k');
    }
    // Thousands first; an amount whose thousands need more than the seven
    // characters of the field goes on in the next decimal unit, each unit
    // rounded from the bytes themselves (halves up).
    static const char Units[] = {'k', 'M', 'G', 'T', 'P', 'E', 'Z', 'Y'};
    double divisor = 1000;
    for (char unit : Units) {
        double q = std::floor(bytes / divisor + 0.5);
        if (q < 1000000) return PutThousands(at, static_cast<int64_t>(q), unit);
        divisor *= 1000;
    }
    // Past every unit (or infinite): no digits rather than wrong ones.
    std::memcpy(at, "******* Y", KilobytesWidth);
    return at + KilobytesWidth;
}

std::string FormatKilobytes(double bytes) {
    char field[KilobytesWidth];
    PutKilobytes(field, bytes);
    return std::string(field, sizeof field);
}

std::string FormatCount(int64_t n) { return std::to_string(n); }

std::string UpperCaseText(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return out;
}

namespace {
// " \xFA" repeated and a last blank: the leader from any column to 30.
const std::string& Leader() {
    static const std::string leader = [] {
        std::string s;
        for (int i = 0; i < 29; i++) {
            s += ' ';
            s += static_cast<char>(250);
        }
        return s + ' ';
    }();
    return leader;
}
}  // namespace

std::string DotLeader(int from, int to) {
    int n = to - from;
    if (n <= 0) return std::string();
    return Leader().substr(0, static_cast<size_t>(n));
}

char* PutDotLeader(char* at, int from, int to) {
    int n = to - from;
    if (n <= 0) return at;
    // No longer than the leader, as DotLeader gives it.
    size_t length = std::min(static_cast<size_t>(n), Leader().size());
    std::memcpy(at, Leader().data(), length);
    return at + length;
}

std::string AsciiLineText(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u == 179) {
            c = '|';
        } else if (u == 196) {
            c = '-';
        } else if (u == 192) {
            c = '\\';
        } else if (u == 250) {
            c = '.';
        } else if (u >= 180) {
            c = '|';
        }
    }
    return out;
}

std::string FormatAttributes(uint8_t attributes) {
    std::string s(4, static_cast<char>(249));
    if (attributes & AttrArchive) s[0] = 'A';
    if (attributes & AttrHidden) s[1] = 'H';
    if (attributes & AttrSystem) s[2] = 'S';
    if (attributes & AttrReadOnly) s[3] = 'R';
    return s;
}

std::string FormatDateTime(uint32_t packed) {
    int year = 1980 + static_cast<int>(packed >> 25);
    int month = static_cast<int>((packed >> 21) & 15);
    int day = static_cast<int>((packed >> 16) & 31);
    int hour = static_cast<int>((packed >> 11) & 31);
    int minute = static_cast<int>((packed >> 5) & 63);
    int second = static_cast<int>(packed & 31) * 2;

    int hour12 = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
    std::string s = TwoDigits(month, ' ') + "-" + TwoDigits(day, '0') + "-" + TwoDigits(year % 100, '0') + "  ";
    s += TwoDigits(hour12, ' ') + ":" + TwoDigits(minute, '0') + ":" + TwoDigits(second, '0');
    s += hour < 12 ? "am " : "pm ";
    return s;
}

std::string ShortenKeepEnd(const std::string& text, size_t width) {
    if (text.size() <= width) return text;
    const std::string mark = "...";
    if (width <= mark.size()) return mark.substr(0, width);
    return mark + text.substr(text.size() - (width - mark.size()));
}
