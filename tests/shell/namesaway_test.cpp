// While RunSwapped runs a command the DOS names are out of memory (their
// store is open then and only then), and afterwards the names handed out
// before name the same host entries.
#include "shell/shell_fixture.h"

#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dosfind.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/statedata.h"
#include "shell/swapengine.h"

#include <string>

namespace {

class NamesAwayTest : public ShellTest {
protected:
    TempDirForScratch Temp;
    void SetUp() override {
        ShellTest::SetUp();
        FillImage(16384);
    }
};

TEST_F(NamesAwayTest, TheNamesWaitOutsideMemoryWhileTheCommandRunsAndComeBackTheSame) {
    Tree.Dir("Program Files/Common stuff");
    Tree.File("Program Files/a long file name.txt", 3);
    Tree.File("Program Files/another long name.txt", 3);
    DosSearch s;
    ASSERT_EQ(DosFindFirst("T:\\PROGRA~1\\*.*", AttrAll, s), DosOk);
    std::string first = DosHostPath("T:\\PROGRA~1\\ALONGF~1.TXT");
    ASSERT_EQ(first, Tree.Root() + "/Program Files/a long file name.txt");
    // The command sees what the program holds open meanwhile; then the
    // first file goes and a new one of the same alias basis is made.
    std::string command = "ls -l /proc/$PPID/fd > fds.txt; rm 'Program Files/a long file name.txt'; "
                          ": > 'Program Files/a long file 0.txt'";
    EXPECT_EQ(RunSwapped(command, "DORVA1.$$$"), 0);

    std::string fds = HostFileText(HostFile("fds.txt"));
    EXPECT_NE(fds.find(Temp.Root() + "/#"), std::string::npos) << fds;
    EXPECT_FALSE(StateInPlace().Store);  // the store is closed
    EXPECT_EQ(DosHostPath("T:\\PROGRA~1\\ANOTHE~1.TXT"), Tree.Root() + "/Program Files/another long name.txt");
    EXPECT_EQ(DosHostPath("T:\\PROGRA~1\\COMMON~1"), Tree.Root() + "/Program Files/Common stuff");
    // ALONGF~1.TXT was handed out: the new file does not get it.
    EXPECT_EQ(DosHostPath("T:\\PROGRA~1\\ALONGF~2.TXT"), Tree.Root() + "/Program Files/a long file 0.txt");
}

}  // namespace
