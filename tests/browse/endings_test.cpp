// An ending signal noted during the kill's delete or the file list's
// reading ends the program at its next step: the exit chain, then death by
// that signal, with the rest left as it was.
#include "app/state.h"
#include "browse/browse_helpers.h"
#include "browse/filelist.h"
#include "browse/kill.h"
#include "platform/process/process.h"
#include "scan/linetable.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void SayExitChain() { (void)!write(2, "exit chain\n", 11); }

using EndingTest = BrowseTest;

TEST_F(EndingTest, ANotedSignalEndsTheKillAtItsNextStep) {
    Tree.File("dos/top.txt", 10);
    for (int i = 0; i < 20; i++) Tree.File("dos/d" + std::to_string(i) + "/f", 10);
    EXPECT_EXIT(
        {
            AddExitHandler(SayExitChain);
            NoteEndingSignal(SIGTERM);
            int counter = 0;
            DeleteTree("\\DOS", counter, 21);
            (void)!write(2, "deleted\n", 8);
            _exit(0);
        },
        testing::KilledBySignal(SIGTERM), "^exit chain\n$");
    // The step under way was done (the top's files); none after it.
    EXPECT_FALSE(fs::exists(Tree.Root() + "/dos/top.txt"));
    for (int i = 0; i < 20; i++) EXPECT_TRUE(fs::exists(Tree.Root() + "/dos/d" + std::to_string(i) + "/f")) << i;
}

TEST_F(EndingTest, ANotedSignalEndsTheFileListsReadingAtItsNextEntry) {
    for (int i = 0; i < 20; i++) Tree.File("dir/f" + std::to_string(i), 10);
    EXPECT_EXIT(
        {
            AddExitHandler(SayExitChain);
            ReleaseReportLines();
            EmptyLineTable();
            AddReportLine("line", "\\DIR");
            NoteEndingSignal(SIGTERM);
            Console.Keys("\x1b");
            bool redraw = false;
            DirectoryFileList(1, redraw);
            (void)!write(2, "listed\n", 7);
            _exit(0);
        },
        testing::KilledBySignal(SIGTERM), "^exit chain\n$");
}

}  // namespace
