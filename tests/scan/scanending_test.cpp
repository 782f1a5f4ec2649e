// An ending signal noted during a scan ends the program at the scan's next
// directory, in both modes: the exit chain, then death by that signal.
#include "platform/host/exitchain.h"
#include "scan/scan_helpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

void SayExitChain() { (void)!write(2, "exit chain\n", 11); }

class ScanEnding : public ReportTest, public testing::WithParamInterface<bool> {};

TEST_P(ScanEnding, ANotedSignalEndsTheScanAtItsNextDirectory) {
    for (int i = 0; i < 50; i++) Tree.Dir("d" + std::to_string(i) + "/e");
    const bool memoryMode = GetParam();
    EXPECT_EXIT(
        {
            AddExitHandler(SayExitChain);
            NoteEndingSignal(SIGTERM);
            ScanLinesOf(memoryMode);
            (void)!write(2, "scanned\n", 8);
            _exit(0);
        },
        testing::KilledBySignal(SIGTERM), "^exit chain\n$");
}

INSTANTIATE_TEST_SUITE_P(BothModes, ScanEnding, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Memory" : "Disk"; });

}  // namespace
