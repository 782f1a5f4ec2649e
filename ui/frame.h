// Framed windows: a double-line box with a shadow that grows out of its
// centre over a saved screen and shrinks back into it; the selection bar.
#pragma once

#include <cstdint>

// An exact copy of the 4000-byte cell buffer.
struct SavedScreen {
    uint8_t Cells[4000];
};

// The text window of the main view's list: columns 1 to 80, rows 2 to 25.
constexpr int MainAreaX1 = 1, MainAreaY1 = 2, MainAreaX2 = 80, MainAreaY2 = 25;
void SetMainArea();

// Colours are DOS colour numbers, foreground first, as the console takes them.
void DrawFrame(int x1, int y1, int x2, int y2, int foreground, int background);
void OpenFramedWindow(int x1, int y1, int x2, int y2, int foreground, int background, SavedScreen& saved);
void CloseFramedWindow(int x1, int y1, int x2, int y2, int foreground, int background, const SavedScreen& saved);
// Recolours columns fromColumn..toColumn of row mainAreaRow of the main area
// (screen row mainAreaRow + 1), whatever window is in force.
void HighlightBar(int fromColumn, int toColumn, int mainAreaRow, int foreground, int background);
