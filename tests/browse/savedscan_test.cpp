// A drive that shows a saved scan: the commands that would reach the host
// through it (the kill, the file delete, the viewer, F10) say so in a box before
// they ask anything, and leave the host tree, the report and the screen as
// they were. The drive is the export of the fixture tree, really loaded (D:,
// the first free letter); the tree stays on disk at the path the scan names,
// so a command that did not refuse would be seen deleting or showing its
// files.
#include "state/colours.h"
#include "state/state.h"
#include "browse/browse_helpers.h"
#include "browse/filedelete.h"
#include "browse/filelist.h"
#include "browse/fileview.h"
#include "browse/kill.h"
#include "browse/mainview.h"
#include "platform/console/console.h"
#include "platform/dosfs/drivemap.h"
#include "scan/linetable.h"
#include "support/saved_fixture.h"
#include "ui/frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The refusal box: the message box of two lines, centred on column 40.
const char* const Line1 = "Sorry, but drive D: is a saved scan:";
const char* const Line2 = "its files cannot be changed or viewed.";

class SavedScanTest : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        Tree.File("dos/format.com", 300);
        Tree.FileText("readme.txt", "the host's own text\r\n");
        Tree.File("work/src/main.c", 40);
        LoadAsSavedScan(Tree.Root(), Saved);
        ASSERT_EQ(Saved.Drive, 4);
        SelectedDrive = Saved.Drive;
        DriveText = DriveName(Saved.Drive);
        DosLine = ScanAndFind("\\DOS");
        ASSERT_NE(DosLine, 0);
        ASSERT_TRUE(DriveIsLoaded(SelectedDrive));
        SetMainArea();
        ConWindow(1, 1, 80, 25);
        ConWriteLn("the screen under the box");
        SetMainArea();
    }

    std::vector<std::string> TableNow() const {
        std::vector<std::string> lines;
        for (int i = 1; i <= LastLine(); i++) lines.push_back(std::string(LineTextOf(i)) + "|" + LinePathOf(i));
        return lines;
    }

    SavedFixture Saved;
    int DosLine = 0;
};

struct Command {
    const char* What;
    std::function<void(int dosLine)> Run;
    std::string NotShown;  // the command's own first box, never opened
};

std::vector<Command> Commands() {
    return {
        {"K on a directory", [](int line) {
             bool redraw = true;
             KillDirectory(line, redraw);
             EXPECT_FALSE(redraw);
         }, "About to DELETE"},
        {"the file delete", [](int) {
             bool deleted = true;
             DeleteOneFile("D:\\DOS\\FORMAT.COM", deleted);
             EXPECT_FALSE(deleted);
         }, "About to DELETE the file"},
        {"the viewer", [](int) { ViewFile("D:\\README.TXT"); }, "the host's own text"},
    };
}

TEST_F(SavedScanTest, EachCommandSaysSoBeforeAskingAnything) {
    for (const Command& c : Commands()) {
        SCOPED_TRACE(c.What);
        uint8_t before[ScreenBytes];
        std::memcpy(before, ScreenCells, sizeof before);
        // With no key to read, the command stops where it first waits.
        Console.Keys("");
        EXPECT_THROW(c.Run(DosLine), HeadlessKeysExhausted);
        EXPECT_TRUE(ScreenShows(Line1));
        EXPECT_TRUE(ScreenShows(Line2));
        EXPECT_TRUE(ScreenShows("- PRESS ANY KEY -"));
        EXPECT_FALSE(ScreenShows(c.NotShown));
        // The box as every message box stands: two lines, centred.
        EXPECT_EQ(Cells(18, 62, 3), "╔═══════════════════════════════════════════╗");
        EXPECT_EQ(Console.AttrAt(40, 5), Colour(WarningFg) + 16 * Colour(WarningBg));
        std::memcpy(ScreenCells, before, sizeof before);
    }
}

