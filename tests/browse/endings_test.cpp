// An ending signal noted during the file list's reading ends the program at
// its next entry: the exit chain, then death by that signal. (The kill's
// walk is tested beside its other cases.)
#include "state/state.h"
#include "browse/browse_helpers.h"
#include "browse/filelist.h"
#include "platform/host/exitchain.h"
#include "scan/linetable.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void SayExitChain() { (void)!write(2, "exit chain\n", 11); }

using EndingTest = BrowseTest;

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
