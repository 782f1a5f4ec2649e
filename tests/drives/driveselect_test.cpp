// The drive selection screen: the list, the bar, scrolling, the keys and
// the floppy prompt.
#include "drives/driveselect.h"

#include "state/colours.h"
#include "state/state.h"
#include "platform/console/console.h"
#include "platform/dosfs/drivemapstate.h"
#include "support/headless_console.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the screen as it was each time a key is read.
class KeyScreens : public HeadlessConsole {
public:
    std::vector<std::vector<uint8_t>> AtKey;
    uint8_t ReadKeyByte() override {
        AtKey.emplace_back(ScreenCells, ScreenCells + ScreenBytes);
        return HeadlessConsole::ReadKeyByte();
    }
};

std::string RowOf(const std::vector<uint8_t>& cells, int y, int x1, int x2) {
    std::string s;
    for (int x = x1; x <= x2; x++) s.push_back(static_cast<char>(cells[static_cast<size_t>((y - 1) * 160 + (x - 1) * 2)]));
    return s;
}

uint8_t AttrOf(const std::vector<uint8_t>& cells, int x, int y) {
    return cells[static_cast<size_t>((y - 1) * 160 + (x - 1) * 2 + 1)];
}

// List row r (1 to 4) is screen row r + 19; an entry starts at column 10,
// after four blanks of which the first two hold the scroll markers.
std::string ListRow(const std::vector<uint8_t>& cells, int r) { return RowOf(cells, r + 19, 8, 74); }

std::string Entry(const std::string& text) { return "  " + text + std::string(65 - text.size(), ' '); }

class SelectDriveTest : public ::testing::Test {
protected:
    KeyScreens Con;
    TempTree Tree;
    uint8_t Box = 0, Bar = 0;
    void SetUp() override {
        InitColourSets();
        Box = static_cast<uint8_t>(Colour(PromptFg) + 16 * Colour(PromptBg));
        Bar = static_cast<uint8_t>(Colour(PromptBg) + 16 * Colour(PromptFg));
        DriveText = "Q:";
        for (int i = 0; i < ScreenBytes; i += 2) ScreenCells[i] = static_cast<uint8_t>('a' + (i / 2) % 26);
    }
    void TearDown() override { UseDrives(""); }
    // The list row that carries the bar, 0 when none does.
    int BarRow(const std::vector<uint8_t>& cells) {
        int found = 0;
        for (int r = 1; r <= 4; r++) {
            bool on = true;
            for (int x = 9; x <= 70; x++) on = on && AttrOf(cells, x, r + 19) == Bar;
            if (on) {
                EXPECT_EQ(found, 0) << "two bars";
                found = r;
            }
            EXPECT_EQ(AttrOf(cells, 8, r + 19), Box);
            EXPECT_EQ(AttrOf(cells, 71, r + 19), Box);
        }
        return found;
    }
    std::string Markers(const std::vector<uint8_t>& cells) {
        return RowOf(cells, 20, 6, 7) + RowOf(cells, 23, 6, 7);
    }
    std::string TenDrives() {
        std::string drives = "A=" + Tree.Dir("a") + ":removable";
        for (char d = 'C'; d <= 'K'; d++) drives += std::string(";") + d + "=" + Tree.Dir(std::string(1, d));
        return drives;
    }
};

const std::string Up2 = "\x1e\x1e", Down2 = "\x1f\x1f";

TEST_F(SelectDriveTest, ListsKindsAndMappingsWithTheBarOnTheThirdEntry) {
    std::string c = Tree.Dir("c");
    Tree.Dir("c/work");
    UseDrives("A=" + Tree.Dir("a") + ":removable;C=" + c + ";E=" + c + "/work");
    std::vector<uint8_t> before(ScreenCells, ScreenCells + ScreenBytes);
    Con.Keys("\x1b");
    EXPECT_EQ(SelectDrive(), 0);

    const std::vector<uint8_t>& s = Con.AtKey.back();
    EXPECT_EQ(RowOf(s, 17, 5, 5), "\xC9");
    EXPECT_EQ(RowOf(s, 24, 75, 75), "\xBC");
    EXPECT_EQ(RowOf(s, 18, 6, 74), std::string(7, ' ') + "Type the Letter of, or Press ENTER on the Drive to Use" + std::string(8, ' '));
    EXPECT_EQ(RowOf(s, 19, 6, 74), std::string(69, ' '));
    EXPECT_EQ(ListRow(s, 1), Entry("A: Floppy Drive "));
    EXPECT_EQ(ListRow(s, 2), Entry("C: Hard Drive "));
    EXPECT_EQ(ListRow(s, 3), Entry("E: Hard Drive Mapped From: C:\\WORK"));
    EXPECT_EQ(ListRow(s, 4), std::string(67, ' '));
    EXPECT_EQ(BarRow(s), 3);
    EXPECT_EQ(AttrOf(s, 10, 20), Box);
    EXPECT_EQ(Markers(s), "    ");

    // Esc: nothing chosen, DriveText kept, the screen back as it was.
    EXPECT_EQ(DriveText, "Q:");
    EXPECT_EQ(std::vector<uint8_t>(ScreenCells, ScreenCells + ScreenBytes), before);
    ConWindowRect w = ConCurrentWindow();
    EXPECT_EQ(w.Y1, 2);
    EXPECT_EQ(w.Y2, 25);
}

