#include "app/startup.h"

#include "state/colours.h"
#include "app/options.h"
#include "app/outofmemory.h"
#include "state/state.h"
#include "browse/mainview.h"
#include "drives/driveselect.h"
#include "drives/drivetable.h"
#include "platform/console/console.h"
#include "platform/console/terminal.h"
#include "platform/dosfs/driveexport.h"
#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/loadedscan.h"
#include "platform/process/heap.h"
#include "platform/host/exitchain.h"
#include "platform/process/settingscheck.h"
#include "scan/scandriver.h"
#include "shell/swapengine.h"
#include "ui/centred.h"
#include "ui/frame.h"

#include <cstdio>
#include <malloc.h>

namespace {

const char* const ProgramTitle = "Dorvarium (DORVA)";
const char* const ProgramVersion = "Version 2.4";

// The title box is never closed; its saved screen lives for the whole run.
SavedScreen TitleScreen;

void ShowTitleBox() {
    OpenFramedWindow(10, 3, 70, 14, Colour(DialogFg), Colour(DialogBg), TitleScreen);
    ConWriteLn();
    WriteCentred(std::string(ProgramTitle) + "     " + ProgramVersion);
}

void WriteClosingLines() {
    ConTextColour(15);
    ConTextBackground(0);
    ConWindow(1, 1, 80, 25);
    ConClearWindow();
    ConPresent();
    // The closing lines go to the normal screen, where they stay visible.
    ConEndFullScreen();
    ConWriteLn();
    ConWriteLn(std::string(ProgramTitle) + "   " + ProgramVersion);
    ConWriteLn();
}

}  // namespace

int RunDorva(const std::vector<std::string>& givenArguments) {
    std::vector<std::string> arguments = givenArguments;
    // A few malloc arenas for all threads: one each for the scan's read-ahead
    // workers costs memory, one for all makes them wait for each other.
    mallopt(M_ARENA_MAX, 4);
    ConInit();
    if (AnswerHelpOrVersion(arguments)) return 0;
    for (const std::string& line : UnusableSettings()) std::fprintf(stderr, "DORVA: %s\n", line.c_str());
    InitColourSets();
    InitSwapEngine();
    InstallOutOfMemoryHandler();
    SelectedDrive = 0;

    std::string error;
    if (!LoadDriveMap(error)) {
        std::fprintf(stderr, "DORVA: %s\n", error.c_str());
        return 1;
    }
    BuildDriveTable(GlobalDriveTable);
    UseMemoryBuffer = true;
    std::string exportFile = TakeExportOption(arguments);
    std::string loadFile = TakeLoadOption(arguments);
    for (const std::string& argument : arguments) ParseOption(argument);

    if (!loadFile.empty()) {
        if (!exportFile.empty()) {
            std::fprintf(stderr, "DORVA: -f and -o cannot be given together\n");
            return 1;
        }
        // Read whole before the screen opens: a file that is refused leaves
        // the terminal as it was. Its drive is the one shown.
        int drive = 0;
        LoadOutcome loaded = LoadSavedScan(loadFile, HeapLimit(), drive, error);
        if (loaded == LoadOutcome::OutOfMemory) OutOfMemoryHandler(0);
        if (loaded == LoadOutcome::Refused) {
            std::fprintf(stderr, "DORVA: %s\n", error.c_str());
            return 1;
        }
        // Standard input was the file: keys come from the terminal.
        if (loadFile == "-") TakeKeysFromControllingTerminal();
        BuildDriveTable(GlobalDriveTable);
        SelectedDrive = drive;
        DriveText = std::string(1, static_cast<char>('A' + drive - 1)) + ":";
    }

    if (!exportFile.empty()) {
        // Written as it walks, whichever of /M and /D was asked: the file
        // itself holds the tree. Without a drive, the current directory.
        if (SelectedDrive == 0) ParseOption(".");
        if (!ExportDriveScan(SelectedDrive, exportFile, "2.4", error)) {
            std::fprintf(stderr, "DORVA: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }

    // A quit from the notice of a terminal too small ends as Esc does here.
    SetQuitEnding(WriteClosingLines);
    if (!ConBeginFullScreen()) return 1;
    UseScreenColours();
    ConClearWindow();
    ShowTitleBox();

    if (SelectedDrive == 0) SelectedDrive = SelectDrive();
    if (SelectedDrive != 0) {
        ScanDrive();
        MainTreeView();
    }
    WriteClosingLines();
    return 0;
}
