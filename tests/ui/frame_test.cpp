// Framed windows: the frames of the opening and closing animation, the
// restored screen, the frame and its shadow, the bar.
#include "ui/box_rect.h"
#include "ui/frame.h"

#include "platform/console/console.h"
#include "support/headless_console.h"
#include "support/text_attr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Columns and rows count from 1, and a row is 160 bytes: 80 cells of a character byte followed by
// its attribute byte. Cell (20, 8) thus has its character at 7 * 160 + 19 * 2 = 1158 and its
// attribute at 1159.
uint8_t CharIn(const uint8_t* cells, int x, int y) { return cells[(y - 1) * 160 + (x - 1) * 2]; }
uint8_t AttrIn(const uint8_t* cells, int x, int y) { return cells[(y - 1) * 160 + (x - 1) * 2 + 1]; }

// The one frame on the screen: its top-left corner (or, for a frame one
// row tall, its bottom-left one) and its bottom-right corner.
Rect FrameOn(const uint8_t* cells) {
    // Zero means "not found", which no real corner can be confused with since coordinates start at
    // 1. The loops below also use it as their stop condition, because break only leaves the inner
    // one.
    Rect r{0, 0, 0, 0};
    for (int y = 1; y <= ScreenRows && r.X1 == 0; y++) {
        for (int x = 1; x <= ScreenColumns; x++) {
            uint8_t c = CharIn(cells, x, y);
            if (c == 201 || c == 200) {
                r.X1 = x;
                r.Y1 = y;
                break;
            }
        }
    }
    // Searching backwards from the last cell finds the bottom-right corner first. If that glyph
    // has been wiped, X2 and Y2 stay 0.
    for (int y = ScreenRows; y >= 1 && r.X2 == 0; y--) {
        for (int x = ScreenColumns; x >= 1; x--) {
            if (CharIn(cells, x, y) == 188) {
                r.X2 = x;
                r.Y2 = y;
                break;
            }
        }
    }
    return r;
}

// The half-open byte range of one row, characters and attributes together: row 11 is bytes 1600 to
// 1759.
std::vector<uint8_t> RowOfCells(const uint8_t* cells, int y) {
    return std::vector<uint8_t>(cells + (y - 1) * 160, cells + y * 160);
}

struct Recorder {
    std::vector<Rect> Frames;
    std::vector<std::vector<uint8_t>> Screens;
};

// The console calls this at each present; context is the fixture's Rec, handed over in SetUp. The
// cells are copied because the screen goes on changing, and both vectors grow together, so one
// index names the same present in each.
void Record(const uint8_t* cells, void* context) {
    auto* rec = static_cast<Recorder*>(context);
    rec->Frames.push_back(FrameOn(cells));
    rec->Screens.emplace_back(cells, cells + ScreenBytes);
}

// A screen with something to lose: every cell a different character and attribute.
void FillPattern() {
    // Characters repeat every 26 cells and attributes every 7, so a pair comes back only after 182
    // cells, more than two rows. The values matter as well: lower-case letters are never frame
    // glyphs, so FrameOn cannot mistake the pattern for a corner, and attributes 0x10 to 0x16
    // never equal the shadow's 7 or the box's 0x1F.
    for (int i = 0; i < ScreenBytes; i += 2) {
        ScreenCells[i] = static_cast<uint8_t>('a' + (i / 2) % 26);
        ScreenCells[i + 1] = static_cast<uint8_t>(0x10 + (i / 2) % 7);
    }
}

std::vector<uint8_t> Snapshot() { return std::vector<uint8_t>(ScreenCells, ScreenCells + ScreenBytes); }

class FrameTest : public ::testing::Test {
protected:
    HeadlessConsole Con;
    Recorder Rec;
    void SetUp() override {
        FillPattern();
        Con.OnPresent = Record;
        Con.PresentContext = &Rec;
    }
};

