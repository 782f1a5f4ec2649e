// Command-line arguments: which are taken, and the usage text for the rest.
#include "state/colours.h"
#include "app/options.h"
#include "state/state.h"
#include "drives/drivetable.h"
#include "platform/dosfs/drivemap.h"
#include "platform/console/console.h"
#include "platform/host/sizecount.h"
#include "support/headless_console.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CatchProgramEnd();
        // The drive table and the settings below are globals, so each test starts by clearing what
        // the one before it left. Entry is indexed by drive number, counted from A: as 1.
        GlobalDriveTable = DriveTable{};
        GlobalDriveTable.Entry[3].Exists = true;  // C:
        GlobalDriveTable.Entry[4].Exists = true;  // D:
        InitColourSets();
        SelectedDrive = 0;
        DriveText.clear();
        UseMemoryBuffer = true;
    }
    HeadlessConsole Console;
};

const char* const UsageTail =
    "\n"
    "Available options:\n"
    "     x:      Where x is a valid drive\n"
    "     /LCD    Use laptop colors\n"
    "     /M      Read buffer to memory  (default)\n"
    "     /D      Read buffer to disk\n"
    "\n"
    "DORVA will run interactively with default values if no options are given.\n";

// What the program ends with for one argument: its exit code and what it
// wrote on standard output and standard error.
struct Refusal {
    int Code = -1;
    std::string Out, Err;
};
Refusal RefusalOf(const std::string& argument) {
    Refusal r;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        ParseOption(argument);
    } catch (const ProgramEnded& e) {
        r.Code = e.Code;
    }
    r.Out = testing::internal::GetCapturedStdout();
    r.Err = testing::internal::GetCapturedStderr();
    return r;
}

TEST_F(OptionsTest, RefusedArgumentsPrintTheUsageAndEndWithOne) {
    for (const char* bad : {"Q:", "/MD", "1:", "-", "\\", "?:", "/LCDX", "C", "C:\\", "x"}) {
        Refusal r = RefusalOf(bad);
        EXPECT_EQ(r.Code, 1) << bad;
        EXPECT_EQ(r.Out, std::string("DORVA: - Invalid Option \"") + bad + "\"\n" + UsageTail) << bad;
        Console.BeginResult = true;
        ConBeginFullScreen();
    }
}


// A path that is no directory is named with the host's reason on standard
// error, as a Linux command names it; an argument that only looks like a
// switch or a word gets the program's own nine lines, and nothing on
// standard error.
TEST_F(OptionsTest, AHostPathThatIsNoDirectoryIsNamedWithItsCause) {
    TempTree tree;
    std::string file = tree.File("notes.txt", 3);
    const std::string missing = tree.Root() + "/no/such/dir";
    const struct {
        std::string Argument;
        std::string Err;  // empty: the nine lines instead
    } cases[] = {
        {missing, "dorva: " + missing + ": No such file or directory\n"},
        {file, "dorva: " + file + ": Not a directory\n"},
        {file + "/", "dorva: " + file + "/: Not a directory\n"},
        {"./no-such-dir", "dorva: ./no-such-dir: No such file or directory\n"},
        {"../no-such-dir", "dorva: ../no-such-dir: No such file or directory\n"},
        {".no-such-dir", "dorva: .no-such-dir: No such file or directory\n"},
        {"~no-such-user/x", "dorva: ~no-such-user/x: No such file or directory\n"},
        {"no-such/dir", "dorva: no-such/dir: No such file or directory\n"},
        {tree.Root() + "/a\033b", "dorva: " + tree.Root() + "/a\\033b: No such file or directory\n"},
        // Nothing of that name in the root: a switch mistyped, not a path.
        {"/MD", ""},
        {"/no-such-switch", ""},
        {"-LCDX", ""},
        {"no-such-word", ""},
        {"C:\\", ""},
    };
    for (const auto& c : cases) {
        Refusal r = RefusalOf(c.Argument);
        EXPECT_EQ(r.Code, 1) << c.Argument;
        if (c.Err.empty()) {
            EXPECT_EQ(r.Out, "DORVA: - Invalid Option \"" + c.Argument + "\"\n" + UsageTail) << c.Argument;
            EXPECT_EQ(r.Err, "") << c.Argument;
        } else {
            EXPECT_EQ(r.Out, "") << c.Argument;
            EXPECT_EQ(r.Err, c.Err) << c.Argument;
        }
        Console.BeginResult = true;
        ConBeginFullScreen();
    }
}

// The long option is taken as the host gives it, and only so: DOS-style
// spellings of it are no switch of the program's.
TEST_F(OptionsTest, DiskUsageIsALongOptionOnly) {
    ParseOption("--disk-usage");
    EXPECT_EQ(CountedSize(), SizeCount::Allocated);
    SetSizeCount(SizeCount::Length);
    for (const char* bad : {"/disk-usage", "--DISK-USAGE", "-disk-usage", "--disk-usage=1"}) {
        Refusal r = RefusalOf(bad);
        EXPECT_EQ(r.Code, 1) << bad;
        EXPECT_EQ(r.Out, std::string("DORVA: - Invalid Option \"") + bad + "\"\n" + UsageTail) << bad;
        EXPECT_EQ(CountedSize(), SizeCount::Length) << bad;
        Console.BeginResult = true;
        ConBeginFullScreen();
    }
}

