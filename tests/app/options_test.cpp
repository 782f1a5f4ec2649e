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
    "     DIR     A host directory, mapped as a drive and scanned\n"
    "     /LCD    Use laptop colors\n"
    "     /M      Read buffer to memory  (default)\n"
    "     /D      Read buffer to disk\n"
    "     --help  This text      --version  The version\n"
    "\n"
    "DORVA will run interactively with default values if no options are given.\n";

TEST_F(OptionsTest, RefusedArgumentsPrintTheUsageAndEndWithOne) {
    for (const char* bad : {"Q:", "/MD", "1:", "-", "\\", "?:", "/LCDX", "C", "C:\\", "x"}) {
        testing::internal::CaptureStdout();
        int code = -1;
        try {
            ParseOption(bad);
        } catch (const ProgramEnded& e) {
            code = e.Code;
        }
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 1) << bad;
        EXPECT_EQ(out, std::string("DORVA: - Invalid Option \"") + bad + "\"\n" + UsageTail) << bad;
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
        testing::internal::CaptureStdout();
        int code = -1;
        try {
            ParseOption(bad);
        } catch (const ProgramEnded& e) {
            code = e.Code;
        }
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 1) << bad;
        EXPECT_EQ(out, std::string("DORVA: - Invalid Option \"") + bad + "\"\n" + UsageTail) << bad;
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
    EXPECT_EQ(ActiveColours[ScreenBg], StandardColours[ScreenBg]);
    ParseOption("/lcd");
    for (int i = 0; i < ColourSlotCount; i++) EXPECT_EQ(ActiveColours[i], LaptopColours[i]) << i;
    EXPECT_EQ(VideoSegment, 0xB800);
}

TEST_F(OptionsTest, AHostDirectoryBecomesTheDriveToScan) {
    TempTree tree;
    std::string c = tree.Dir("c");
    std::string work = tree.Dir("c/work");
    UseDrives("C=" + c);
    BuildDriveTable(GlobalDriveTable);
    ParseOption(work);  // absolute, though it starts as a switch would
    EXPECT_EQ(SelectedDrive, 4);
    EXPECT_EQ(DriveText, "D:");
    EXPECT_TRUE(GlobalDriveTable.Entry[4].Exists);  // the table knows the new drive
    ParseOption(c + "/");
    EXPECT_EQ(SelectedDrive, 3);
    EXPECT_EQ(DriveText, "C:");
    ParseOption("/D");  // still the switch
    EXPECT_FALSE(UseMemoryBuffer);
    EXPECT_EQ(SelectedDrive, 3);
    ::unsetenv("DORVA_DRIVES");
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
    InitColourSets();
    EXPECT_EQ(VideoSegment, 0xB000);
    for (int i = 0; i < ColourSlotCount; i++) EXPECT_EQ(ActiveColours[i], LaptopColours[i]) << i;
    // The laptop set keeps red and brown where the table has them.
    EXPECT_EQ(LaptopColours[WarningBg], 4);
    EXPECT_EQ(LaptopColours[DialogBg], 6);
    EXPECT_EQ(LaptopColours[ListBg], 6);
}

}  // namespace