TEST_F(FrameTest, OpeningGrowsFromTheCentreInSteps) {
    SavedScreen saved;
    OpenFramedWindow(20, 8, 60, 16, 15, 1, saved);
    // Each frame is 5 columns and 1 row larger on every side than the one before, starting around
    // the centre (40, 12). The full-size frame is missing from the list: it is drawn after the
    // fourth present and found on the live screen below.
    std::vector<Rect> expected{{39, 11, 41, 13}, {34, 10, 46, 14}, {29, 9, 51, 15}, {24, 8, 56, 16}};
    EXPECT_EQ(Rec.Frames, expected);
    EXPECT_EQ(Con.DelayCount, 4);
    EXPECT_EQ(FrameOn(ScreenCells), (Rect{20, 8, 60, 16}));

    // Left ready for the box's text: the cleared inside in the box colours.
    ConWindowRect w = ConCurrentWindow();
    // The window is one cell in from the frame on every side, and the cursor position is relative
    // to it, so (1, 1) is screen cell (21, 9).
    EXPECT_EQ((Rect{w.X1, w.Y1, w.X2, w.Y2}), (Rect{21, 9, 59, 15}));
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 1);
    EXPECT_EQ(TextAttrNow(), 15 + 16 * 1);
    for (int y = 9; y <= 15; y++) {
        for (int x = 21; x <= 59; x++) {
            ASSERT_EQ(Con.CharAt(x, y), ' ');
            ASSERT_EQ(Con.AttrAt(x, y), 0x1F);
        }
    }
}

TEST_F(FrameTest, OpeningSavesTheScreenAndTouchesNothingOutsideBoxAndShadow) {
    std::vector<uint8_t> before = Snapshot();
    SavedScreen saved;
    OpenFramedWindow(20, 8, 60, 16, 15, 1, saved);
    EXPECT_EQ(memcmp(saved.Cells, before.data(), ScreenBytes), 0);
    for (int y = 1; y <= ScreenRows; y++) {
        for (int x = 1; x <= ScreenColumns; x++) {
            bool inBox = x >= 20 && x <= 60 && y >= 8 && y <= 16;
            // The shadow is the box shifted: a row beneath it starting two columns in, and two
            // columns to its right starting one row down.
            bool inShadow = (y == 17 && x >= 22 && x <= 62) || (x >= 61 && x <= 62 && y >= 9 && y <= 17);
            if (inBox) continue;
            size_t at = static_cast<size_t>((y - 1) * 160 + (x - 1) * 2);
            // Characters must survive even under the shadow; only the attributes there may differ.
            ASSERT_EQ(ScreenCells[at], before[at]) << x << "," << y;
            if (!inShadow) {
                ASSERT_EQ(ScreenCells[at + 1], before[at + 1]) << x << "," << y;
            }
        }
    }
}

TEST_F(FrameTest, MessageBoxSizedBoxTakesWideSteps) {
    SavedScreen saved;
    OpenFramedWindow(30, 3, 50, 9, 15, 4, saved);
    // The rows decide the number of frames here: the top edge goes 5, 4, 3 and is then at its
    // place. The left edge goes 39, 35, 32 meanwhile, in unequal steps, and reaches 30 only with
    // the final draw.
    std::vector<Rect> expected{{39, 5, 41, 7}, {35, 4, 44, 8}, {32, 3, 47, 9}};
    EXPECT_EQ(Rec.Frames, expected);
    EXPECT_EQ(FrameOn(ScreenCells), (Rect{30, 3, 50, 9}));
}

