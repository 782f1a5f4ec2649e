// Ctrl-C and Ctrl-Break: while their vectors point at an IRET, the signals
// they stand for do nothing; afterwards they are handled as before.
#include "platform/process/vectors.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

volatile sig_atomic_t Seen = 0;
void Count(int) { Seen = Seen + 1; }

TEST(BreakVectors, AnIretVectorHoldsTheSignalAndPuttingItBackRestoresTheHandler) {
    static const uint8_t iret[1] = {IretInstruction};
    static const uint8_t other[1] = {0x90};
    for (int sig : {SIGINT, SIGQUIT}) {
        uint8_t vector = sig == SIGINT ? VectorCtrlC : VectorCtrlBreak;
        struct sigaction count = {}, before = {};
        count.sa_handler = Count;
        sigaction(sig, &count, &before);
        Seen = 0;
        DosVector saved = DosGetVector(vector);
        DosSetVector(vector, iret);
        std::raise(sig);
        EXPECT_EQ(Seen, 0);
        DosSetVector(vector, other);  // not an IRET: the program's own handling
        std::raise(sig);
        EXPECT_EQ(Seen, 1);
        DosSetVector(vector, saved);
        sigaction(sig, &before, nullptr);
    }
}

TEST(BreakVectors, SwappingExchangesTheRuntimesVectorsWithTheSystems) {
    static const uint8_t mine[1] = {0x90};
    DosSetVector(VectorCtrlC, mine);
    DosSwapVectors();
    EXPECT_EQ(DosGetVector(VectorCtrlC), nullptr);
    DosSwapVectors();
    EXPECT_EQ(DosGetVector(VectorCtrlC), mine);
    DosSetVector(VectorCtrlC, nullptr);
}

}  // namespace
