// Printing to a file: the name offered, the overwrite question, and names
// that cannot be created.
#include "print_fixture.h"

#include "platform/dosfs/dosfiles.h"
#include "support/saved_fixture.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace printtest;
namespace fs = std::filesystem;

const std::string ToFile = Right + Right + Enter;

bool HostExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

TEST_F(PrintTest, TheOfferedNameIsTheDrivesRootAndTheReportGoesThere) {
    Print(ToFile + Enter);
    int asked = Log.LastShowing("Please Enter The File Name To Print To:");
    ASSERT_GE(asked, 0);
    EXPECT_EQ(Log.Text(size_t(asked), 14, 10, 70),
              "║    T:\\DORVA.RPT∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙∙     ║");
    EXPECT_EQ(HostFileText(Host("DORVA.RPT")), Printout(StoredLines()));
}

TEST_F(PrintTest, ATypedNameIsUpperCasedAndMayNameADirectory) {
    Tree.Dir("sub");
    Print(ToFile + TypedName("t:\\sub\\tree.txt"));
    EXPECT_EQ(HostFileText(Host("sub/TREE.TXT")), Printout(StoredLines()));
    // The drive may be left out: the current one is meant.
    Tree.Dir("other");
    Print(ToFile + TypedName("\\other\\tree.txt"));
    EXPECT_EQ(HostFileText(Host("other/TREE.TXT")), Printout(StoredLines()));
}

TEST_F(PrintTest, AnExistingFileIsOverwrittenOnlyOnYes) {
    Tree.FileText("DORVA.RPT", "old report");
    Print(ToFile + Enter + "n");
    EXPECT_TRUE(Log.Showed("ERROR! File exists already!"));
    EXPECT_TRUE(Log.Showed("Overwrite old file?"));
    EXPECT_EQ(HostFileText(Host("DORVA.RPT")), "old report");
    Print(ToFile + Enter + "y");
    EXPECT_EQ(HostFileText(Host("DORVA.RPT")), Printout(StoredLines()));
}

TEST_F(PrintTest, NoNameOrEscPrintsNothing) {
    struct Case {
        const char* Name;
        std::string Keys;
    } cases[] = {
        {"Esc in the prompt", ToFile + Esc},
        {"Esc after typing", ToFile + "T:\\X.RPT" + Esc},
        {"name deleted", ToFile + TypedName("")},
        {"only blanks", ToFile + TypedName("    ")},
    };
    for (const Case& c : cases) {
        // No box may follow: it would wait for a key that is not there.
        Print(c.Keys);
        EXPECT_TRUE(fs::is_empty(Tree.Root())) << c.Name;
        EXPECT_FALSE(Log.Showed("File Creation Error!")) << c.Name;
    }
}

TEST_F(PrintTest, ANameThatCannotBeCreatedIsABadName) {
    TempTree outside;
    outside.FileText("victim.txt", "keep me");
    outside.Dir("elsewhere");
    Tree.Dir("sub");
    Tree.Link("link.txt", outside.Root() + "/victim.txt");
    Tree.Link("linkdir", outside.Root() + "/elsewhere");
    struct Case {
        const char* Name;
        std::string Keys;
    } cases[] = {
        {"no such directory", TypedName("T:\\NODIR\\R.RPT")},
        {"no such drive", TypedName("Q:\\R.RPT")},
        {"a wildcard", TypedName("T:\\R?.RPT")},
        {"not an 8.3 name", TypedName("T:\\LONGERTHAN8.RPT")},
        {"a directory", TypedName("T:\\SUB")},
        {"the root", TypedName("T:\\")},
        {"through a linked directory", TypedName("T:\\LINKDIR\\R.RPT")},
        {"a link, overwrite said yes", TypedName("T:\\LINK.TXT") + "y"},
        {"a host path", TypedName("/tmp/r.rpt")},
    };
    for (const Case& c : cases) {
        Log.Screens.clear();
        Print(ToFile + c.Keys + " ");
        EXPECT_TRUE(Log.Showed("File Creation Error! (Bad Name?)")) << c.Name;
        EXPECT_TRUE(Log.Showed("- PRESS ANY KEY -")) << c.Name;
        EXPECT_FALSE(Log.Showed("Printing... Press ESC to abort")) << c.Name;
    }
    EXPECT_EQ(HostFileText(outside.Root() + "/victim.txt"), "keep me");
    EXPECT_TRUE(fs::is_empty(outside.Root() + "/elsewhere"));
    EXPECT_FALSE(HostExists(Host("R.RPT")));
    EXPECT_FALSE(HostExists("/tmp/r.rpt"));
    EXPECT_FALSE(HostExists("/tmp/R.RPT"));
}

TEST_F(PrintTest, DotsStopAtTheRootOfTheDrive) {
    // A drive one level below the temporary tree: nothing may land beside it.
    Tree.Dir("drive");
    UseDrives("T=" + Host("drive"));
    Print(ToFile + TypedName("T:\\..\\..\\ESCAPED.RPT"));
    EXPECT_FALSE(HostExists(Host("ESCAPED.RPT")));
    EXPECT_TRUE(HostExists(Host("drive/ESCAPED.RPT")));
}

