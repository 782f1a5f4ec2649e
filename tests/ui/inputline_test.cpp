// The one-line editor: editing keys, the limits of the field, the fill,
// the ending key and the cursor shape.
#include "ui/inputline.h"

#include "state/state.h"
#include "platform/console/console.h"
#include "support/headless_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr char Fill = static_cast<char>(249);
// The type matters as much as the values: a uint8_t in a key list selects the K constructor that
// puts the 0 byte in front.
constexpr uint8_t Ins = 82, Del = 83, Home = 71, End = 79, Left = 75, Right = 77, Up = 72;

// A key script: plain bytes, and extended keys as their scan code with 0 before.
struct K {
    std::vector<uint8_t> Bytes;
    // Implicit on purpose of the lists below, which mix strings and scan codes. The text ends at
    // its first 0 byte, so an extended key cannot be written inside a string.
    K(const char* text) {
        for (const char* c = text; *c; c++) Bytes.push_back(static_cast<uint8_t>(*c));
    }
    K(uint8_t scan) : Bytes{0, scan} {}
};

// Screen state at each present (each key read): the field row and the cursor.
struct Seen {
    std::vector<std::string> Fields;
    std::vector<int> CursorX;
    std::vector<bool> Insert;
    HeadlessConsole* Con = nullptr;
};

void Watch(const uint8_t*, void* context) {
    auto* seen = static_cast<Seen*>(context);
    seen->Fields.push_back(seen->Con->Row(14));
    seen->CursorX.push_back(seen->Con->CursorX);
    seen->Insert.push_back(seen->Con->InsertShape);
}

class InputLineTest : public ::testing::Test {
protected:
    HeadlessConsole Con;
    Seen S;
    void SetUp() override {
        // Must be set before the first present, as Watch follows this pointer without a check.
        S.Con = &Con;
        Con.OnPresent = Watch;
        Con.PresentContext = &S;
        // The report-name box: inside columns 11 to 69, the field at column 5 of row 4.
        ConWindow(11, 11, 69, 15);
        // Screen position of the field: column 11 + 5 - 1 = 15 and row 11 + 4 - 1 = 14, the row
        // Watch records.
        ConGotoXY(5, 4);
    }
    std::string Edit(const std::string& initial, int maxLength, const std::vector<K>& keys, bool upper = true) {
        // All keys are queued first, because InputLine does not return before it has read Enter or
        // Esc.
        for (const K& k : keys) {
            for (uint8_t b : k.Bytes) Con.Key(b);
        }
        // A marker that shows whether InputLine stored a result at all, which an empty string
        // could not tell for an empty entry.
        std::string result = "unchanged";
        InputLine(initial, result, maxLength, CharRange(32, 255), upper);
        // A key left over would be read by the next edit of the same test.
        EXPECT_EQ(Con.KeysLeft(), 0u);
        return result;
    }
    // Field columns on screen (column 15 is the field's first cell).
    std::string FieldAt(size_t present, int width) const {
        return S.Fields[present].substr(14, static_cast<size_t>(width));
    }
};

TEST_F(InputLineTest, EditingKeys) {
    struct Case {
        const char* Name;
        std::string Initial;
        int Max;
        std::vector<K> Keys;
        std::string Result;
        int CursorCol;  // absolute column of the cursor at the end
    } cases[] = {
        {"overwrite from the start", "ABCDE", 10, {"xy\r"}, "XYCDE", 17},
        {"typing past the end appends", "AB", 10, {End, "cd\r"}, "ABCD", 19},
        {"insert at the cursor", "ABCDE", 10, {Ins, "z\r"}, "ZABCDE", 16},
        {"insert toggles back to overwrite", "ABCDE", 10, {Ins, "z", Ins, "y\r"}, "ZYBCDE", 17},
        {"full field, cursor after it: appended then cut", "ABCDE", 5, {End, "x\r"}, "ABCDE", 20},
        {"insert on a full field drops the last", "ABCDE", 5, {Ins, "x\r"}, "XABCD", 16},
        {"backspace at the first position", "ABC", 10, {"\b\r"}, "ABC", 15},
        {"left at the first position", "ABC", 10, {Left, "x\r"}, "XBC", 16},
        {"backspace deletes before the cursor", "ABC", 10, {Right, Right, "\b\r"}, "AC", 16},
        {"right stops after the last", "AB", 10, {Right, Right, Right, Right, "c\r"}, "ABC", 18},
        {"end goes after the last", "ABC", 10, {End, "d\r"}, "ABCD", 19},
        {"home goes back", "ABC", 10, {End, Home, "z\r"}, "ZBC", 16},
        {"delete at the cursor", "ABC", 10, {Right, Del, "\r"}, "AC", 16},
        {"delete after the end does nothing", "ABC", 10, {End, Del, "\r"}, "ABC", 18},
        {"other extended keys do nothing", "ABC", 10, {Up, K(59), "\r"}, "ABC", 15},
        {"initial longer than the field is cut", "ABCDEFGH", 5, {"\r"}, "ABCDE", 15},
        {"cursor never past the field", "ABCDEFGH", 5, {End, "\r"}, "ABCDE", 20},
        {"enter on an empty entry", "", 15, {"\r"}, "", 15},
    };
    for (const Case& c : cases) {
        ConWindow(1, 1, 80, 25);
        ConClearWindow();
        ConWindow(11, 11, 69, 15);
        ConGotoXY(5, 4);
        // Clears the record but passes the console again; a plain Seen{} would leave a null
        // pointer for Watch.
        S = Seen{{}, {}, {}, &Con};
        EXPECT_EQ(Edit(c.Initial, c.Max, c.Keys), c.Result) << c.Name;
        EXPECT_EQ(LastKey, 13) << c.Name;
        // The presents during the edit come at key reads, before the last key takes effect, so one
        // more is needed to see the final cursor.
        ConPresent();
        EXPECT_EQ(Con.CursorX, c.CursorCol) << c.Name;
        EXPECT_EQ(Con.CursorY, 14) << c.Name;
    }
}

