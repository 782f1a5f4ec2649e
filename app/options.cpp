#include "app/options.h"

#include "app/colours.h"
#include "app/state.h"
#include "drives/drivetable.h"
#include "platform/console/console.h"
#include "platform/process/process.h"
#include "ui/format.h"

namespace {

[[noreturn]] void RefuseOption(const std::string& argument) {
    // The usage text goes to the normal screen, so it also reaches a
    // redirected output.
    ConEndFullScreen();
    ConWindow(1, 1, 80, 25);
    ConTextColour(15);
    ConTextBackground(0);
    ConClearWindow();
    ConWriteLn("DORVA: - Invalid Option \"" + argument + "\"");
    ConWriteLn();
    ConWriteLn("Available options:");
    ConWriteLn("     x:      Where x is a valid drive");
    ConWriteLn("     /LCD    Use laptop colors");
    ConWriteLn("     /M      Read buffer to memory  (default)");
    ConWriteLn("     /D      Read buffer to disk");
    ConWriteLn();
    ConWriteLn("DORVA will run interactively with default values if no options are given.");
    TerminateProgram(1);
}

}  // namespace

void ParseOption(const std::string& argument) {
    bool accepted = false;
    if (argument.size() == 2 && argument[1] == ':') {
        char letter = UpperCaseText(argument.substr(0, 1))[0];
        if (letter >= 'A' && letter <= 'Z' && GlobalDriveTable.Entry[letter - 'A' + 1].Exists) {
            SelectedDrive = letter - 'A' + 1;
            DriveText = std::string(1, letter) + ":";
            accepted = true;
        }
    }
    if (!argument.empty() && (argument[0] == '-' || argument[0] == '/' || argument[0] == '\\')) {
        std::string rest = UpperCaseText(argument.substr(1));
        if (rest == "LCD") {
            ActiveColours = LaptopColours;
            accepted = true;
        } else if (rest == "M") {
            UseMemoryBuffer = true;
            accepted = true;
        } else if (rest == "D") {
            UseMemoryBuffer = false;
            accepted = true;
        }
    }
    if (!accepted) RefuseOption(argument);
}