// A hard link in the drive to a file outside: Y at the overwrite question
// replaces the name with a new file; the file outside keeps every byte,
// its mode and its inode.
TEST_F(PrintTest, OverwritingReplacesTheNameAndNeverWritesThroughIt) {
    TempTree outside;
    std::string canary = outside.FileText("canary.txt", "the canary's own words\n");
    outside.Chmod("canary.txt", 0640);
    ASSERT_EQ(::link(canary.c_str(), Host("DORVA.RPT").c_str()), 0);
    struct stat before;
    ASSERT_EQ(::lstat(canary.c_str(), &before), 0);
    Print(ToFile + Enter + "y");
    EXPECT_TRUE(Log.Showed("Overwrite old file?"));
    EXPECT_EQ(HostFileText(Host("DORVA.RPT")), Printout(StoredLines()));
    EXPECT_EQ(HostFileText(canary), "the canary's own words\n");
    struct stat after, report;
    ASSERT_EQ(::lstat(canary.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    ASSERT_EQ(::lstat(Host("DORVA.RPT").c_str(), &report), 0);
    EXPECT_NE(report.st_ino, before.st_ino);
    // The new file has the old one's permission bits.
    EXPECT_EQ(report.st_mode & 07777, 0640u);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(Tree.Root()), fs::directory_iterator()), 1);
}

// DOS device names are devices in any directory and with any extension:
// no host file is made under them.
TEST_F(PrintTest, DeviceNamesAreDevices) {
    std::string lpt1 = Host("lpt1.out");
    ::setenv("DORVA_LPT1", lpt1.c_str(), 1);
    struct Case {
        const char* Name;
        bool Printed;  // else the creation error
    } cases[] = {
        {"T:\\NUL", true},  {"T:\\NUL.TXT", true}, {"nul", true},         {"T:\\CON", false},
        {"T:\\AUX", false}, {"T:\\COM1", false},   {"T:\\COM4.LOG", false},
    };
    for (const Case& c : cases) {
        Log.Screens.clear();
        Print(ToFile + TypedName(c.Name) + (c.Printed ? "" : " "));
        EXPECT_NE(Log.Showed("File Creation Error! (Bad Name?)"), c.Printed) << c.Name;
        EXPECT_EQ(Log.Showed("Printing... Press ESC to abort"), c.Printed) << c.Name;
        EXPECT_FALSE(Log.Showed("ERROR! File exists already!")) << c.Name;
    }
    EXPECT_TRUE(fs::is_empty(Tree.Root()));
    // PRN is the first printer.
    Print(ToFile + TypedName("T:\\PRN"));
    EXPECT_EQ(HostFileText(lpt1), Printout(StoredLines()));
}

// A report file on a drive that shows a saved scan would be a file on no
// disk: the box says so (not "Bad Name?") and nothing is made on the host;
// the devices stay devices there, and another drive takes the file. The
// drive is the export of the fixture tree, really loaded (D:), the tree on
// disk at the path the scan names. The current drive cannot be the loaded
// one (nothing on it can be entered), so a name without a drive goes to the
// host drive the user stands on.
TEST_F(PrintTest, ASavedScansDriveTakesNoReportFile) {
    TempTree other;
    UseDrives("T=" + Tree.Root() + ";U=" + other.Root());
    SavedFixture loaded;
    LoadAsSavedScan(Tree.Root(), loaded);
    ASSERT_EQ(loaded.Drive, 4);
    SelectedDrive = loaded.Drive;
    DriveText = "D:";
    EXPECT_NE(DosChangeDirectory("D:\\"), 0) << "a loaded drive cannot be entered";
    ASSERT_EQ(DosChangeDirectory("U:\\"), 0);
    struct Case {
        const char* Name;
        std::string Keys;
        bool Refused;
    } cases[] = {
        {"the name offered", Enter + " ", true},
        {"a name of the drive", TypedName("d:\\sub.rpt") + " ", true},
        {"the current drive, left out", TypedName("\\HERE.RPT"), false},
        {"NUL there", TypedName("D:\\NUL"), false},
        {"another drive", TypedName("U:\\R.RPT"), false},
    };
    for (const Case& c : cases) {
        Log.Screens.clear();
        Print(ToFile + c.Keys);
        EXPECT_EQ(Log.Showed("Sorry, but drive D: is a saved scan:"), c.Refused) << c.Name;
        EXPECT_EQ(Log.Showed("its files cannot be changed or viewed."), c.Refused) << c.Name;
        EXPECT_FALSE(Log.Showed("File Creation Error! (Bad Name?)")) << c.Name;
        EXPECT_NE(Log.Showed("Printing... Press ESC to abort"), c.Refused) << c.Name;
    }
    EXPECT_TRUE(fs::is_empty(Tree.Root()));
    EXPECT_EQ(HostFileText(other.Root() + "/R.RPT"), Printout(StoredLines()));
    EXPECT_EQ(HostFileText(other.Root() + "/HERE.RPT"), Printout(StoredLines()));

    // A file of the offered name in the scanned tree (and in the scan): no
    // overwrite question comes first.
    Tree.FileText("DORVA.RPT", "the scan's own");
    UseDrives("T=" + Tree.Root() + ";U=" + other.Root());
    SavedFixture again;
    LoadAsSavedScan(Tree.Root(), again);
    ASSERT_EQ(again.Drive, 4);
    Log.Screens.clear();
    Print(ToFile + Enter + " ");
    EXPECT_FALSE(Log.Showed("ERROR! File exists already!"));
    EXPECT_TRUE(Log.Showed("Sorry, but drive D: is a saved scan:"));
    EXPECT_EQ(HostFileText(Host("DORVA.RPT")), "the scan's own");
}

}  // namespace
