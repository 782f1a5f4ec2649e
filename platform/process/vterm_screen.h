// The screen of a command run through EXEC: a libvterm terminal of 80 x 25
// whose cells are drawn into the console's cell buffer, so the command's
// output stays on the program's own screen. Keys read as DOS key bytes go
// back to the command in the terminal's own encoding (cursor keys as the
// command's keypad mode wants them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct VTerm;
struct VTermScreen;

// How libvterm gives a colour: the terminal's default, an index of the
// 256-colour palette, or red, green and blue.
struct CellColour {
    enum Kind { Default, Indexed, Rgb } Type = Default;
    int Index = 0;
    int R = 0, G = 0, B = 0;
};

struct CellLook {
    CellColour Fg, Bg;
    bool Bold = false, Reverse = false, Blink = false;
};

// The nearest of the 16 DOS colours (VGA values) to a colour.
int NearestDosColour(int r, int g, int b);
// The DOS attribute byte for a cell's colours: default foreground light
// grey, default background black, the 16 ANSI colours as their DOS
// counterparts, other colours the nearest; bold brightens a dark
// foreground, the background keeps only its low three bits (bit 7 is
// blink), and a visible difference of colours is never lost.
uint8_t DosAttributeFor(const CellLook& look);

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
