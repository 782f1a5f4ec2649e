// --disk-usage in the real program: the report counts the space files take
// (a sparse file what it holds, two names of one file once), row 26 and the
// title say so on the drive's lines; without it, lengths and the row as it
// was.
#include "e2e/e2e_support.h"
#include "e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int64_t AllocatedOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? int64_t(st.st_blocks) * 512 : -1;
}

TEST(DiskUsageEndToEnd, TheReportCountsTheSpaceTakenAndRow26SaysSo) {
    FixtureDir fixture;
    fixture.File("c/L/ONE", 40'000);
    const std::string c = fixture.Path() + "/c";
    ASSERT_EQ(::link((c + "/L/ONE").c_str(), (c + "/L/TWO").c_str()), 0);
    int fd = ::open((c + "/HOLE").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "x", 1, 50'000'000 - 1), 1);
    ::close(fd);
    ASSERT_LT(AllocatedOf(c + "/HOLE"), 1'000'000) << "the fixture's file system keeps no holes";
    // Allocated, in whole k (the screen's unit), as du -B1 counts them.
    int64_t root = AllocatedOf(c) + AllocatedOf(c + "/HOLE");
    int64_t l = AllocatedOf(c + "/L") + AllocatedOf(c + "/L/ONE");
    auto k = [](int64_t bytes) { return std::to_string((bytes + 500) / 1000); };
    std::map<std::string, std::string> env{{"DORVA_DRIVES", "C=" + c}};
    const struct {
        const char* Arguments;
        std::string Root;  // the root's line, from its Size Here on
        std::string L;
        std::string Row26;  // on the root's line
    } cases[] = {
        {"C: --disk-usage", k(root), k(l), c + ": sizes are disk usage"},
        {"--disk-usage C: /D", k(root), k(l), c + ": sizes are disk usage"},
        {"C:", "50,000", "80", c},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Arguments);
        TmuxSession s;
        ASSERT_TRUE(s.Start(DorvaCommand(t.Arguments), env, 80, 30, ColourTerm));
        ASSERT_TRUE(s.WaitFor([&](const TmuxSession& x) { return x.Row(26) == t.Row26; }, "row 26: " + t.Row26))
            << s.Dump();
        EXPECT_EQ(s.PaneTitle(), "DORVA - " + t.Row26);
        std::string screen = s.ScreenText();
        EXPECT_NE(screen.find("│ " + std::string(7 - t.Root.size(), ' ') + t.Root + " k │"), std::string::npos)
            << s.Dump();
        EXPECT_NE(screen.find("└─ L · · · · · · · · · · · ·  │ " + std::string(7 - t.L.size(), ' ') + t.L + " k │"),
                  std::string::npos)
            << s.Dump();
        // A directory's line: its path alone, as ever. The program drops
        // keys typed before its report is up: Down again until it moves.
        bool onL = false;
        for (int i = 0; i < 6 && !onL; i++) {
            s.SendKeys("Down");
            for (int poll = 0; poll < 10 && !onL; poll++) {
                onL = s.Row(26) == c + "/L";
                if (!onL) ::usleep(50000);
            }
        }
        ASSERT_TRUE(onL) << s.Dump();
        s.SendKeys("Escape");
        EXPECT_EQ(s.WaitExit(), 0);
    }
}

}  // namespace