TEST_F(FrameTest, ClosingShrinksToTheCentreAndRestoresTheScreen) {
    std::vector<uint8_t> before = Snapshot();
    SavedScreen saved;
    OpenFramedWindow(20, 8, 60, 16, 15, 1, saved);
    // Drops the frames of the opening, so that index 0 is the first one of the closing.
    Rec.Frames.clear();
    Rec.Screens.clear();
    CloseFramedWindow(20, 8, 60, 16, 15, 1, saved);

    // An assertion that stops the test, since begin() + 3 and back() below need these entries to
    // exist.
    ASSERT_EQ(Rec.Frames.size(), 4u);
    // The closing begins one cell inside the box, not at its full size, and then loses 5 columns
    // and 1 row on every side per step.
    std::vector<Rect> expected{{21, 9, 59, 15}, {26, 10, 54, 14}, {31, 11, 49, 13}};
    EXPECT_EQ(std::vector<Rect>(Rec.Frames.begin(), Rec.Frames.begin() + 3), expected);

    // The last frame, (36, 12, 44, 12), is one row tall: its inside is
    // empty, so the window stays the previous inside (32..48 of row 12) and
    // clearing that wipes the frame's row again. Its shadow shows it was drawn.
    const std::vector<uint8_t>& last = Rec.Screens.back();
    EXPECT_EQ(FrameOn(last.data()), (Rect{0, 0, 0, 0}));
    for (int x = 32; x <= 48; x++) {
        EXPECT_EQ(CharIn(last.data(), x, 12), ' ') << x;
        EXPECT_EQ(AttrIn(last.data(), x, 12), 0x1F) << x;
    }
    // The shadow of (36, 12, 44, 12) lies on row 13 from 36 + 2 to 44 + 2. Columns 37 and 47, just
    // outside it, must hold the old attributes.
    for (int x = 38; x <= 46; x++) EXPECT_EQ(AttrIn(last.data(), x, 13), 7) << x;
    EXPECT_EQ(AttrIn(last.data(), 37, 13), before[(13 - 1) * 160 + (37 - 1) * 2 + 1]);
    EXPECT_EQ(AttrIn(last.data(), 47, 13), before[(13 - 1) * 160 + (47 - 1) * 2 + 1]);
    // Outside the shrinking frame and its shadow the old screen is back already.
    EXPECT_EQ(CharIn(last.data(), 31, 12), before[(12 - 1) * 160 + (31 - 1) * 2]);
    EXPECT_EQ(CharIn(last.data(), 20, 8), before[(8 - 1) * 160 + (20 - 1) * 2]);
    EXPECT_EQ(AttrIn(last.data(), 62, 17), before[(17 - 1) * 160 + (62 - 1) * 2 + 1]);
    // Row 11 held the top edge of the previous frame and row 14 its shadow, so both show that each
    // step puts the old screen back before drawing a smaller frame.
    EXPECT_EQ(RowOfCells(last.data(), 11), RowOfCells(before.data(), 11));
    EXPECT_EQ(RowOfCells(last.data(), 14), RowOfCells(before.data(), 14));

    EXPECT_EQ(Snapshot(), before);
    ConWindowRect w = ConCurrentWindow();
    EXPECT_EQ((Rect{w.X1, w.Y1, w.X2, w.Y2}), (Rect{1, 2, 80, 25}));
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 1);
    // The screen, window and cursor are reset, but the text attribute stays that of the box.
    EXPECT_EQ(TextAttrNow(), 0x1F);
}

