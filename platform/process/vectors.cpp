#include "platform/process/vectors.h"

#include <csignal>
#include <cstring>

namespace {

DosVector Table[256] = {};

// The run-time library's own vectors, kept apart while DosSwapVectors has
// put the system's in place. Both start as none on the host.
constexpr uint8_t RuntimeVectors[] = {VectorCtrlBreak, VectorCtrlC, 0x24};
DosVector Exchanged[sizeof RuntimeVectors] = {};

struct BreakSignal {
    uint8_t Vector;
    int Signal;
    bool Held = false;
    struct sigaction Before;
};
BreakSignal Breaks[] = {{VectorCtrlC, SIGINT, false, {}}, {VectorCtrlBreak, SIGQUIT, false, {}}};

// A handler rather than SIG_IGN: a handled signal is reset to its default
// in a program started meanwhile, an ignored one would stay ignored.
void IgnoreBreak(int) {}

bool PointsAtIret(DosVector v) { return v && *v == IretInstruction; }

void ApplyBreak(BreakSignal& b, DosVector v) {
    bool hold = PointsAtIret(v);
    if (hold == b.Held) return;
    if (hold) {
        struct sigaction quiet;
        std::memset(&quiet, 0, sizeof quiet);
        quiet.sa_handler = IgnoreBreak;
        sigemptyset(&quiet.sa_mask);
        sigaction(b.Signal, &quiet, &b.Before);
    } else {
        sigaction(b.Signal, &b.Before, nullptr);
    }
    b.Held = hold;
}

}  // namespace

DosVector DosGetVector(uint8_t number) { return Table[number]; }

void DosSetVector(uint8_t number, DosVector handler) {
    Table[number] = handler;
    for (BreakSignal& b : Breaks) {
        if (b.Vector == number) ApplyBreak(b, handler);
    }
}

void DosSwapVectors() {
    for (size_t i = 0; i < sizeof RuntimeVectors; i++) {
        DosVector current = DosGetVector(RuntimeVectors[i]);
        DosSetVector(RuntimeVectors[i], Exchanged[i]);
        Exchanged[i] = current;
    }
}
