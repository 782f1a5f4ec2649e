// Framed windows: frame, shadow, the growing and shrinking animation, and
// the selection bar. All of it writes the cell buffer directly.
#include "ui/frame.h"

#include "platform/console/console.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint8_t ShadowAttr = 7;

bool OnScreen(int x, int y) { return x >= 1 && x <= ScreenColumns && y >= 1 && y <= ScreenRows; }

size_t CellOffset(int x, int y) { return static_cast<size_t>((y - 1) * 160 + (x - 1) * 2); }

// Cells off the screen are skipped: a shadow past column 80 or row 25, or a
// frame a caller placed at the edge, never writes outside the buffer.
void PutCell(int x, int y, uint8_t ch, uint8_t attr) {
    if (!OnScreen(x, y)) return;
    size_t at = CellOffset(x, y);
    ScreenCells[at] = ch;
    ScreenCells[at + 1] = attr;
}

void PutAttr(int x, int y, uint8_t attr) {
    if (!OnScreen(x, y)) return;
    ScreenCells[CellOffset(x, y) + 1] = attr;
}

void RestoreCells(const SavedScreen& saved, int fromX, int toX, int y) {
    if (y < 1 || y > ScreenRows) return;
    if (fromX < 1) fromX = 1;
    if (toX > ScreenColumns) toX = ScreenColumns;
    if (fromX > toX) return;
    size_t at = CellOffset(fromX, y);
    std::memcpy(&ScreenCells[at], &saved.Cells[at], static_cast<size_t>(toX - fromX + 1) * 2);
}

// The longer side grows (or shrinks) by more than one cell per step so that
// both sides get there together. A degenerate box still takes whole steps.
void StepSizes(int x1, int y1, int x2, int y2, double& across, double& down) {
    double w = x2 - x1;
    double h = y2 - y1;
    if (w > h) {
        across = w / (h > 0 ? h : 1);
        down = 1;
    } else {
        across = 1;
        down = h / (w > 0 ? w : 1);
    }
    if (across < 1) across = 1;
    if (down < 1) down = 1;
}

int Trunc(double v) { return static_cast<int>(v); }

// Sets the window to the inside of the rectangle and clears it; an empty
// inside leaves the previous window in force, which is then cleared again.
void ClearInside(double left, double top, double right, double bottom) {
    ConWindow(Trunc(left + 1), Trunc(top + 1), Trunc(right - 1), Trunc(bottom - 1));
    ConClearWindow();
}

}  // namespace

void SetMainArea() { ConWindow(MainAreaX1, MainAreaY1, MainAreaX2, MainAreaY2); }

void DrawFrame(int x1, int y1, int x2, int y2, int foreground, int background) {
    uint8_t a = static_cast<uint8_t>(foreground + 16 * background);
    for (int x = x1 + 1; x <= x2 - 1; x++) {
        PutCell(x, y1, 205, a);
        PutCell(x, y2, 205, a);
    }
    for (int y = y1 + 1; y <= y2 - 1; y++) {
        PutCell(x1, y, 186, a);
        PutCell(x2, y, 186, a);
    }
    // In this order, so a frame one row tall shows its bottom corners.
    PutCell(x1, y1, 201, a);
    PutCell(x2, y1, 187, a);
    PutCell(x1, y2, 200, a);
    PutCell(x2, y2, 188, a);
    for (int x = x1; x <= x2; x++) PutAttr(x + 2, y2 + 1, ShadowAttr);
    for (int y = y1; y <= y2; y++) {
        PutAttr(x2 + 1, y + 1, ShadowAttr);
        PutAttr(x2 + 2, y + 1, ShadowAttr);
    }
    ConGotoXY(1, 1);
}

void OpenFramedWindow(int x1, int y1, int x2, int y2, int foreground, int background, SavedScreen& saved) {
    std::memcpy(saved.Cells, ScreenCells, sizeof saved.Cells);
    ConTextColour(foreground);
    ConTextBackground(background);

    double mx = x1 + (x2 - x1) / 2.0;
    double my = y1 + (y2 - y1) / 2.0;
    double left = mx - 1, right = mx + 1, top = my - 1, bottom = my + 1;
    double across, down;
    StepSizes(x1, y1, x2, y2, across, down);

    for (;;) {
        SetMainArea();
        DrawFrame(Trunc(left), Trunc(top), Trunc(right), Trunc(bottom), foreground, background);
        ClearInside(left, top, right, bottom);
        ConDelay(0);  // the console shows each step here
        top -= down;
        if (top < y1) top = y1;
        bottom += down;
        if (bottom > y2) bottom = y2;
        left -= across;
        if (left < x1) left = x1;
        right += across;
        if (right > x2) right = x2;
        if ((top == y1 || bottom == y2) && (left == x1 || right == x2)) break;
    }

    SetMainArea();
    DrawFrame(x1, y1, x2, y2, foreground, background);
    ConWindow(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
    ConClearWindow();
}

void CloseFramedWindow(int x1, int y1, int x2, int y2, int foreground, int background, const SavedScreen& saved) {
    ConTextColour(foreground);
    ConTextBackground(background);

    double left = x1 + 1, right = x2 - 1, top = y1 + 1, bottom = y2 - 1;
    double cx = std::round((left + right) / 2);
    double cy = std::round((top + bottom) / 2);
    double across, down;
    StepSizes(x1, y1, x2, y2, across, down);

    for (;;) {
        int l = Trunc(left), t = Trunc(top), r = Trunc(right), b = Trunc(bottom);
        RestoreCells(saved, 1, ScreenColumns, t - 1);
        RestoreCells(saved, 1, ScreenColumns, b + 2);
        RestoreCells(saved, 1, ScreenColumns, b + 1);
        for (int y = t - 1; y <= b + 1; y++) {
            RestoreCells(saved, 1, l, y);
            RestoreCells(saved, r + 1, ScreenColumns, y);
        }
        DrawFrame(l, t, r, b, foreground, background);
        ClearInside(left, top, right, bottom);
        ConDelay(0);
        top += down;
        if (top > cy) top = cy;
        bottom -= down;
        if (bottom < cy) bottom = cy;
        left += across;
        if (left > cx) left = cx;
        right -= across;
        if (right < cx) right = cx;
        if ((top == cy || bottom == cy) && (left == cx || right == cx)) break;
    }

    SetMainArea();
    std::memcpy(ScreenCells, saved.Cells, sizeof saved.Cells);
}

void HighlightBar(int fromColumn, int toColumn, int mainAreaRow, int foreground, int background) {
    uint8_t a = static_cast<uint8_t>(foreground + 16 * background);
    for (int x = fromColumn; x <= toColumn; x++) PutAttr(x, mainAreaRow + MainAreaY1 - 1, a);
}
