// A console back end for the tests and the benchmarks, never in the
// program: keys come from a script, the screen is read back as text and
// attributes. Running out of keys fails the test (it throws
// HeadlessKeysExhausted) instead of hanging.
#pragma once

#include "platform/console/console.h"

#include <deque>
#include <string>
#include <vector>

struct HeadlessKeysExhausted {};

class HeadlessConsole : public ConsoleBackEnd {
public:
    // Installs itself as the console's back end and resets the console.
    HeadlessConsole();
    ~HeadlessConsole() override;

    // Queues key bytes as they would come from the keyboard.
    void Keys(const std::string& bytes);
    void Key(uint8_t byte);
    void ExtendedKey(uint8_t scanCode);  // 0 then the scan code
    size_t KeysLeft() const { return Script.size(); }

    // Row text (1-based) as CP437 bytes, 80 characters.
    std::string Row(int y) const;
    // Row text converted to UTF-8, for readable assertions.
    std::string RowUtf8(int y) const;
    uint8_t CharAt(int x, int y) const;
    uint8_t AttrAt(int x, int y) const;

    int PresentCount = 0;
    int DelayCount = 0;
    int Mode = 3;
    bool BeginResult = true;
    bool Begun = false;
    int CursorX = 1, CursorY = 1;
    bool InsertShape = false;
    // Called at every Present with the cells (for animation tests).
    void (*OnPresent)(const uint8_t* cells, void* context) = nullptr;
    void* PresentContext = nullptr;

    bool Begin() override;
    void End() override;
    void Present(const uint8_t* cells, int cursorX, int cursorY, bool insertShape) override;
    uint8_t ReadKeyByte() override;
    bool KeyWaiting() override;
    void Delay(int ms) override;
    void Bell() override {}
    int DisplayMode() override { return Mode; }
    // Scripted keys are for the program's own screens, never for a command.
    int InputDescriptor() override { return -1; }
    // What PresentWanted answers (a resize waiting, as a test sets it).
    bool WantsPresent = false;
    bool PresentWanted() override { return WantsPresent; }
    // Host notes: wanted only when a test asks for them (looking the host
    // name up costs); every one given, and the attribute of the last.
    bool WantsHostNote = false;
    std::vector<std::string> HostNotes;
    uint8_t HostNoteAttr = 0;
    void SetHostNote(const std::string& hostPath, uint8_t attribute) override {
        HostNotes.push_back(hostPath);
        HostNoteAttr = attribute;
    }
    bool HostNoteWanted() override { return WantsHostNote; }

private:
    std::deque<uint8_t> Script;
    ConsoleBackEnd* Previous;
};