TEST_F(FrameTest, ClosingPutsBackEverythingWrittenMeanwhile) {
    std::vector<uint8_t> before = Snapshot();
    SavedScreen saved;
    OpenFramedWindow(30, 3, 50, 9, 15, 4, saved);
    ConWriteLn("text in the box");
    // Widens the window so that the next writes can land outside the box. They come after the
    // screen was saved, and closing must undo them too.
    ConWindow(1, 1, 80, 25);
    ConGotoXY(1, 25);
    ConWrite("beside the box");
    ConGotoXY(70, 1);
    ConWrite("and here");
    CloseFramedWindow(30, 3, 50, 9, 15, 4, saved);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(FrameTest, ClosingWithOtherColoursOrATallerFrameStillRestoresWhole) {
    std::vector<uint8_t> before = Snapshot();
    SavedScreen saved;
    OpenFramedWindow(20, 17, 60, 23, 7, 4, saved);
    Rec.Frames.clear();
    Rec.Screens.clear();
    // The closing call differs from the opening in height and colours. Its first frame is one cell
    // inside the rectangle given here, hence bottom row 23, but the restore uses the saved copy of
    // the whole screen and does not depend on the rectangle.
    CloseFramedWindow(20, 17, 60, 24, 14, 6, saved);
    ASSERT_FALSE(Rec.Frames.empty());
    EXPECT_EQ(Rec.Frames.front(), (Rect{21, 18, 59, 23}));
    EXPECT_EQ(AttrIn(Rec.Screens.front().data(), 21, 18), 14 + 16 * 6);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(FrameTest, NestedBoxesRestoreEachLayer) {
    std::vector<uint8_t> before = Snapshot();
    SavedScreen outer, inner;
    OpenFramedWindow(10, 5, 70, 20, 15, 1, outer);
    ConWrite("outer box");
    // Taken after the text was written, because the inner box's saved copy must include it. Boxes
    // have to be closed in reverse order of opening, as each copy holds the layers beneath it.
    std::vector<uint8_t> withOuter = Snapshot();
    OpenFramedWindow(30, 3, 50, 9, 15, 4, inner);
    CloseFramedWindow(30, 3, 50, 9, 15, 4, inner);
    EXPECT_EQ(Snapshot(), withOuter);
    CloseFramedWindow(10, 5, 70, 20, 15, 1, outer);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(FrameTest, DrawFrameLeavesTheInsideAndDrawsShadowAttributesOnly) {
    std::vector<uint8_t> before = Snapshot();
    // A window and cursor unrelated to the frame: DrawFrame's coordinates are those of the screen,
    // not of the window, and the cursor must end at (1, 1).
    ConWindow(5, 5, 30, 20);
    ConGotoXY(4, 6);
    DrawFrame(10, 5, 20, 10, 14, 1);
    const uint8_t a = 14 + 16 * 1;
    EXPECT_EQ(Con.CharAt(10, 5), 201);
    EXPECT_EQ(Con.CharAt(20, 5), 187);
    EXPECT_EQ(Con.CharAt(10, 10), 200);
    EXPECT_EQ(Con.CharAt(20, 10), 188);
    EXPECT_EQ(Con.CharAt(15, 5), 205);
    EXPECT_EQ(Con.CharAt(15, 10), 205);
    EXPECT_EQ(Con.CharAt(10, 7), 186);
    EXPECT_EQ(Con.CharAt(20, 7), 186);
    EXPECT_EQ(Con.AttrAt(10, 5), a);
    EXPECT_EQ(Con.AttrAt(20, 8), a);
    for (int y = 1; y <= ScreenRows; y++) {
        for (int x = 1; x <= ScreenColumns; x++) {
            bool onFrame = (x == 10 || x == 20) && y >= 5 && y <= 10;
            onFrame = onFrame || ((y == 5 || y == 10) && x >= 10 && x <= 20);
            bool inShadow = (y == 11 && x >= 12 && x <= 22) || ((x == 21 || x == 22) && y >= 6 && y <= 11);
            if (onFrame) continue;
            size_t at = static_cast<size_t>((y - 1) * 160 + (x - 1) * 2);
            ASSERT_EQ(ScreenCells[at], before[at]) << x << "," << y;  // characters stay, inside too
            // Cells inside the frame count as neither frame nor shadow, so they must keep both
            // character and attribute.
            ASSERT_EQ(ScreenCells[at + 1], inShadow ? 7 : before[at + 1]) << x << "," << y;
        }
    }
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 1);
}

TEST_F(FrameTest, FramesAndShadowsClipAtTheScreenEdge) {
    // A box against the bottom-right corner: the shadow past column 80 and
    // row 25 is skipped (the sanitizer would catch a write past the buffer).
    std::vector<uint8_t> before = Snapshot();
    // The shadow would cover columns 72 to 81 of row 25 and columns 80 to 81 of rows 21 to 25, so
    // column 81 has to be dropped.
    DrawFrame(70, 20, 79, 24, 15, 1);
    EXPECT_EQ(Con.CharAt(79, 24), 188);
    EXPECT_EQ(Con.AttrAt(80, 21), 7);
    EXPECT_EQ(Con.AttrAt(80, 25), 7);
    EXPECT_EQ(Con.AttrAt(72, 25), 7);
    EXPECT_EQ(Con.AttrAt(71, 25), before[(25 - 1) * 160 + (71 - 1) * 2 + 1]);
    EXPECT_EQ(Con.AttrAt(80, 20), before[(20 - 1) * 160 + (80 - 1) * 2 + 1]);
    // Row 1 wraps nothing: the cell after (80, 20) in the buffer is (1, 21).
    EXPECT_EQ(Con.AttrAt(1, 21), before[(21 - 1) * 160 + 1]);
    // Column 81 of row 21 would be this cell in the buffer, so an unclipped shadow would show
    // here.
    EXPECT_EQ(Con.AttrAt(1, 22), before[(22 - 1) * 160 + 1]);

    FillPattern();
    before = Snapshot();
    // With the frame on the screen's own edges the whole shadow falls outside, on row 26 and
    // columns 81 and 82.
    DrawFrame(1, 1, 80, 25, 7, 0);
    EXPECT_EQ(Con.CharAt(1, 1), 201);
    EXPECT_EQ(Con.CharAt(80, 25), 188);
    EXPECT_EQ(Con.CharAt(40, 13), before[(13 - 1) * 160 + (40 - 1) * 2]);

    // The whole screen as a box opens and closes within the buffer too.
    FillPattern();
    before = Snapshot();
    SavedScreen saved;
    OpenFramedWindow(1, 1, 80, 25, 15, 1, saved);
    EXPECT_EQ(FrameOn(ScreenCells), (Rect{1, 1, 80, 25}));
    CloseFramedWindow(1, 1, 80, 25, 15, 1, saved);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(FrameTest, HighlightBarRowCountsFromTheMainArea) {
    std::vector<uint8_t> before = Snapshot();
    // The row argument is one less than the screen row, so 0 is screen row 1. The last two
    // arguments are foreground and background: 0 + 16 * 7 = 0x70.
    HighlightBar(3, 6, 0, 0, 7);
    for (int x = 1; x <= ScreenColumns; x++) {
        size_t at = static_cast<size_t>((x - 1) * 2);
        EXPECT_EQ(Con.CharAt(x, 1), before[at]);
        EXPECT_EQ(Con.AttrAt(x, 1), (x >= 3 && x <= 6) ? 0x70 : before[at + 1]) << x;
    }
    // Column 3 of row 2, the cell right below the bar: 160 + 2 * 2 + 1.
    EXPECT_EQ(Con.AttrAt(3, 2), before[160 + 5]);

    HighlightBar(9, 70, 21, 7, 4);
    EXPECT_EQ(Con.AttrAt(9, 22), 0x47);
    EXPECT_EQ(Con.AttrAt(70, 22), 0x47);
    EXPECT_EQ(Con.AttrAt(71, 22), before[21 * 160 + 70 * 2 + 1]);

    before = Snapshot();
    HighlightBar(10, 9, 5, 0, 7);    // from after to: nothing
    HighlightBar(75, 90, 24, 0, 7);  // past the edge: clipped
    std::vector<uint8_t> expected = before;
    // Row argument 24 is screen row 25, and only columns 75 to 80 of the requested 75 to 90 exist.
    // The reversed bar adds nothing to the expected screen.
    for (int x = 75; x <= 80; x++) expected[static_cast<size_t>((25 - 1) * 160 + (x - 1) * 2 + 1)] = 0x70;
    EXPECT_EQ(Snapshot(), expected);
}

TEST_F(FrameTest, MainAreaIsTheScreenBelowTheTopLine) {
    // Starts from a different window, so the result can only come from SetMainArea.
    ConWindow(10, 10, 20, 20);
    SetMainArea();
    ConWindowRect w = ConCurrentWindow();
    EXPECT_EQ((Rect{w.X1, w.Y1, w.X2, w.Y2}), (Rect{1, 2, 80, 25}));
}

}  // namespace
