// "P" in a real terminal: the report to a file, to a printer whose writes
// fail, and through a pipe, compared with the report on the screen.
#include "e2e/e2e_support.h"
#include "e2e/tmux_harness.h"
#include "platform/host/cp437.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

std::string TrimEnd(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

// The report's lines as the screen shows them: list rows 1 to 24 (the
// fixtures' reports are one screen long), trailing blanks dropped.
std::vector<std::string> ScreenLines(const TmuxSession& s) {
    std::vector<std::string> lines;
    for (int y = 2; y <= 25; y++) lines.push_back(s.Row(y));
    return lines;
}

// Splits a printout into its lines (as UTF-8, trailing blanks dropped)
// and what follows the last one; `end` is the line end it uses. A file
// holds code page 437, a pipe gets UTF-8.
std::vector<std::string> PrintedLines(const std::string& text, const std::string& end, bool cp437, std::string& rest) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t next; (next = text.find(end, at)) != std::string::npos && text[at] != '\f'; at = next + end.size()) {
        std::string line = text.substr(at, next - at);
        lines.push_back(TrimEnd(cp437 ? Cp437ToUtf8(line, false) : line));
    }
    rest = text.substr(at);
    return lines;
}

struct SmallTree {
    SmallTree() {
        Fixture.File("dos/f", 2500000);
        Fixture.File("util/bin/f", 300400);
        Fixture.Dir("apps");
    }
    FixtureDir Fixture;
};

// Waits until the file holds a whole printout (it ends with the form feed).
bool WaitForPrintout(const std::string& path, const std::string& ending) {
    for (int i = 0; i < 400; i++) {
        std::string text = HostFileText(path);
        if (text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no printout in " << path;
    return false;
}

// P, the dialog's keys (ending with Enter on FILE), then Enter on the
// name the prompt offers.
bool PrintToOfferedFile(TmuxSession& s, const std::string& dialogKeys) {
    s.SendText("p");
    if (!s.WaitFor("--- Ready To Print ---")) return false;
    s.SendKeys(dialogKeys);
    if (!s.WaitFor("T:\\DORVA.RPT∙∙∙")) return false;
    s.SendKeys("Enter");
    return true;
}

TEST(PrintEndToEnd, ToAFileAsOnScreenThenWithoutLineDraw) {
    SmallTree tree;
    const std::string report = tree.Fixture.Path() + "/DORVA.RPT";
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("T:"), {{"DORVA_DRIVES", "T=" + tree.Fixture.Path()}}));
    // The whole report drawn, down to its footer, before it is read off
    // the screen: a loaded machine may show the tree lines first.
    ASSERT_TRUE(s.WaitFor("└─ UTIL"));
    ASSERT_TRUE(s.WaitFor("Free on drive:"));
    std::vector<std::string> screen = ScreenLines(s);

    ASSERT_TRUE(PrintToOfferedFile(s, "Right Right Enter"));
    ASSERT_TRUE(s.WaitUntilGone("--- Ready To Print ---"));
    ASSERT_TRUE(WaitForPrintout(report, "\f\r\n"));
    // Every stored line with CR LF, then a form feed: the screen's report,
    // in code page 437.
    std::string cp437 = HostFileText(report);
    EXPECT_NE(cp437.find("\xC3\xC4 DOS"), std::string::npos);
    std::string rest;
    EXPECT_EQ(PrintedLines(cp437, "\r\n", true, rest), screen);
    EXPECT_EQ(rest, "\f\r\n");

    // Again: the file exists; N leaves it as it is.
    ASSERT_TRUE(PrintToOfferedFile(s, "Right Right Enter"));
    ASSERT_TRUE(s.WaitFor("ERROR! File exists already!"));
    EXPECT_NE(s.ScreenText().find("Overwrite old file?"), std::string::npos);
    s.SendText("n");
    ASSERT_TRUE(s.WaitUntilGone("--- Ready To Print ---"));
    EXPECT_EQ(HostFileText(report), cp437);

    // Line draw NO, overwriting: the ASCII form.
    ASSERT_TRUE(PrintToOfferedFile(s, "Right Right Down Right Enter"));
    ASSERT_TRUE(s.WaitFor("ERROR! File exists already!"));
    s.SendText("y");
    ASSERT_TRUE(s.WaitUntilGone("--- Ready To Print ---"));
    ASSERT_TRUE(WaitForPrintout(report, "\f\r\n"));
    std::string ascii = HostFileText(report);
    for (unsigned char c : ascii) ASSERT_LT(c, 128);
    std::vector<std::string> lines = PrintedLines(ascii, "\r\n", false, rest);
    ASSERT_EQ(lines.size(), screen.size());
    EXPECT_EQ(lines[4], "       Tree Map               | Size Here |  & Below  | Files |");
    EXPECT_EQ(lines[5], "------------------------------|-----------|-----------|-------|");
    EXPECT_EQ(lines[8].substr(0, 12), "|- DOS . . .");
    EXPECT_EQ(lines[9].substr(0, 15), "\\- UTIL . . . .");
    EXPECT_EQ(lines[10].substr(0, 16), "   \\- BIN . . . ");
    EXPECT_EQ(rest, "\f\r\n");

    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
}

TEST(PrintEndToEnd, APrinterWhoseWritesFailAsksAndYStops) {
    SmallTree tree;
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("T:"), {{"DORVA_DRIVES", "T=" + tree.Fixture.Path()}, {"DORVA_LPT2", "/dev/full"}}));
    ASSERT_TRUE(s.WaitFor("└─ UTIL"));
    s.SendText("P");
    ASSERT_TRUE(s.WaitFor("--- Ready To Print ---"));
    s.SendKeys("Right Enter");
    ASSERT_TRUE(s.WaitFor("-- PRINTING ERROR --"));
    EXPECT_NE(s.ScreenText().find("Want to halt printing?"), std::string::npos);
    EXPECT_NE(s.ScreenText().find("█░░░"), std::string::npos);  // the printing box's gauge
    s.SendText("y");
    ASSERT_TRUE(s.WaitUntilGone("--- Ready To Print ---"));
    EXPECT_EQ(s.ScreenText().find("PRINTING ERROR"), std::string::npos);
    // The view goes on: Down moves the bar.
    s.SendKeys("Down");
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
}

TEST(PrintEndToEnd, APipeGetsTheReportAsUtf8) {
    SmallTree tree;
    FixtureDir out;
    const std::string piped = out.Path() + "/piped.txt";
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("T:"),
                        {{"DORVA_DRIVES", "T=" + tree.Fixture.Path()}, {"DORVA_LPT1", "|cat > '" + piped + "'"}}));
    // The whole report drawn, down to its footer, before it is read off
    // the screen: a loaded machine may show the tree lines first.
    ASSERT_TRUE(s.WaitFor("└─ UTIL"));
    ASSERT_TRUE(s.WaitFor("Free on drive:"));
    std::vector<std::string> screen = ScreenLines(s);
    s.SendText("P");
    ASSERT_TRUE(s.WaitFor("--- Ready To Print ---"));
    s.SendKeys("Enter");
    ASSERT_TRUE(s.WaitUntilGone("--- Ready To Print ---"));
    ASSERT_TRUE(WaitForPrintout(piped, "\f\n"));
    std::string rest;
    EXPECT_EQ(PrintedLines(HostFileText(piped), "\n", false, rest), screen);
    EXPECT_EQ(rest, "\f\n");
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
}

}  // namespace