TEST_F(InputLineTest, FieldShowsFillWhileEditingAndBlanksAfter) {
    ConWindow(1, 1, 80, 25);
    // Marks the whole row, so that any cell written outside the field's 15 shows.
    for (int x = 1; x <= 80; x++) {
        ConGotoXY(x, 14);
        ConWrite("#");
    }
    ConWindow(11, 11, 69, 15);
    ConGotoXY(5, 4);
    Edit("C:\\DORVA.RPT", 15, {"x\r"});
    ASSERT_GE(S.Fields.size(), 2u);
    // The text has 12 characters, so 3 fill cells complete the field of 15, and the mark after it
    // stays. Present 0 is before the first key, present 1 after the x.
    EXPECT_EQ(FieldAt(0, 16), "C:\\DORVA.RPT" + std::string(3, Fill) + "#");
    EXPECT_EQ(S.CursorX[0], 15);
    EXPECT_EQ(FieldAt(1, 16), "X:\\DORVA.RPT" + std::string(3, Fill) + "#");
    EXPECT_EQ(S.CursorX[1], 16);
    EXPECT_EQ(Con.Row(14).substr(14, 16), "X:\\DORVA.RPT   #");
    EXPECT_EQ(Con.Row(14).substr(0, 14), std::string(14, '#'));
}

TEST_F(InputLineTest, InitialLongerThanTheFieldShowsCut) {
    Edit("ABCDEFGH", 5, {"\r"});
    EXPECT_EQ(FieldAt(0, 6), "ABCDE" + std::string(1, ' '));
}

TEST_F(InputLineTest, FillIsAtMostSeventyFiveCells) {
    ConWindow(1, 1, 80, 25);
    ConClearWindow();
    ConGotoXY(1, 14);
    Edit("AB", 79, {"\r"});
    // The limit applies to the fill and not to the field: 2 characters and 75 fill cells leave the
    // last 2 of the 79 blank.
    EXPECT_EQ(S.Fields[0].substr(0, 79), "AB" + std::string(75, Fill) + "  ");
}

TEST_F(InputLineTest, EscKeepsTheEditedText) {
    // The result is stored on Esc as well, so a caller can tell an abandoned edit only by LastKey.
    EXPECT_EQ(Edit("ABC", 10, {"\b", End, "q", "\x1b"}), "ABCQ");
    EXPECT_EQ(LastKey, 27);
}

TEST_F(InputLineTest, UpperCasingIsTheCallersChoice) {
    std::string acute(1, static_cast<char>(130));
    EXPECT_EQ(Edit("dir", 10, {"ab", "\x82", "\r"}, true), "AB" + acute);
    // The field starts at the cursor, which the previous edit left behind its text.
    ConGotoXY(5, 4);
    EXPECT_EQ(Edit("dir", 10, {"ab\r"}, false), "abr");
    ConGotoXY(5, 4);
    // Upper-casing also reaches the initial text that was never typed over.
    EXPECT_EQ(Edit("dir", 10, {End, "cls\r"}, true), "DIRCLS");
}

TEST_F(InputLineTest, OnlyAllowedCharactersGoIn) {
    // The literal is split because "\x01b" would be read as the single byte 0x1B. Byte 1 is
    // outside the allowed range and is dropped, while Enter works although it is outside too.
    for (uint8_t b : std::string("a\x01" "b\r")) Con.Key(b);
    std::string result;
    InputLine("", result, 10, CharRange('a', 'z'), false);
    EXPECT_EQ(result, "ab");
}

TEST_F(InputLineTest, CursorShapeFollowsTheInsertFlagAndEndsNormal) {
    // Nine reads: two for each Ins and one for each of x, y and Enter. The shape changes after the
    // second byte of Ins. The edit ends with insert on, so the normal shape checked below must be
    // set on leaving.
    Edit("ABC", 10, {Ins, "x", Ins, "y", Ins, "\r"});
    // A present at every byte read: an extended key is two reads.
    EXPECT_EQ(S.Insert, (std::vector<bool>{false, false, true, true, true, false, false, false, true}));
    ConPresent();
    EXPECT_FALSE(Con.InsertShape);
}

TEST_F(InputLineTest, LastKeyHoldsTheScanCodeOfAnExtendedKey) {
    // The field ends only on Enter or Esc; LastKey shows each key read.
    for (uint8_t b : std::string("a")) Con.Key(b);
    Con.ExtendedKey(Home);
    std::string result;
    // Without Enter or Esc the editor reads until the keys run out, which leaves LastKey at the
    // last byte read: the scan code, not the 0 before it.
    EXPECT_THROW(InputLine("", result, 10, CharRange(32, 255), true), HeadlessKeysExhausted);
    EXPECT_EQ(LastKey, Home);
}

}  // namespace
