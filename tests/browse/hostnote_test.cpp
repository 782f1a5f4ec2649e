// The host name of what is under the bar, handed to the console by the main
// view and the file list (row 26 and the title show it).
#include "state/colours.h"
#include "browse/browse_helpers.h"
#include "browse/mainview.h"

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

}  // namespace
