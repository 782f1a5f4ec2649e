#include "app/options.h"

#include "state/colours.h"
#include "state/state.h"
#include "drives/drivetable.h"
#include "platform/console/console.h"
#include "platform/host/cp437.h"
#include "platform/dosfs/drivemap.h"
#include "platform/host/exitchain.h"
#include "platform/host/sizecount.h"
#include "platform/host/textescape.h"
#include "ui/format.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The usage text goes to the normal screen, so it also reaches a
// redirected output. A refused argument gets the program's own nine lines;
// --help adds what a host gives beyond them (a directory, -o, the long
// options).
void WriteUsage(const std::string& firstLine, bool withHostOptions) {
    ConEndFullScreen();
    ConWindow(1, 1, 80, 25);
    ConTextColour(15);
    ConTextBackground(0);
    ConClearWindow();
    ConWriteLn(firstLine);
    ConWriteLn();
    ConWriteLn("Available options:");
    ConWriteLn("     x:      Where x is a valid drive");
    if (withHostOptions) {
        ConWriteLn("     DIR     A host directory, mapped as a drive and scanned");
        ConWriteLn("     -o FILE Write the scan to FILE (- for standard output) in the JSON");
        ConWriteLn("             format ncdu and gdu read (1.2), without opening the screen");
        ConWriteLn("     -f FILE Show the saved scan in FILE (- for standard input) as a drive,");
        ConWriteLn("             read-only: DORVA's, ncdu's (1.0 to 1.2) or gdu's");
    }
    ConWriteLn("     /LCD    Use laptop colors");
    ConWriteLn("     /M      Read buffer to memory  (default)");
    ConWriteLn("     /D      Read buffer to disk");
    if (withHostOptions) {
        ConWriteLn("     --help  This text      --version  The version");
        ConWriteLn("     --disk-usage  Count the disk space files take (as du), not their lengths");
    }
    ConWriteLn();
    ConWriteLn("DORVA will run interactively with default values if no options are given.");
}

[[noreturn]] void RefuseOption(const std::string& argument) {
    WriteUsage("DORVA: - Invalid Option \"" + argument + "\"", false);
    TerminateProgram(1);
}

// An argument a Linux user means as a path: one with a "/" past its first
// byte, or one that starts with "." or "~". A single leading "/" is also
// how a switch is written ("/MD"), so such an argument counts as a path
// only where the host has something of that name.
bool NamesHostPath(const std::string& hostArgument, const std::string& cause) {
    if (hostArgument.empty()) return false;
    if (hostArgument[0] == '.' || hostArgument[0] == '~') return true;
    if (hostArgument.find('/', 1) != std::string::npos) return true;
    return hostArgument[0] == '/' && cause != std::strerror(ENOENT);
}

// A host directory: mapped as a drive (or the drive it is the root of),
// which is then the drive to scan. A path that is no directory is named
// with the host's reason, as a Linux command names it.
bool TakeHostDirectory(const std::string& hostArgument) {
    std::string error, cause;
    int drive = MapHostDirectory(hostArgument, error, cause);
    if (drive == 0) {
        if (!error.empty()) {
            std::fprintf(stderr, "DORVA: %s\n", error.c_str());
            TerminateProgram(1);
        }
        if (!NamesHostPath(hostArgument, cause)) return false;
        std::fprintf(stderr, "dorva: %s: %s\n", EscapeControlBytes(hostArgument).c_str(), cause.c_str());
        TerminateProgram(1);
    }
    // The drive table is filled from the map: the new drive must be in it.
    BuildDriveTable(GlobalDriveTable);
    SelectedDrive = drive;
    DriveText = std::string(1, static_cast<char>('A' + drive - 1)) + ":";
    return true;
}

}  // namespace

bool AnswerHelpOrVersion(const std::vector<std::string>& hostArguments) {
    for (const std::string& a : hostArguments) {
        if (a == "--help" || a == "-h") {
            WriteUsage("Usage: dorva [x: | DIR] [/LCD] [/M | /D]", true);
            return true;
        }
        if (a == "--version") {
            ConEndFullScreen();
            ConWriteLn("Dorvarium (DORVA) Version 2.4");
            ConWriteLn("Copyright (c) 2026 The DORVA developers. MIT licence.");
            return true;
        }
    }
    return false;
}

void ParseOption(const std::string& hostArgument) {
    const std::string argument = Utf8ToCp437(hostArgument, '?');
    bool accepted = false;
    if (hostArgument == "--disk-usage") {
        SetSizeCount(SizeCount::Allocated);
        return;
    }
    bool driveForm = argument.size() == 2 && argument[1] == ':';
    if (driveForm) {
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
    // A known switch wins ("/D" is the switch even where a directory /D
    // exists); anything else that names a host directory is one ("/srv/data");
    // a host path that is none ends the program with its reason.
    if (!accepted && !driveForm) accepted = TakeHostDirectory(hostArgument);
    if (!accepted) RefuseOption(argument);
}

namespace {

// Takes "-x FILE" out of the arguments (the last one given counts).
std::string TakeFileOption(std::vector<std::string>& hostArguments, char letter) {
    std::string file;
    const char upper = char(letter - 'a' + 'A');
    for (size_t i = 0; i < hostArguments.size();) {
        const std::string& a = hostArguments[i];
        bool isOption = a.size() == 2 && (a[0] == '-' || a[0] == '/' || a[0] == '\\') && (a[1] == letter || a[1] == upper);
        if (!isOption) {
            i++;
            continue;
        }
        if (i + 1 == hostArguments.size()) RefuseOption(Utf8ToCp437(a, '?'));
        file = hostArguments[i + 1];
        hostArguments.erase(hostArguments.begin() + long(i), hostArguments.begin() + long(i) + 2);
    }
    return file;
}

}  // namespace

std::string TakeExportOption(std::vector<std::string>& hostArguments) { return TakeFileOption(hostArguments, 'o'); }

std::string TakeLoadOption(std::vector<std::string>& hostArguments) { return TakeFileOption(hostArguments, 'f'); }
