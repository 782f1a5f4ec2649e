// Console services over the cell buffer.
#include "platform/console/console.h"

#include "platform/host/cp437.h"

#include <cstdio>
#include <cstring>

// Row-major pairs, so the character and its attribute sit side by side; code in this unit writes
// them through Cell, except for the reset in ConInit.
uint8_t ScreenCells[ScreenBytes];

namespace {

ConsoleBackEnd* BackEnd = nullptr;
bool FullScreen = false;
bool NormalScreenEcho = false;  // after the full screen ended
ConWindowRect Win{1, 1, ScreenColumns, ScreenRows};
int CurX = 1, CurY = 1;  // relative to the window
uint8_t Attr = 7;
bool InsertShape = false;

// Takes absolute positions and does no range check; the window and cursor limits kept below hold
// it inside the buffer. Cell(80, 25) is 24 * 160 + 158 = 3998, the last pair.
uint8_t* Cell(int x, int y) { return &ScreenCells[(y - 1) * 160 + (x - 1) * 2]; }

int WinWidth() { return Win.X2 - Win.X1 + 1; }
int WinHeight() { return Win.Y2 - Win.Y1 + 1; }

// Takes an absolute row but blanks just the window's columns, in the current attribute, so cleared
// space shows the current background.
void BlankRow(int absRow) {
    for (int x = Win.X1; x <= Win.X2; x++) {
        uint8_t* c = Cell(x, absRow);
        c[0] = ' ';
        c[1] = Attr;
    }
}

void CopyRow(int fromAbs, int toAbs) {
    std::memmove(Cell(Win.X1, toAbs), Cell(Win.X1, fromAbs), static_cast<size_t>(WinWidth()) * 2);
}

// Moves the window's rows from `row` (relative) down to the bottom up by one.
void DeleteRowAt(int row) {
    // Runs downward so that each row is read before it is overwritten: with 25 rows and row 1, 2
    // goes to 1, then 3 to 2, up to 25 to 24.
    for (int y = row; y < WinHeight(); y++) CopyRow(Win.Y1 + y, Win.Y1 + y - 1);
    BlankRow(Win.Y2);
}

// Keeps the column, since the return to column 1 is a separate byte 13. On the window's last row
// the text scrolls and the cursor stays.
void LineFeed() {
    if (CurY < WinHeight()) {
        CurY++;
    } else {
        DeleteRowAt(1);
    }
}

void Echo(const std::string& text) {
    if (!NormalScreenEcho) return;
    std::string out = Cp437ToUtf8(text, true);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

void ConSetBackEnd(ConsoleBackEnd* backEnd) { BackEnd = backEnd; }
ConsoleBackEnd* ConBackEnd() { return BackEnd; }

void ConInit() {
    Win = {1, 1, ScreenColumns, ScreenRows};
    CurX = CurY = 1;
    Attr = 7;
    InsertShape = false;
    NormalScreenEcho = false;
    for (int i = 0; i < ScreenBytes; i += 2) {
        ScreenCells[i] = ' ';
        ScreenCells[i + 1] = 7;
    }
}

bool ConBeginFullScreen() {
    if (FullScreen) return true;
    // A failed start leaves both flags as they were.
    if (!BackEnd || !BackEnd->Begin()) return false;
    FullScreen = true;
    NormalScreenEcho = false;
    return true;
}

void ConEndFullScreen() {
    // End reaches the back end just once per full screen, but echo is switched on even if no full
    // screen ever began.
    if (FullScreen && BackEnd) BackEnd->End();
    FullScreen = false;
    NormalScreenEcho = true;
}

bool ConInFullScreen() { return FullScreen; }

int ConDisplayMode() { return BackEnd ? BackEnd->DisplayMode() : 3; }

void ConWindow(int x1, int y1, int x2, int y2) {
    if (x1 > x2 || y1 > y2 || x1 < 1 || y1 < 1 || x2 > ScreenColumns || y2 > ScreenRows) return;
    Win = {x1, y1, x2, y2};
    // The cursor counts from the window's corner, so an old position could lie outside a smaller
    // window.
    CurX = CurY = 1;
}

ConWindowRect ConCurrentWindow() { return Win; }

void ConClearWindow() {
    for (int y = Win.Y1; y <= Win.Y2; y++) BlankRow(y);
    CurX = CurY = 1;
}

void ConClearEol() {
    for (int x = Win.X1 + CurX - 1; x <= Win.X2; x++) {
        uint8_t* c = Cell(x, Win.Y1 + CurY - 1);
        c[0] = ' ';
        c[1] = Attr;
    }
}

void ConGotoXY(int x, int y) {
    if (x < 1 || y < 1 || x > WinWidth() || y > WinHeight()) return;
    CurX = x;
    CurY = y;
}

int ConWhereX() { return CurX; }
int ConWhereY() { return CurY; }

void ConTextColour(int c) {
    if (c >= 16) {
        // The mask 0x70 keeps the background and drops the old blink bit. With Attr 0x17, colour
        // 20 gives 0x10 | 0x04 | 0x80 = 0x94; a later colour below 16 ends the blinking.
        Attr = static_cast<uint8_t>((Attr & 0x70) | (c & 0x0F) | 0x80);
    } else {
        Attr = static_cast<uint8_t>((Attr & 0x70) | (c & 0x0F));
    }
}

void ConTextBackground(int c) { Attr = static_cast<uint8_t>((Attr & 0x8F) | ((c & 7) << 4)); }


void ConWrite(const std::string& text) {
    Echo(text);
    for (unsigned char ch : text) {
        switch (ch) {
            case 13:
                CurX = 1;
                break;
            case 10:
                LineFeed();
                break;
            case 8:
                // Moves back without erasing, and stops at the window's left edge.
                if (CurX > 1) CurX--;
                break;
            case 7:
                if (BackEnd && FullScreen) BackEnd->Bell();
                break;
            default: {
                uint8_t* c = Cell(Win.X1 + CurX - 1, Win.Y1 + CurY - 1);
                c[0] = ch;
                c[1] = Attr;
                // Wraps as soon as the last column is filled, not at the next character. A
                // full-width text followed by CR LF therefore leaves an empty row, and filling the
                // bottom-right cell scrolls the window.
                if (++CurX > WinWidth()) {
                    CurX = 1;
                    LineFeed();
                }
            }
        }
    }
}

void ConWriteLn(const std::string& text) { ConWrite(text + "\r\n"); }

void ConInsertRow() {
    // Runs upward from the bottom, or the cursor's row would be copied over all those below. With
    // the cursor on row 3 of 25, 24 goes to 25 first and 3 to 4 last.
    for (int y = WinHeight(); y > CurY; y--) CopyRow(Win.Y1 + y - 2, Win.Y1 + y - 1);
    BlankRow(Win.Y1 + CurY - 1);
}

void ConDeleteRow() { DeleteRowAt(CurY); }

void ConPresent() {
    if (FullScreen && BackEnd) BackEnd->Present(ScreenCells, Win.X1 + CurX - 1, Win.Y1 + CurY - 1, InsertShape);
}

uint8_t ConReadKey() {
    ConPresent();
    // Without a back end the answer is Esc.
    return BackEnd ? BackEnd->ReadKeyByte() : 27;
}

bool ConKeyWaiting() { return BackEnd && BackEnd->KeyWaiting(); }

bool ConPresentWanted() { return FullScreen && BackEnd && BackEnd->PresentWanted(); }

void ConDelay(int ms) {
    ConPresent();
    if (BackEnd) BackEnd->Delay(ms);
}

void ConSetCursorType(int startLine, int endLine) {
    (void)endLine;
    InsertShape = startLine <= 3;
}

void ConSetHostNote(const std::string& hostPath, uint8_t attribute) {
    if (BackEnd) BackEnd->SetHostNote(hostPath, attribute);
}

bool ConHostNoteWanted() { return FullScreen && BackEnd && BackEnd->HostNoteWanted(); }