TEST_F(SelectDriveTest, TwoDrivesPutTheBarOnTheLast) {
    UseDrives("A=" + Tree.Dir("a") + ":removable;C=" + Tree.Dir("c"));
    Con.Keys("\r");
    EXPECT_EQ(SelectDrive(), 3);
    EXPECT_EQ(BarRow(Con.AtKey.front()), 2);
    EXPECT_EQ(DriveText, "C:");
}

TEST_F(SelectDriveTest, TenDrivesScrollWithMarkers) {
    UseDrives(TenDrives());
    Con.ExtendedKey(79);  // End
    Con.ExtendedKey(73);  // PgUp: its code is "I", an existing drive, and must not choose it
    Con.Keys("\r");
    EXPECT_EQ(SelectDrive(), 7);
    EXPECT_EQ(DriveText, "G:");
    ASSERT_EQ(Con.AtKey.size(), 5u);  // 0, 79, 0, 73, 13

    const std::vector<uint8_t>& first = Con.AtKey[0];
    EXPECT_EQ(ListRow(first, 1), Entry("A: Floppy Drive "));
    EXPECT_EQ(ListRow(first, 4), Entry("E: Hard Drive "));
    EXPECT_EQ(BarRow(first), 3);
    EXPECT_EQ(Markers(first), "  " + Down2);

    const std::vector<uint8_t>& atEnd = Con.AtKey[2];
    EXPECT_EQ(ListRow(atEnd, 1), Entry("H: Hard Drive "));
    EXPECT_EQ(ListRow(atEnd, 2), Entry("I: Hard Drive "));
    EXPECT_EQ(ListRow(atEnd, 3), Entry("J: Hard Drive "));
    EXPECT_EQ(ListRow(atEnd, 4), Entry("K: Hard Drive "));
    EXPECT_EQ(BarRow(atEnd), 4);
    EXPECT_EQ(Markers(atEnd), Up2 + "  ");
    // The box around the list stays whole while it scrolls.
    EXPECT_EQ(RowOf(atEnd, 24, 5, 6), "\xC8\xCD");
    EXPECT_EQ(RowOf(atEnd, 19, 5, 6), "\xBA ");
    EXPECT_EQ(AttrOf(atEnd, 6, 23), Box);

    const std::vector<uint8_t>& afterPgUp = Con.AtKey[4];
    EXPECT_EQ(ListRow(afterPgUp, 1), Entry("G: Hard Drive "));
    EXPECT_EQ(ListRow(afterPgUp, 4), Entry("J: Hard Drive "));
    EXPECT_EQ(BarRow(afterPgUp), 1);
    EXPECT_EQ(Markers(afterPgUp), Up2 + Down2);
}

TEST_F(SelectDriveTest, MovingTheBarWithinAndPastTheList) {
    UseDrives(TenDrives());
    struct Step {
        uint8_t Scan;
        std::string TopEntry;
        int Bar;
    } steps[] = {
        {80, "A", 4},   // Down: the bar moves, no scroll
        {80, "C", 4},   // Down past the last visible row: one row of scroll
        {72, "C", 3},   // Up
        {71, "A", 1},   // Home
        {72, "A", 1},   // Up at the first entry
        {81, "C", 4},   // PgDn: entry 5 at the bottom
        {81, "G", 4},   // entry 9
        {81, "H", 4},   // held at the last entry
        {80, "H", 4},
        {73, "G", 1},   // PgUp to entry 6, above the rows: it becomes the first
        {73, "C", 1},   // entry 2
        {59, "C", 1},   // F1 does nothing
    };
    for (const Step& s : steps) Con.ExtendedKey(s.Scan);
    Con.Keys("\x1b");
    EXPECT_EQ(SelectDrive(), 0);
    ASSERT_EQ(Con.AtKey.size(), 2 * std::size(steps) + 1);
    for (size_t i = 0; i < std::size(steps); i++) {
        const std::vector<uint8_t>& s = Con.AtKey[2 * i + 2];
        EXPECT_EQ(ListRow(s, 1).substr(2, 1), steps[i].TopEntry) << i;
        EXPECT_EQ(BarRow(s), steps[i].Bar) << i;
    }
}