TEST_F(SavedScanTest, AKeyClosesTheBoxAndNothingIsTouched) {
    const std::string tree = TreeDigest(Tree.Root(), true);
    const std::vector<std::string> table = TableNow();
    for (const Command& c : Commands()) {
        for (const std::string& key : {std::string("\x1b"), std::string("*"), std::string("Y"), Extended('H')}) {
            SCOPED_TRACE(std::string(c.What) + ", closed by key " + std::to_string(uint8_t(key.back())));
            uint8_t before[ScreenBytes];
            std::memcpy(before, ScreenCells, sizeof before);
            LastKey = 'K';
            Console.Keys(key);
            c.Run(DosLine);
            EXPECT_EQ(Console.KeysLeft(), 0u) << "one key closes the box, and no other is read";
            EXPECT_EQ(std::memcmp(before, ScreenCells, sizeof before), 0) << "the screen is as before";
            ConWindowRect w = ConCurrentWindow();
            EXPECT_EQ(w.Y1, MainAreaY1);
            EXPECT_EQ(w.Y2, 25);
        }
    }
    EXPECT_EQ(TreeDigest(Tree.Root(), true), tree) << "the host tree is as it was";
    EXPECT_EQ(TableNow(), table) << "no rescan";
}

TEST_F(SavedScanTest, TheKillLeavesABlankInLastKey) {
    Console.Keys("x");
    LastKey = 'K';
    bool redraw = true;
    KillDirectory(DosLine, redraw);
    EXPECT_EQ(LastKey, ' ') << "the view must not act again on the kill's key";
}

// Through the file window as a user goes: K and Enter on a file of the
// directory, then Esc; the list is still there between them.
TEST_F(SavedScanTest, TheFileWindowsDeleteAndViewSaySoToo) {
    const std::string tree = TreeDigest(Tree.Root(), true);
    const struct {
        const char* What;
        std::string Key;
    } cases[] = {{"K", "K"}, {"Left, the code of K", Extended('K')}, {"Enter", "\r"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Console.Keys(c.Key);
        bool redraw = true;
        EXPECT_THROW(DirectoryFileList(DosLine, redraw), HeadlessKeysExhausted);
        EXPECT_TRUE(ScreenShows(Line1));
        EXPECT_FALSE(ScreenShows("About to DELETE the file"));
        // The key closes the box over the list, Esc closes the list.
        Console.Keys(c.Key + "x\x1b");
        redraw = true;
        DirectoryFileList(DosLine, redraw);
        EXPECT_FALSE(redraw) << "nothing was deleted: no rescan";
        EXPECT_EQ(Console.KeysLeft(), 0u);
    }
    EXPECT_EQ(TreeDigest(Tree.Root(), true), tree);
}

// K and F10 in the main view on a directory's line, as a user presses
// them: the box, then the view goes on (the key that closed the box does
// nothing more), the report and the host unchanged.
TEST_F(SavedScanTest, TheMainViewsKillAndShellAreRefused) {
    const std::string tree = TreeDigest(Tree.Root(), true);
    const std::vector<std::string> table = TableNow();
    // The bar starts on line 6; Down moves it to \DOS's line.
    ASSERT_GT(DosLine, 6);
    std::string downs;
    for (int i = 6; i < DosLine; i++) downs += Extended('P');
    const struct {
        const char* What;
        std::string Key;
    } cases[] = {{"K", "K"}, {"k", "k"}, {"F10", Extended('D')}, {"D, the code of F10", "D"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> shown;
        Console.OnPresent = [](const uint8_t* cells, void* context) {
            std::string s;
            for (int i = 0; i < ScreenBytes; i += 2) s.push_back(char(cells[i]));
            static_cast<std::vector<std::string>*>(context)->push_back(s);
        };
        Console.PresentContext = &shown;
        Console.Keys(downs + c.Key + "x" + "\x1b");
        MainTreeView();
        Console.OnPresent = nullptr;
        bool boxShown = false, promptShown = false;
        for (const std::string& s : shown) {
            boxShown = boxShown || s.find(Line1) != std::string::npos;
            promptShown = promptShown || s.find("About to") != std::string::npos;
        }
        EXPECT_TRUE(boxShown);
        EXPECT_FALSE(promptShown);
        EXPECT_EQ(Console.KeysLeft(), 0u);
        EXPECT_EQ(TreeDigest(Tree.Root(), true), tree);
        EXPECT_EQ(TableNow(), table);
    }
}

}  // namespace
