#include "shell/shelltodos.h"

#include "state/colours.h"
#include "state/state.h"
#include "platform/console/console.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dostypes.h"
#include "scan/linetable.h"
#include "scan/scandriver.h"
#include "shell/swapengine.h"
#include "ui/centred.h"
#include "ui/format.h"
#include "ui/frame.h"
#include "ui/inputline.h"
#include "ui/messagebox.h"
#include "ui/savedscan.h"

#include <string>

namespace {

const char* const SwapFile = "DORVA1.$$$";
constexpr int CommandMax = 66;
// The widest text that WriteCentred keeps inside the prompt box.
constexpr size_t BoxTextWidth = 74;

std::string DirectoryOf(int lineIndex) {
    std::string path(LinePathOf(lineIndex));
    return path == "*" ? DriveText + "\\" : DriveText + path;
}

// Asks for the command in its box; empty when the user gave none.
std::string AskForCommand(const std::string& directory) {
    SavedScreen saved;
    OpenFramedWindow(2, 8, 78, 17, Colour(PromptFg), Colour(PromptBg), saved);
    ConWriteLn();
    WriteCentred("About to SHELL to the DOS directory");
    WriteCentred(ShortenKeepEnd(directory, BoxTextWidth));
    ConWriteLn();
    WriteCentred("Enter the command to execute. (blank to exit)");
    ConWriteLn();
    ConWrite("    ");
    std::string command;
    InputLine("", command, CommandMax, CharRange(32, 255), false);
    CloseFramedWindow(2, 8, 78, 17, Colour(PromptFg), Colour(PromptBg), saved);
    SetMainArea();
    LastKey = ' ';
    UseScreenColours();
    return command;
}

void WaitForReturn() {
    SavedScreen saved;
    OpenFramedWindow(22, 22, 58, 24, Colour(PromptFg), Colour(PromptBg), saved);
    ConWriteLn();
    WriteCentredNoBreak("Press Any Key To Return To DORVA");
    if (ConReadKey() == 0) ConReadKey();
    LastKey = ' ';
    CloseFramedWindow(22, 22, 58, 24, Colour(PromptFg), Colour(PromptBg), saved);
}

}  // namespace

void ShellToDos(int lineIndex, bool& redrawWanted) {
    redrawWanted = false;
    // A saved scan's directory is nowhere on the host: no command runs
    // there, and no swap file is made.
    if (RefuseOnSavedScan(SelectedDrive)) {
        LastKey = ' ';
        UseScreenColours();
        return;
    }
    std::string directory = DirectoryOf(lineIndex);
    if (DosChangeDirectory(directory) != DosOk) {
        // The command would run somewhere else than the box says: it does
        // not run at all.
        MessageBox("Error Trying To Shell!", "Unable To Reach The Directory", false);
        SetMainArea();
        LastKey = ' ';
        UseScreenColours();
        return;
    }
    std::string command = AskForCommand(directory);
    if (command.empty()) {
        UseScreenColours();
        return;
    }

    ConWindow(1, 1, 80, 25);
    ConTextColour(15);
    ConTextBackground(0);
    ConClearWindow();
    // The report's line table goes out with the heap image.
    MoveSlotsToHeap();
    int16_t result = RunSwapped(command, SwapFile);
    MoveSlotsFromHeap();
    if (result == DosFileNotFound || result == DosPathNotFound) {
        // EXEC found no program: COMSPEC names nothing that can be run.
        MessageBox("Error Trying To Shell!", "Command Interpreter (COMSPEC) Not Found", false);
    } else if (result != 0) {
        MessageBox("Error Trying To Shell!", "Unable To Create Swap File", false);
    } else {
        WaitForReturn();
        ReleaseReportLines();
        ScanDrive();
    }
    redrawWanted = true;
    SetMainArea();
    LastKey = ' ';
    UseScreenColours();
}
