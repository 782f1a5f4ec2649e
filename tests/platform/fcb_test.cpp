// Parsing names from a command tail into file control blocks (29h).
#include "platform/process/fcb.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

// Checks that parsing a name from a command tail fills the control block as DOS lays it out: the
// drive in byte 0, then name and extension in bytes 1 to 11, padded with blanks and without the
// dot.
std::string NamePart(const FcbArea& f) { return std::string(reinterpret_cast<const char*>(f.Bytes + 1), 11); }

TEST(FcbParse, NamesDrivesAndWildcardsAsDosFillsThem) {
    TempTree tree;
    UseDrives("C=" + tree.Root());
    struct Case {
        std::string Text;
        size_t Start;
        uint8_t Result, Drive;
        std::string Name;
        size_t Next;
    };
    // A result of 0xFF marks a drive that doesn't exist, yet the block is still filled. Overlong
    // parts are cut to 8 and 3 characters, but Next passes the whole text, 17 for
    // "verylongname.text".
    const Case cases[] = {
        {"/C dir", 0, 0, 0, "           ", 0},  // "/" ends a name at once
        {"/C dir", 2, 0, 0, "DIR        ", 6},
        {"  readme.txt more", 0, 0, 0, "README  TXT", 12},
        {"c:*.bak", 0, 1, 3, "????????BAK", 7},
        {"q:file", 0, 0xFF, 17, "FILE       ", 6},
        {"a?c.d", 0, 1, 0, "A?C     D  ", 5},
        {"verylongname.text", 0, 0, 0, "VERYLONGTEX", 17},
        {";,=+ x", 0, 0, 0, "X          ", 6},
        {"", 0, 0, 0, "           ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        FcbArea fcb;
        FcbParse r = DosParseFileName(c.Text, c.Start, fcb);
        EXPECT_EQ(r.Result, c.Result);
        EXPECT_EQ(fcb.Bytes[0], c.Drive);
        EXPECT_EQ(NamePart(fcb), c.Name);
        EXPECT_EQ(r.Next, c.Next);
        for (int i = 12; i < 16; i++) EXPECT_EQ(fcb.Bytes[i], 0);
    }
    UseDrives("");
}

}  // namespace
