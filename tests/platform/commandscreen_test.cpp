// The command's terminal: colours to DOS attributes, and keys in the
// encoding the command asked for.
#include "support/headless_console.h"
#include "platform/process/commandscreen.h"

#include <gtest/gtest.h>

namespace {

CellColour Indexed(int i) {
    CellColour c;
    c.Type = CellColour::Indexed;
    c.Index = i;
    return c;
}

CellColour Rgb(int r, int g, int b) {
    CellColour c;
    c.Type = CellColour::Rgb;
    c.R = r;
    c.G = g;
    c.B = b;
    return c;
}

TEST(CommandScreenColours, CellsMapToTheNearestDosAttribute) {
    struct Case {
        const char* What;
        CellLook Look;
        uint8_t Attr;
    };
    // Attributes keep the text colour in bits 0-3, the ground in bits 4-6 and blink in bit 7. Red
    // and blue trade places between the two numberings: index 1 gives 4, and index 4 gives 1,
    // which bold raises by 8 to 9.
    CellLook plain, red, boldBlue, brightBg, reverse, rgbOrange, sameAfterCut, blink;
    red.Fg = Indexed(1);
    boldBlue.Fg = Indexed(4);
    boldBlue.Bold = true;
    // 12 is 8 + 4. The 8 has no room in a three-bit ground, and 4 becomes DOS 1, so with the
    // default text colour 7 the result is 0x17.
    brightBg.Bg = Indexed(12);  // bright blue ground: its low bits only
    reverse.Fg = Indexed(2);
    reverse.Reverse = true;
    rgbOrange.Fg = Rgb(255, 160, 0);
    // Both colours would end as 0 once the ground loses its high bit, so the text moves to 8 and
    // the attribute is 0x08.
    sameAfterCut.Fg = Indexed(0);
    sameAfterCut.Bg = Indexed(8);  // dark grey ground becomes black: black text must stay visible
    blink.Blink = true;
    const Case cases[] = {
        {"default", plain, 0x07},         {"red", red, 0x04},
        {"bold blue", boldBlue, 0x09},    {"bright ground", brightBg, 0x17},
        {"reverse", reverse, 0x20},       {"orange", rgbOrange, 0x06},
        {"text on a cut ground", sameAfterCut, 0x08}, {"blink", blink, 0x87},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(DosAttributeFor(c.Look), c.Attr);
    }
    EXPECT_EQ(NearestDosColour(0, 0, 0), 0);
    EXPECT_EQ(NearestDosColour(255, 255, 255), 15);
    EXPECT_EQ(NearestDosColour(170, 85, 0), 6) << "brown stays brown";
}

TEST(CommandScreenKeys, KeysGoInTheEncodingTheCommandChose) {
    HeadlessConsole console;
    CommandScreen screen;
    // A First of 0 marks an extended key, told by its Scan; otherwise First is the character
    // itself in CP437.
    struct Case {
        uint8_t First, Scan;
        const char* Normal;
        const char* Application;
    };
    const Case cases[] = {
        {0, 72, "\033[A", "\033OA"},  {0, 75, "\033[D", "\033OD"},  {0, 73, "\033[5~", "\033[5~"},
        {0, 59, "\033OP", "\033OP"},  {13, 0, "\r", "\r"},          {8, 0, "\x7f", "\x7f"},
        {3, 0, "\x03", "\x03"},       {27, 0, "\033", "\033"},      {'a', 0, "a", "a"},
        {0x82, 0, "\xc3\xa9", "\xc3\xa9"},  // CP437 é goes as UTF-8
        {0, 0x99, "", ""},                   // no such key
    };
    for (const Case& c : cases) {
        screen.Key(c.First, c.Scan);
        // TakeOutput must also empty the output, or the next key's comparison would still hold
        // this one's bytes.
        EXPECT_EQ(screen.TakeOutput(), c.Normal) << int(c.First) << " " << int(c.Scan);
    }
    // Sets application cursor keys on the same screen, so the mode lasts through the second loop.
    // Only the arrows change, from ESC [ to ESC O; the literal's closing NUL is not fed.
    const char application[] = "\033[?1h";
    screen.Feed(application, sizeof application - 1);
    for (const Case& c : cases) {
        screen.Key(c.First, c.Scan);
        EXPECT_EQ(screen.TakeOutput(), c.Application) << int(c.First) << " " << int(c.Scan);
    }
}

TEST(CommandScreenQueries, TheTerminalAnswersTheCommandsQuestions) {
    HeadlessConsole console;
    CommandScreen screen;
    // Moves the cursor to row 5, column 7, then asks for its position; the reply names the row
    // first and counts from 1.
    const char where[] = "\033[5;7H\033[6n";
    screen.Feed(where, sizeof where - 1);
    EXPECT_EQ(screen.TakeOutput(), "\033[5;7R");
}

}  // namespace
