// The cause named when a printer port leads nowhere.
#include "platform/dosfs/printercause.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// Checks which printer settings are reported as leading nowhere, and the two lines of text that
// say so. Each test sets up the environment, asks PrinterCause about a device name and compares
// the answer. The environment belongs to the whole process, so the fixture clears the port
// settings after each test and puts back a PATH that was replaced.
class PrinterCauseTest : public ::testing::Test {
protected:
    void TearDown() override {
        ::unsetenv("DORVA_LPT1");
        ::unsetenv("DORVA_LPT2");
        // SavedPath is filled only by PathWithoutLp, so a test that does not call it leaves PATH
        // alone.
        if (!SavedPath.empty()) ::setenv("PATH", SavedPath.c_str(), 1);
    }
    void PathWithoutLp() {
        const char* path = std::getenv("PATH");
        SavedPath = path ? path : "";
        ::setenv("PATH", Tree.Dir("empty-bin").c_str(), 1);
    }
    TempTree Tree;
    std::string SavedPath;
};

TEST_F(PrinterCauseTest, EachUnreachablePortNamesItsSetting) {
    // Only the path is built here, not the file: a missing plain file is no cause, while a missing
    // name under /dev is.
    std::string file = Tree.Root() + "/printout.txt";
    const struct {
        const char* Name;
        std::string Lpt1;  // "" leaves it unset
        bool Known;
        std::string First, Second;
    } cases[] = {
        {"LPT1", "|dorva-no-such-command --now", true, "Printer Command \"dorva-no-such-command\" Not Found!",
         "Install It, Or Set DORVA_LPT1"},
        {"PRN", "|/nowhere/lp", true, "Printer Command \"/nowhere/lp\" Not Found!", "Install It, Or Set DORVA_LPT1"},
        {"LPT1", "/dev/dorva-no-such-port", true, "Printer Port LPT1 Is Not Connected!",
         "No Device /dev/dorva-no-such-port - See DORVA_LPT1"},
        {"LPT1", "|cat > /dev/null", false, "", ""},
        {"LPT1", "|X=1 lp", false, "", ""},  // the shell decides
        {"LPT1", file, false, "", ""},       // a plain file is made
        {"C:\\REPORT.TXT", "/dev/dorva-no-such-port", false, "", ""},
    };
    for (const auto& c : cases) {
        ::setenv("DORVA_LPT1", c.Lpt1.c_str(), 1);
        std::string first = "?", second = "?";
        EXPECT_EQ(PrinterCause(c.Name, first, second), c.Known) << c.Lpt1;
        // Without a known cause the two texts are left unchecked.
        if (c.Known) {
            EXPECT_EQ(first, c.First);
            EXPECT_EQ(second, c.Second);
        }
    }
}

TEST_F(PrinterCauseTest, WithoutLpTheDefaultDeviceIsNamed) {
    struct stat st;
    if (::stat("/dev/lp0", &st) == 0) GTEST_SKIP() << "this host has /dev/lp0";
    // PATH must be changed before the call, or an lp command on this host could serve the port.
    PathWithoutLp();
    std::string first, second;
    ASSERT_TRUE(PrinterCause("LPT1", first, second));
    EXPECT_EQ(first, "Printer Port LPT1 Is Not Connected!");
    EXPECT_EQ(second, "No Device /dev/lp0 - See DORVA_LPT1");
}

}  // namespace
