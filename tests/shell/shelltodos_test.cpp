// F10 as the main view calls it: the prompt box, the directory it runs
// in, the return prompt over the output, the rescan, the refusals.
#include "shell/shell_fixture.h"

#include "state/colours.h"
#include "state/state.h"
#include "platform/console/console.h"
#include "platform/dosfs/drivemapstate.h"
#include "scan/linetable.h"
#include "scan/scandriver.h"
#include "shell/shelltodos.h"
#include "ui/frame.h"

#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {

// Turns a screen of 25 rows by 80 cells into text. A cell is two bytes with the character first,
// so row 1, column 2 is read from byte 164. The newline after each row keeps a search from
// matching across two rows.
std::string ScreenText(const uint8_t* cells) {
    std::string s;
    for (int y = 0; y < 25; y++) {
        for (int x = 0; x < 80; x++) s.push_back(char(cells[y * 160 + x * 2]));
        s.push_back('\n');
    }
    return s;
}

// Every screen presented, as text.
void Keep(const uint8_t* cells, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(ScreenText(cells)); }

// Scans a small tree on T: and keeps the text of every screen presented, so a test can look for a
// box that has since been painted over.
class ShellToDosTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The files must exist before ScanDrive below, and the tree becomes T: only in the base
        // SetUp.
        Tree.File("dos/bin/tool.exe", 100);
        Tree.File("readme.txt", 10);
        InitColourSets();
        // Drives count from A = 1, which makes T the 20th.
        SelectedDrive = 20;
        DriveText = "T:";
        UseMemoryBuffer = true;
        ScanDrive();
        SetMainArea();
        Screen.OnPresent = Keep;
        Screen.PresentContext = &Shown;
    }
    void TearDown() override {
        Screen.OnPresent = nullptr;
        // The report's lines go before the base TearDown resets the heap.
        ReleaseReportLines();
        ShellTest::TearDown();
    }
    int LineOf(const std::string& path) {
        for (int i = 1; i <= LastLine(); i++) {
            if (LinePathOf(i) == path) return i;
        }
        ADD_FAILURE() << "no line for " << path;
        return 1;
    }
    bool EverShown(const std::string& text) const {
        for (const std::string& s : Shown) {
            if (s.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> Shown;
};

TEST_F(ShellToDosTest, ACommandRunsInTheLinesDirectoryAndTheDriveIsScannedAgain) {
    // Copied into a string of its own, because the rescan replaces the report's lines.
    std::string before(LineTextOf(LineOf("\\DOS\\BIN")));
    Screen.Keys("head -c 5000 /dev/zero > made.bin; echo one; echo two\r");
    Screen.Key(0);
    Screen.Key(72);  // an extended key at the return prompt is taken whole
    bool redraw = false;
    ShellToDos(LineOf("\\DOS\\BIN"), redraw);
    EXPECT_TRUE(redraw);
    // No key left means the 72 was consumed together with the 0 before it.
    EXPECT_EQ(Screen.KeysLeft(), 0u);
    EXPECT_EQ(LastKey, ' ');
    EXPECT_TRUE(Exists("dos/bin/made.bin"));
    EXPECT_TRUE(EverShown("T:\\DOS\\BIN"));
    EXPECT_TRUE(EverShown("About to SHELL to the DOS directory"));
    // The return prompt stands over the command's output.
    bool together = false;
    // All three texts must be on one screen; separate EverShown calls would also accept them on
    // different ones.
    for (const std::string& s : Shown) {
        if (s.find("Press Any Key To Return To DORVA") != std::string::npos && s.find("one") != std::string::npos &&
            s.find("two") != std::string::npos) {
            together = true;
        }
    }
    EXPECT_TRUE(together);
    EXPECT_NE(std::string(LineTextOf(LineOf("\\DOS\\BIN"))), before) << "the new file's bytes are in the report";
    // tool.exe's 100 bytes and the 5000 of made.bin come to 5,100, shown as 5 k.
    EXPECT_NE(std::string(LineTextOf(LineOf("\\DOS\\BIN"))).find("5 k"), std::string::npos);
    // The window must again begin at the main area's top row once the command's output is gone.
    ConWindowRect w = ConCurrentWindow();
    EXPECT_EQ(w.Y1, MainAreaY1);
    EXPECT_TRUE(SwapFilesLeft().empty());
}

TEST_F(ShellToDosTest, ABlankEntryRunsNothingAndLeavesTheScreen) {
    for (const char* ending : {"\r", "\x1b"}) {
        // 80 x 25 cells of two bytes, so the comparison below covers colours as well as
        // characters.
        uint8_t before[4000];
        std::memcpy(before, ScreenCells, sizeof before);
        Screen.Keys(ending);
        // Starts as the opposite of what is expected, so the check passes only if ShellToDos sets
        // it.
        bool redraw = true;
        ShellToDos(LineOf("*"), redraw);
        EXPECT_FALSE(redraw);
        EXPECT_EQ(LastKey, ' ');
        EXPECT_EQ(std::memcmp(before, ScreenCells, sizeof before), 0);
        EXPECT_FALSE(EverShown("Swapping out..."));
    }
}

TEST_F(ShellToDosTest, TheRootAndReportLinesShellToTheDrivesRoot) {
    Screen.Keys("pwd > here.txt\x1b");  // Esc with a text runs it all the same
    // Answers the return prompt that follows the command.
    Screen.Keys("x");
    bool redraw = false;
    ShellToDos(1, redraw);
    EXPECT_TRUE(redraw);
    // The blank after the backslash tells the root from a longer path such as T:\DOS.
    EXPECT_TRUE(EverShown("T:\\ "));
    // The command names its output file without a path, so finding it here shows where the shell
    // ran, and its text confirms it.
    std::ifstream in(HostFile("here.txt"));
    std::string here;
    std::getline(in, here);
    EXPECT_EQ(here, Tree.Root());
}

TEST_F(ShellToDosTest, AFailureShowsTheErrorBoxAndDoesNotRescan) {
    ::setenv("COMSPEC", "/nonexistent/shell", 1);
    std::string before(LineTextOf(LineOf("\\DOS")));
    Screen.Keys("echo ran > ran.txt\r");
    // Closes the error box.
    Screen.Keys("x");
    bool redraw = false;
    ShellToDos(LineOf("\\DOS"), redraw);
    EXPECT_TRUE(redraw);
    EXPECT_TRUE(EverShown("Error Trying To Shell!"));
    EXPECT_TRUE(EverShown("Command Interpreter (COMSPEC) Not Found"));
    // The box must name the cause that applies, not the swap file's.
    EXPECT_FALSE(EverShown("Unable To Create Swap File"));
    EXPECT_FALSE(Exists("dos/ran.txt"));
    EXPECT_FALSE(EverShown("Press Any Key To Return To DORVA"));
    EXPECT_EQ(LastKey, ' ');
}

TEST_F(ShellToDosTest, ADirectoryThatIsGoneIsNotShelledTo) {
    // Looked up while the directory still exists; the report then goes on listing it after the
    // removal. tool.exe has to go first, as rmdir takes only an empty directory.
    int line = LineOf("\\DOS\\BIN");
    std::remove(HostFile("dos/bin/tool.exe").c_str());
    ::rmdir(HostFile("dos/bin").c_str());
    Screen.Keys("x");
    bool redraw = true;
    ShellToDos(line, redraw);
    EXPECT_FALSE(redraw);
    EXPECT_TRUE(EverShown("Unable To Reach The Directory"));
    EXPECT_FALSE(EverShown("About to SHELL to the DOS directory"));
    EXPECT_EQ(Screen.KeysLeft(), 0u);
}

// A drive that shows a saved scan is no directory on the host: F10 says so
// before it asks for a command, makes no swap file and runs nothing, on
// any line; the key that closes the box is the only one read.
TEST_F(ShellToDosTest, ASavedScansDriveIsNeverShelledTo) {
    // Set after SetUp has scanned the real tree, so the report has ordinary lines while the drive
    // counts as a saved scan.
    DriveMapInPlace().Map[20].SavedScan = Tree.Root() + "/../saved.json";
    // Making or removing an entry changes a directory's modification time, so comparing it later
    // also reveals a file that was made in the root and deleted again.
    struct stat rootBefore;
    ASSERT_EQ(::stat(Tree.Root().c_str(), &rootBefore), 0);
    for (const char* path : {"*", "\\DOS", "\\DOS\\BIN"}) {
        SCOPED_TRACE(path);
        // Each path is judged by its own screens; the box shown for the one before would otherwise
        // satisfy the checks.
        Shown.clear();
        uint8_t before[4000];
        std::memcpy(before, ScreenCells, sizeof before);
        // The keys a user would type if the prompt came: none is read but the first.
        Screen.Keys("xtouch ran.txt\r");
        bool redraw = true;
        ShellToDos(LineOf(path), redraw);
        EXPECT_FALSE(redraw);
        // Of the 15 keys typed, the x closes the box and 14 remain. They are then drained so that
        // the next path starts with an empty queue.
        EXPECT_EQ(Screen.KeysLeft(), std::string("touch ran.txt\r").size());
        while (Screen.KeysLeft() > 0) ConReadKey();
        EXPECT_TRUE(EverShown("Sorry, but drive T: is a saved scan:"));
        EXPECT_TRUE(EverShown("its files cannot be changed or viewed."));
        EXPECT_FALSE(EverShown("About to SHELL to the DOS directory"));
        EXPECT_FALSE(EverShown("Swapping out..."));
        EXPECT_EQ(std::memcmp(before, ScreenCells, sizeof before), 0);
        EXPECT_EQ(LastKey, ' ');
    }
    // Had the command run, its file would be in the root or in the line's directory, so both are
    // checked.
    EXPECT_FALSE(Exists("ran.txt"));
    EXPECT_FALSE(Exists("dos/ran.txt"));
    EXPECT_TRUE(SwapFilesLeft().empty());
    struct stat rootAfter;
    ASSERT_EQ(::stat(Tree.Root().c_str(), &rootAfter), 0);
    EXPECT_EQ(rootAfter.st_mtim.tv_sec, rootBefore.st_mtim.tv_sec);
    EXPECT_EQ(rootAfter.st_mtim.tv_nsec, rootBefore.st_mtim.tv_nsec) << "nothing was made or removed in the root";
}

}  // namespace
