// The screen of a command run through EXEC: a libvterm terminal of 80 x 25
// whose cells are drawn into the console's cell buffer, so the command's
// output stays on the program's own screen. Keys read as DOS key bytes go
// back to the command in the terminal's own encoding (cursor keys as the
// command's keypad mode wants them).
#pragma once

#include "platform/process/cellcolours.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct VTerm;
struct VTermScreen;

class CommandScreen {
public:
    // Starts from the cell buffer and the console's cursor as they are.
    CommandScreen();
    ~CommandScreen();
    CommandScreen(const CommandScreen&) = delete;
    CommandScreen& operator=(const CommandScreen&) = delete;

    // The command's output.
    void Feed(const char* bytes, size_t count);
    // True when the screen or its cursor changed since the last Draw.
    bool Changed() const { return Dirty; }
    // Copies the terminal's cells into the cell buffer and puts the
    // console's cursor where the terminal's is.
    void Draw();
    // One DOS key (a character, or 0 and a scan code). Unknown keys are dropped.
    void Key(uint8_t first, uint8_t scanCode);
    // What the terminal has to send to the command: the keys' bytes and the
    // answers to the command's queries.
    std::string TakeOutput();

private:
    static void Output(const char* s, size_t len, void* user);

    VTerm* Vt = nullptr;
    VTermScreen* Screen = nullptr;
    std::string Pending;
    bool Dirty = true;
};
