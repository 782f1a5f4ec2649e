// A drive stays on its own directory in the real program: its root swapped
// for a link while DORVA runs, then N and the same drive read again.
#include "e2e/e2e_support.h"
#include "e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

TEST(ConfineEndToEnd, ARootSwappedForALinkKeepsTheDrivesReport) {
    FixtureDir fixture;
    fixture.Dir("p/root/MINE");
    fixture.File("p/root/MINE/f", 3000);
    fixture.Dir("elsewhere/SECRET");
    std::string root = fixture.Path() + "/p/root";
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("T:"), {{"DORVA_DRIVES", "T=" + root}}));
    ASSERT_TRUE(s.WaitFor("└─ MINE"));
    ASSERT_EQ(::rename(root.c_str(), (root + ".old").c_str()), 0);
    ASSERT_EQ(::symlink((fixture.Path() + "/elsewhere").c_str(), root.c_str()), 0);
    // Something new in the drive's own directory shows that it is read again.
    fixture.Dir("p/root.old/ADDED");
    s.SendText("N");
    ASSERT_TRUE(s.WaitFor("Type the Letter of"));
    s.SendText("T");
    ASSERT_TRUE(s.WaitFor("├─ ADDED"));
    EXPECT_NE(s.ScreenText().find("└─ MINE"), std::string::npos) << s.Dump();
    EXPECT_EQ(s.ScreenText().find("SECRET"), std::string::npos) << s.Dump();
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    ::unlink(root.c_str());
}

}  // namespace
