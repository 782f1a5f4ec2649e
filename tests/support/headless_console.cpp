/*
 * Hands out queued key bytes in order, while text and attributes are read back from the shared
 * ScreenCells, not from the cells given to Present. Construction makes the object the current back
 * end and destruction brings back the one before. Objects that overlap must therefore end in
 * reverse order.
 */
#include "support/headless_console.h"

#include "platform/host/cp437.h"

HeadlessConsole::HeadlessConsole() : Previous(ConBackEnd()) {
    ConSetBackEnd(this);
    ConInit();
    ConBeginFullScreen();
}

HeadlessConsole::~HeadlessConsole() {
    // When another back end has taken over, neither the full screen nor the back end is touched.
    if (ConBackEnd() == this) {
        ConEndFullScreen();
        ConSetBackEnd(Previous);
    }
}

void HeadlessConsole::Keys(const std::string& bytes) {
    for (unsigned char c : bytes) Script.push_back(c);
}

void HeadlessConsole::Key(uint8_t byte) { Script.push_back(byte); }

void HeadlessConsole::ExtendedKey(uint8_t scanCode) {
    Script.push_back(0);
    Script.push_back(scanCode);
}

std::string HeadlessConsole::Row(int y) const {
    std::string s;
    for (int x = 1; x <= ScreenColumns; x++) s.push_back(static_cast<char>(CharAt(x, y)));
    return s;
}

std::string HeadlessConsole::RowUtf8(int y) const { return Cp437ToUtf8(Row(y), false); }

// Columns and rows count from 1, with two bytes a cell: column 3 of row 2 is byte 160 + 4 = 164.
uint8_t HeadlessConsole::CharAt(int x, int y) const { return ScreenCells[(y - 1) * 160 + (x - 1) * 2]; }

uint8_t HeadlessConsole::AttrAt(int x, int y) const { return ScreenCells[(y - 1) * 160 + (x - 1) * 2 + 1]; }

bool HeadlessConsole::Begin() {
    Begun = BeginResult;
    return BeginResult;
}

void HeadlessConsole::End() { Begun = false; }

void HeadlessConsole::Present(const uint8_t* cells, int cursorX, int cursorY, bool insertShape) {
    PresentCount++;
    CursorX = cursorX;
    CursorY = cursorY;
    InsertShape = insertShape;
    if (OnPresent) OnPresent(cells, PresentContext);
}

uint8_t HeadlessConsole::ReadKeyByte() {
    if (Script.empty()) throw HeadlessKeysExhausted{};
    uint8_t k = Script.front();
    Script.pop_front();
    return k;
}

bool HeadlessConsole::KeyWaiting() { return !Script.empty(); }

void HeadlessConsole::Delay(int) { DelayCount++; }
