// EXEC on the host: the arguments a tail becomes, the errors of a program
// that cannot start, and a real run whose screen lands in the cell buffer.
#include "platform/console/console.h"
#include "support/headless_console.h"
#include "platform/process/exec.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Args = std::vector<std::string>;

// "/C" counts in either case and after leading blanks, but only as a word of its own: "/Cx" stays
// a plain argument. What follows it goes to the shell as one string with its inner blanks kept, so
// the two blanks in "echo a  b" survive.
TEST(ExecArguments, ASlashCTailBecomesDashCAndOtherTailsSplitAtBlanks) {
    struct Case {
        std::string Tail;
        Args Expected;
    };
    const Case cases[] = {
        {"/C echo a  b", {"sh", "-c", "echo a  b"}},
        {"/c ls", {"sh", "-c", "ls"}},
        {" /C x", {"sh", "-c", "x"}},
        {"/C", {"sh", "-c", ""}},
        {"", {"sh"}},
        {"  one two", {"sh", "one", "two"}},
        {"/Cx", {"sh", "/Cx"}},
        {"-x\tfile", {"sh", "-x", "file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tail);
        EXPECT_EQ(ExecArguments("sh", c.Tail), c.Expected);
    }
}

// The text's length must fit in a byte: 300 characters would be stored as 44.
std::vector<uint8_t> Tail(const std::string& text) {
    // Length byte, the text, a carriage return: sized once.
    std::vector<uint8_t> t(text.size() + 2);
    t[0] = uint8_t(text.size());
    for (size_t i = 0; i < text.size(); i++) t[i + 1] = uint8_t(text[i]);
    t.back() = '\r';
    return t;
}

int Exec(const std::string& program, const std::string& tail) {
    // The block holds a bare pointer into this vector, so the vector must live until DosExec
    // returns.
    std::vector<uint8_t> t = Tail(tail);
    ExecParameterBlock block;
    block.CommandTail = t.data();
    return DosExec(program, block);
}

TEST(DosExec, AProgramThatCannotStartGivesNotFoundOrAccessDenied) {
    TempTree tree;
    std::string text = tree.FileText("plain.txt", "hello");
    UseDrives("C=" + tree.Root());
    EXPECT_EQ(Exec("/no/such/program", ""), 2);
    EXPECT_EQ(Exec("C:\\NOSUCH.EXE", ""), 2);
    // This file exists, so the answer changes from 2 (not found) to 5 (access denied), and the
    // host path and the DOS path must agree on it.
    EXPECT_EQ(Exec(text, ""), 5);
    EXPECT_EQ(Exec("C:\\PLAIN.TXT", ""), 5);
    EXPECT_EQ(Exec(tree.Root(), ""), 5);
    UseDrives("");
}

TEST(DosExec, TheCommandsScreenIsTheProgramsOwn) {
    HeadlessConsole screen;
    ConWindow(1, 1, 80, 25);
    ConTextBackground(0);
    ConClearWindow();
    // Output starts at the cursor, so the script's first three lines land on rows 3, 4 and 5.
    ConGotoXY(1, 3);
    const char* script =
        "/C stty size; echo \"$TERM\"; printf '\\033[31mred\\033[0m \\033[1;34mbold\\033[0m'; "
        "printf '\\033[10;70Hcorner'";
    ASSERT_EQ(Exec("/bin/sh", script), 0);
    EXPECT_EQ(screen.RowUtf8(3).substr(0, 5), "25 80");
    EXPECT_EQ(screen.RowUtf8(4).substr(0, 14), "xterm-256color");
    EXPECT_EQ(screen.RowUtf8(5).substr(0, 8), "red bold");
    EXPECT_EQ(screen.AttrAt(1, 5), 0x04) << "red on black";
    // ANSI and the screen attribute number the colours differently: ANSI blue is 4 but 1 here, and
    // bold adds 8, which makes 9.
    EXPECT_EQ(screen.AttrAt(5, 5), 0x09) << "bold blue is light blue";
    EXPECT_EQ(screen.AttrAt(4, 5), 0x07) << "the default is light grey";
    EXPECT_EQ(screen.RowUtf8(10).substr(69, 6), "corner");
    // The console's cursor is where the command left its own.
    EXPECT_EQ(ConWhereX(), 76);
    EXPECT_EQ(ConWhereY(), 10);
}

TEST(DosExec, WhatWasOnTheScreenStaysUnderTheCommandsOutput) {
    HeadlessConsole screen;
    ConWindow(1, 1, 80, 25);
    ConTextColour(14);
    ConTextBackground(1);
    ConClearWindow();
    ConGotoXY(1, 1);
    ConWrite("kept line \xB3 with a glyph");
    ConGotoXY(1, 2);
    ASSERT_EQ(Exec("/bin/sh", "/C printf new"), 0);
    EXPECT_EQ(screen.Row(1).substr(0, 24), "kept line \xB3 with a glyph");
    // Background 1 in the high four bits and foreground 14 in the low four give 0x1E.
    EXPECT_EQ(screen.AttrAt(1, 1), 0x1E);
    EXPECT_EQ(screen.RowUtf8(2).substr(0, 3), "new");
}

// A process of the command that stops leaves nothing to continue it: no
// job control reaches into this screen. Each command here has a watchdog
// that continues it after 10 seconds and says so, so a stop that is not
// continued fails the test instead of hanging it.
TEST(DosExec, WhateverStopsInTheCommandsTerminalIsContinued) {
    const struct {
        const char* What;
        std::string Tail;
        std::vector<std::string> Shown;
    } cases[] = {
        {"a child of the shell, in its process group",
         "/C (sleep 10; echo WATCHDOG; kill -CONT 0) & w=$!; sh -c 'kill -STOP $$'; echo RESUMED; kill $w",
         {"RESUMED"}},
        {"a grandchild in a process group of its own",
         "/C perl -e 'setpgrp(0, 0); kill \"STOP\", $$; print \"GRANDCHILD\\n\"' & g=$!; "
         "(sleep 10; echo WATCHDOG; kill -CONT -$g) & w=$!; wait $g; echo RESUMED; kill $w",
         {"GRANDCHILD", "RESUMED"}},
        {"a grandchild whose parent has gone",
         "/C d=$(mktemp -d); (sh -c \"kill -STOP \\$\\$; echo ORPHAN > $d/o\" &); "
         "(sleep 10; echo WATCHDOG; kill -CONT 0) & w=$!; until [ -s $d/o ]; do sleep 0.1; done; "
         "cat $d/o; rm -r $d; echo RESUMED; kill $w",
         {"ORPHAN", "RESUMED"}},
    };
    if (::access("/usr/bin/perl", X_OK) != 0) GTEST_SKIP() << "no perl to make a process group";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        HeadlessConsole screen;
        ConWindow(1, 1, 80, 25);
        ConClearWindow();
        ConGotoXY(1, 1);
        ASSERT_EQ(Exec("/bin/sh", c.Tail), 0);
        std::string shown;
        for (int row = 1; row <= 25; row++) shown += screen.RowUtf8(row) + "\n";
        for (const std::string& text : c.Shown) EXPECT_NE(shown.find(text), std::string::npos) << shown;
        EXPECT_EQ(shown.find("WATCHDOG"), std::string::npos) << shown;
    }
}

}  // namespace
