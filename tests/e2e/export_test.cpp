// "-o FILE": the scan written to a file or standard output instead of the
// screen, with progress on standard error only when that is a terminal.
#include "e2e/e2e_support.h"
#include "e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

const std::string Header = "[1,2,{\"progname\":\"dorva\",\"progver\":\"2.4\",\"timestamp\":";

TEST(ExportEndToEnd, CommandLinesWriteTheScanOrSayWhyNot) {
    FixtureDir fixture;
    fixture.File("c/sub/file.txt", 1234);
    const std::string c = fixture.Path() + "/c";
    const std::string out = fixture.Path() + "/scan.json";
    std::map<std::string, std::string> env = {{"DORVA_DRIVES", "C=" + c}};
    const struct {
        std::vector<std::string> Arguments;
        int ExitCode;
        bool ToFile;         // the scan is in `out`, else on standard output
        std::string Wanted;  // in the scan, or on standard error / output when it fails
    } cases[] = {
        {{"-o", "-", c}, 0, false, "[{\"name\":\"" + c + "\","},
        {{"C:", "-o", out}, 0, true, "[{\"name\":\"" + c + "\","},
        // Case-blind, any switch prefix, beside /D.
        {{"/O", out, "/D", c + "/sub"}, 0, true, "[{\"name\":\"" + c + "/sub\","},
        {{"-o", "-", c}, 0, false, "{\"name\":\"file.txt\",\"asize\":1234,"},
        {{"-o"}, 1, false, "DORVA: - Invalid Option \"-o\""},
        {{"-o", fixture.Path() + "/no/such/scan.json", c}, 1, false,
         "DORVA: " + fixture.Path() + "/no/such/scan.json: No such file or directory"},
    };
    for (const auto& k : cases) {
        std::remove(out.c_str());
        PlainRun run = RunWithoutTerminal(k.Arguments, env);
        std::string what = k.Arguments[0] + " " + (k.Arguments.size() > 1 ? k.Arguments[1] : "");
        EXPECT_EQ(run.ExitCode, k.ExitCode) << what << "\n" << run.Err;
        if (k.ExitCode != 0) {
            EXPECT_NE((run.Err + run.Out).find(k.Wanted), std::string::npos) << what << "\n" << run.Err << run.Out;
            continue;
        }
        // No terminal: no progress, nothing on standard error.
        EXPECT_EQ(run.Err, "") << what;
        std::string scan = k.ToFile ? HostFileText(out) : run.Out;
        if (k.ToFile) {
            EXPECT_EQ(run.Out, "") << what;
        }
        EXPECT_EQ(scan.rfind(Header, 0), 0u) << what << "\n" << scan;
        EXPECT_NE(scan.find(k.Wanted), std::string::npos) << what << "\n" << scan;
    }
}

TEST(ExportEndToEnd, ProgressShowsOnATerminalAndIsGoneAtTheEnd) {
    FixtureDir fixture;
    // Enough entries with long names that the file fills a pipe nobody
    // reads, so the export stops midway with its progress on the screen.
    const std::string longName(150, 'n');
    for (int i = 0; i < 4000; i++) fixture.File("tree/d" + std::to_string(i % 40) + "/" + longName + std::to_string(i), 1);
    const std::string tree = fixture.Path() + "/tree";
    {
        TmuxSession s;
        ASSERT_TRUE(s.Start(DorvaCommand("-o - '" + tree + "' | sleep 60")));
        ASSERT_TRUE(s.WaitFor([&](const TmuxSession& t) { return t.Row(1).find(" entries  ") != std::string::npos; },
                              "the progress line"))
            << s.Dump();
        EXPECT_NE(s.Row(1).find(fixture.Path().substr(fixture.Path().size() - 10)), std::string::npos) << s.Dump();
        s.SendKeys("C-c");
    }
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("-o '" + fixture.Path() + "/scan.json' '" + tree + "'; echo exported $?; sleep 60")));
    ASSERT_TRUE(s.WaitFor("exported 0")) << s.Dump();
    EXPECT_EQ(s.ScreenText().find("entries"), std::string::npos) << s.Dump();
    EXPECT_EQ(HostFileText(fixture.Path() + "/scan.json").rfind(Header, 0), 0u);
}

}  // namespace
