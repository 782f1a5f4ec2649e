// The text console: an 80 x 25 cell buffer with a current text window,
// a cursor and a current attribute, and the keyboard. All positions count
// from 1. The cell buffer is the truth; a back end (the terminal, or a
// scripted one) only presents it and supplies keys.
#pragma once

#include <cstdint>
#include <string>

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr int ScreenBytes = ScreenColumns * ScreenRows * 2;

// Row-major (character, attribute) pairs; cell (x, y) starts at
// (y - 1) * 160 + (x - 1) * 2.
extern uint8_t ScreenCells[ScreenBytes];

// Back end for presentation and keys. The terminal one lives in
// terminal.cpp; the tests and the benchmarks put a scripted one in its
// place (tests/support/headless_console.h).
class ConsoleBackEnd {
public:
    virtual ~ConsoleBackEnd() = default;
    // Takes over the display. False (with a message on stderr) when it cannot.
    virtual bool Begin() = 0;
    // Gives the display back; the normal screen is visible again.
    virtual void End() = 0;
    // Shows the cell buffer and the cursor (absolute column/row, visible shape).
    virtual void Present(const uint8_t* cells, int cursorX, int cursorY, bool insertShape) = 0;
    // Blocks until a key; gives one DOS key byte (0 is followed by a scan code).
    virtual uint8_t ReadKeyByte() = 0;
    virtual bool KeyWaiting() = 0;
    virtual void Delay(int ms) = 0;
    virtual void Bell() = 0;
    // 7 for monochrome (no colours, or NO_COLOR set), 3 for colour.
    virtual int DisplayMode() = 0;
    // The descriptor to wait on for keys while a command runs (keys are
    // then read with KeyWaiting and ReadKeyByte); -1 when keys cannot be
    // waited for that way.
    virtual int InputDescriptor() { return -1; }
    // True when the display wants a present although the cells did not
    // change (the terminal was resized, stopped or continued meanwhile).
    virtual bool PresentWanted() { return false; }
    // The host path of what is under the bar (UTF-8), shown beside the DOS
    // screen, never in it; `attribute` is the screen's normal colours.
    virtual void SetHostNote(const std::string& hostPath, uint8_t attribute) {
        (void)hostPath;
        (void)attribute;
    }
    // Whether the display has anywhere to show a host note.
    virtual bool HostNoteWanted() { return false; }
};

// Installs the back end the console presents through (not owned).
void ConSetBackEnd(ConsoleBackEnd* backEnd);
ConsoleBackEnd* ConBackEnd();

// Resets the console to the whole screen, attribute 7, cursor (1, 1).
void ConInit();
// Takes the display for the full screen. False when that is impossible
// (no terminal); the caller then ends the program.
bool ConBeginFullScreen();
// Leaves the full screen: the normal screen comes back, and from then on
// console writes also go to standard output as text (closing lines, usage).
void ConEndFullScreen();
bool ConInFullScreen();

int ConDisplayMode();

void ConWindow(int x1, int y1, int x2, int y2);  // ignored when invalid
void ConClearWindow();
void ConClearEol();
void ConGotoXY(int x, int y);  // relative to the window; ignored outside it
int ConWhereX();
int ConWhereY();
void ConTextColour(int c);      // 0..15; 16 and above: c mod 16 with blink
void ConTextBackground(int c);  // c mod 8
void ConWrite(const std::string& text);  // CP437 bytes
void ConWriteLn(const std::string& text = std::string());
void ConInsertRow();
void ConDeleteRow();
uint8_t ConReadKey();  // presents first
bool ConKeyWaiting();
void ConDelay(int ms);  // presents first
// Cursor shape as the video BIOS sets it: start and end scan line.
// Start line 3 or lower shows the insert (block) shape.
void ConSetCursorType(int startLine, int endLine);
// Shows what changed now (the back end only sends differences).
void ConPresent();
// Whether long work that presents only when it has something new to show
// (a gauge) should present now all the same.
bool ConPresentWanted();

// Current window corners (absolute), for callers that must save and restore it.
struct ConWindowRect {
    int X1, Y1, X2, Y2;
};
ConWindowRect ConCurrentWindow();

// The host's own name of what is under the bar (UTF-8, as the host has it;
// empty for none): row 26 of a terminal taller than 25 rows shows it in
// `attribute`, a terminal with a settable title shows it there. The 80 x 25
// cells never change for it. Shown at the next present.
void ConSetHostNote(const std::string& hostPath, uint8_t attribute);
// False when nothing would show a host note (an 80 x 25 terminal without a
// title), so the caller need not look the name up.
bool ConHostNoteWanted();