TEST_F(SelectDriveTest, TypedLetterChoosesAtOnceAndUnknownLettersAreIgnored) {
    UseDrives(TenDrives());
    Con.Keys("xzB?e");
    EXPECT_EQ(SelectDrive(), 5);
    EXPECT_EQ(DriveText, "E:");
    EXPECT_EQ(Con.KeysLeft(), 0u);
    for (const std::vector<uint8_t>& s : Con.AtKey) EXPECT_EQ(BarRow(s), 3);
}

TEST_F(SelectDriveTest, EnterOnAFloppyAsksForADisk) {
    UseDrives("A=" + Tree.Dir("a") + ":removable;B=" + Tree.Dir("b") + ":removable;C=" + Tree.Dir("c"));
    std::vector<uint8_t> before(ScreenCells, ScreenCells + ScreenBytes);
    Con.ExtendedKey(72);
    Con.Keys("\r");
    Con.ExtendedKey(59);  // the prompt's key: only its leading zero is read
    EXPECT_EQ(SelectDrive(), 2);
    EXPECT_EQ(DriveText, "B:");
    EXPECT_EQ(Con.KeysLeft(), 1u);

    const std::vector<uint8_t>& prompt = Con.AtKey.back();
    EXPECT_EQ(RowOf(prompt, 17, 20, 20), "\xC9");
    EXPECT_EQ(RowOf(prompt, 23, 60, 60), "\xBC");
    EXPECT_EQ(RowOf(prompt, 18, 21, 59), std::string(39, ' '));
    EXPECT_EQ(RowOf(prompt, 19, 21, 59), "   Please Insert A Floppy The Drive    ");
    EXPECT_EQ(RowOf(prompt, 20, 21, 59), std::string(39, ' '));
    EXPECT_EQ(RowOf(prompt, 21, 21, 59), std::string(10, ' ') + "-- Press Any Key --" + std::string(10, ' '));
    // The drive box is closed under the prompt.
    EXPECT_EQ(RowOf(prompt, 17, 5, 5), RowOf(before, 17, 5, 5));
    EXPECT_EQ(std::vector<uint8_t>(ScreenCells, ScreenCells + ScreenBytes), before);
}

TEST_F(SelectDriveTest, AHardDriveHasNoPrompt) {
    UseDrives("A=" + Tree.Dir("a") + ":removable;C=" + Tree.Dir("c"));
    Con.Keys("c");
    EXPECT_EQ(SelectDrive(), 3);
    EXPECT_EQ(Con.AtKey.size(), 1u);
}

TEST_F(SelectDriveTest, LongEntriesAreCutAtSixty) {
    std::string c = Tree.Dir("c");
    std::string deep = "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee";
    Tree.Dir("c/" + deep);
    UseDrives("C=" + c + ";E=" + c + "/" + deep);
    Con.Keys("\x1b");
    SelectDrive();
    std::string full = "E: Hard Drive Mapped From: C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD";
    EXPECT_EQ(ListRow(Con.AtKey.back(), 2), Entry(full.substr(0, 60)));
    EXPECT_EQ(BarRow(Con.AtKey.back()), 2);
}

// A saved scan's drive is in the list, so the user can come back to it
// after reading a host drive: named by the file it was read from (its end
// kept when long), chosen like any other, never with the floppy prompt.
TEST_F(SelectDriveTest, ASavedScanIsListedByItsFile) {
    const std::string longName = "/home/user/scans/" + std::string(40, 'x') + "/server.json";
    const struct {
        const char* What;
        std::string File;
        std::string Shown;
    } cases[] = {
        {"a file", "/srv/scans/data.json", "T: Saved Scan From: /srv/scans/data.json"},
        {"standard input", "-", "T: Saved Scan From: Standard Input"},
        {"a long name", longName, "T: Saved Scan From: ..." + longName.substr(longName.size() - 37)},
        {"a name beyond ASCII", "/srv/Ärger.json", "T: Saved Scan From: /srv/\x8Erger.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        UseDrives("C=" + Tree.Dir("c") + ";T=" + Tree.Dir("t"));
        DriveMapInPlace().Map[20].SavedScan = c.File;
        Con.AtKey.clear();
        Con.Keys("t");
        EXPECT_EQ(SelectDrive(), 20);
        EXPECT_EQ(DriveText, "T:");
        ASSERT_EQ(Con.AtKey.size(), 1u) << "no prompt after the choice";
        EXPECT_EQ(ListRow(Con.AtKey[0], 1), Entry("C: Hard Drive "));
        EXPECT_EQ(ListRow(Con.AtKey[0], 2), Entry(c.Shown));
    }
}

}  // namespace
