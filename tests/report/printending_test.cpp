// An ending signal noted while the report is printed ends the program
// before the next line goes out: the exit chain, then death by that signal.
#include "print_fixture.h"
#include "platform/host/exitchain.h"

#include <csignal>
#include <unistd.h>

namespace {

using namespace printtest;

void SayExitChain() { (void)!write(2, "exit chain\n", 11); }

TEST_F(PrintTest, ANotedSignalEndsThePrintoutAtItsNextLine) {
    ::setenv("DORVA_LPT2", Host("lpt2.out").c_str(), 1);
    EXPECT_EXIT(
        {
            AddExitHandler(SayExitChain);
            NoteEndingSignal(SIGTERM);
            Print(Right + Enter);
            (void)!write(2, "printed\n", 8);
            _exit(0);
        },
        testing::KilledBySignal(SIGTERM), "^exit chain\n$");
    EXPECT_EQ(HostFileText(Host("lpt2.out")), "");
}

}  // namespace