// --help names it; the usage after an invalid option does not (checked above).
TEST_F(OptionsTest, HelpNamesTheDiskUsageOption) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(AnswerHelpOrVersion({"--help"}));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\n     --disk-usage  Count the disk space files take (as du), not their lengths\n"), std::string::npos)
        << out;
}

TEST_F(OptionsTest, HelpNamesTheLoadOption) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(AnswerHelpOrVersion({"--help"}));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\n     -f FILE Show the saved scan in FILE (- for standard input) as a drive,\n"), std::string::npos)
        << out;
}

TEST_F(OptionsTest, TheLoadOptionTakesItsFileOutInAnyPrefixAndCase) {
    struct Case {
        std::vector<std::string> Given, Left;
        std::string File;
    } cases[] = {
        {{"-f", "scan.json"}, {}, "scan.json"},
        {{"/D", "/F", "-", "/LCD"}, {"/D", "/LCD"}, "-"},
        {{"\\f", "a.json", "-f", "b.json"}, {}, "b.json"},
        {{"-o", "out.json", "x:"}, {"-o", "out.json", "x:"}, ""},
        {{"-ff", "x"}, {"-ff", "x"}, ""},
    };
    for (Case& c : cases) {
        std::vector<std::string> args = c.Given;
        EXPECT_EQ(TakeLoadOption(args), c.File) << c.Given[0];
        EXPECT_EQ(args, c.Left) << c.Given[0];
    }
}

TEST_F(OptionsTest, DriveLettersAreTakenInEitherCase) {
    ParseOption("c:");
    EXPECT_EQ(SelectedDrive, 3);
    EXPECT_EQ(DriveText, "C:");
    ParseOption("D:");
    EXPECT_EQ(SelectedDrive, 4);
    EXPECT_EQ(DriveText, "D:");
}

TEST_F(OptionsTest, SwitchesInAnyPrefixAndCaseLaterWins) {
    ParseOption("/D");
    EXPECT_FALSE(UseMemoryBuffer);
    ParseOption("-m");
    EXPECT_TRUE(UseMemoryBuffer);
    ParseOption("\\d");
    EXPECT_FALSE(UseMemoryBuffer);
    // The switches so far leave the standard set in force, which makes the change by /lcd visible
    // below.
    EXPECT_EQ(ActiveColours[ScreenBg], StandardColours[ScreenBg]);
    ParseOption("/lcd");
    for (int i = 0; i < ColourSlotCount; i++) EXPECT_EQ(ActiveColours[i], LaptopColours[i]) << i;
    // The switch changes colours alone: the segment stays that of a colour display, where mode 7
    // would give 0xB000.
    EXPECT_EQ(VideoSegment, 0xB800);
}

TEST_F(OptionsTest, AHostDirectoryBecomesTheDriveToScan) {
    TempTree tree;
    std::string c = tree.Dir("c");
    std::string work = tree.Dir("c/work");
    UseDrives("C=" + c);
    BuildDriveTable(GlobalDriveTable);
    // The directory lies inside the one mapped as C:, yet it gets a drive of its own, D:, number
    // 4.
    ParseOption(work);  // absolute, though it starts as a switch would
    EXPECT_EQ(SelectedDrive, 4);
    EXPECT_EQ(DriveText, "D:");
    EXPECT_TRUE(GlobalDriveTable.Entry[4].Exists);  // the table knows the new drive
    // This directory is already C:, so drive 3 is selected again; the slash at its end makes no
    // difference.
    ParseOption(c + "/");
    EXPECT_EQ(SelectedDrive, 3);
    EXPECT_EQ(DriveText, "C:");
    ParseOption("/D");  // still the switch
    EXPECT_FALSE(UseMemoryBuffer);
    EXPECT_EQ(SelectedDrive, 3);
    ::unsetenv("DORVA_DRIVES");
    // The map is global too, and would otherwise still name directories of this test's tree.
    ResetDriveMap();
}

TEST(ColourSetsTest, DisplayModeChoosesTheSet) {
    HeadlessConsole console;
    console.Mode = 3;
    InitColourSets();
    EXPECT_EQ(VideoSegment, 0xB800);
    EXPECT_EQ(ActiveColours[ScreenFg], 15);
    EXPECT_EQ(ActiveColours[ScreenBg], 1);
    EXPECT_EQ(ActiveColours[BarBg], 5);
    EXPECT_EQ(ActiveColours[WarningBg], 4);
    console.Mode = 7;
    // The mode is looked at inside InitColourSets, so a changed mode takes effect only with this
    // second call.
    InitColourSets();
    EXPECT_EQ(VideoSegment, 0xB000);
    for (int i = 0; i < ColourSlotCount; i++) EXPECT_EQ(ActiveColours[i], LaptopColours[i]) << i;
    // The laptop set keeps red and brown where the table has them.
    EXPECT_EQ(LaptopColours[WarningBg], 4);
    EXPECT_EQ(LaptopColours[DialogBg], 6);
    EXPECT_EQ(LaptopColours[ListBg], 6);
}

}  // namespace
