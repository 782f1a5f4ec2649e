// A box's corners as the frame tests record and compare them.
#pragma once

#include <ostream>

struct Rect {
    int X1, Y1, X2, Y2;
    bool operator==(const Rect&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.X1 << "," << r.Y1 << "," << r.X2 << "," << r.Y2 << ")";
}
