// The host name of what is under the bar, handed to the console by the main
// view and the file list (row 26 and the title show it).
#include "state/colours.h"
#include "browse/browse_helpers.h"
#include "browse/mainview.h"
#include "state/state.h"
#include "support/saved_fixture.h"

#include <algorithm>

namespace {

class HostNoteTest : public BrowseTest {};

bool Has(const std::vector<std::string>& notes, const std::string& note) {
    return std::find(notes.begin(), notes.end(), note) != notes.end();
}

TEST_F(HostNoteTest, TheMainViewAndTheFileListNameTheHostEntryUnderTheBar) {
    const std::string dir = "Long Directory Name With Spaces";
    Tree.Dir(dir + "/sub");
    Tree.File(dir + "/\xc3\xbcnicode file.txt", 5);
    int line = ScanAndFind("\\LONGDI~1");
    ASSERT_GT(line, 6);
    Console.WantsHostNote = true;
    // From the first line the bar takes (a report line: the root) down to
    // the directory, its file list (Down once), back, and out.
    for (int i = 6; i < line; i++) Console.Keys(Extended(80));
    Console.Keys("\r");
    Console.Keys(Extended(80));
    Console.Keys("\x1b\x1b");
    MainTreeView();
    const std::vector<std::string>& notes = Console.HostNotes;
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front(), Tree.Root());
    EXPECT_TRUE(Has(notes, Tree.Root() + "/" + dir));
    EXPECT_TRUE(Has(notes, Tree.Root() + "/" + dir + "/sub"));
    EXPECT_TRUE(Has(notes, Tree.Root() + "/" + dir + "/\xc3\xbcnicode file.txt"));
    EXPECT_EQ(notes.back(), "");  // the view is gone
    // In the screen's own colours.
    EXPECT_EQ(Console.HostNoteAttr, static_cast<uint8_t>(Colour(ScreenBg) * 16 + Colour(ScreenFg)));
}

TEST_F(HostNoteTest, NothingIsLookedUpWhereNothingShowsIt) {
    Tree.Dir("Documents");
    ScanAndFind("\\DOCUME~1");
    Console.Keys(std::string(Extended(80)) + "\x1b");
    MainTreeView();
    EXPECT_TRUE(Console.HostNotes.empty());
}

// On a saved scan's drive the note is the path the scan holds, marked as
// the saved scan's while row 26 has room for both; a path too long for the
// mark keeps the row to itself. F1 says there why K and F10 refuse, and
// the view's own note comes back after the help.
TEST_F(HostNoteTest, ASavedScansPathIsMarkedWhileTheRowHasRoom) {
    const std::string longDir = std::string(80, 'x');
    Tree.Dir("short/sub");
    Tree.Dir(longDir);
    SavedFixture loaded;
    LoadAsSavedScan(Tree.Root(), loaded);
    ASSERT_EQ(loaded.Drive, 4);
    SelectedDrive = loaded.Drive;
    DriveText = DriveName(loaded.Drive);
    int shortLine = ScanAndFind("\\SHORT");
    ASSERT_GT(shortLine, 6);
    const std::string& saved = loaded.ScanPath;
    Console.WantsHostNote = true;
    // Up to the root's line, down to \SHORT, F1 and out of it, then on to
    // the long directory below it, and out.
    Console.Keys(Extended(80));
    for (int i = 7; i < shortLine; i++) Console.Keys(Extended(80));
    Console.Keys(Extended(';'));
    Console.Keys("\x1b");
    Console.Keys(Extended(80) + Extended(80) + "\x1b");
    MainTreeView();
    const std::vector<std::string>& notes = Console.HostNotes;
    EXPECT_TRUE(Has(notes, Tree.Root() + " (saved scan)"));
    EXPECT_TRUE(Has(notes, Tree.Root() + "/short (saved scan)"));
    EXPECT_TRUE(Has(notes, Tree.Root() + "/short/sub (saved scan)"));
    EXPECT_TRUE(Has(notes, Tree.Root() + "/" + longDir)) << "no room for the mark";
    EXPECT_FALSE(Has(notes, Tree.Root() + "/" + longDir + " (saved scan)"));
    // The help's note, between \SHORT's before and after it.
    const std::string help = "D: is a saved scan: its files cannot be changed or viewed";
    auto at = std::find_if(notes.begin(), notes.end(), [&](const std::string& n) { return n.rfind(help, 0) == 0; });
    ASSERT_NE(at, notes.end());
    const std::string withFile = help + " (" + saved + ")";
    EXPECT_EQ(*at, withFile.size() <= 80 ? withFile : help);
    ASSERT_NE(at + 1, notes.end());
    EXPECT_EQ(*(at + 1), Tree.Root() + "/short (saved scan)") << "the view's note is back after the help";
}

TEST_F(HostNoteTest, AHostDrivesHelpLeavesTheNoteAlone) {
    Tree.Dir("short");
    ScanAndFind("\\SHORT");
    Console.WantsHostNote = true;
    Console.Keys(Extended(';') + "\x1b\x1b");
    MainTreeView();
    for (const std::string& n : Console.HostNotes) {
        EXPECT_EQ(n.find("saved scan"), std::string::npos) << n;
    }
}

}  // namespace
