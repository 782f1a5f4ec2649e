#include "platform/console/terminal_signals.h"

#include "platform/process/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Every signal whose default action ends the program. The keyboard cannot
// send SIGINT or SIGQUIT in raw mode; sent from outside they end the
// program like SIGTERM, through the exit chain.
const int FixedEndings[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

volatile sig_atomic_t EndingStarted = 0;
volatile sig_atomic_t StopNote = 0;
volatile sig_atomic_t ContinueNote = 0;
volatile sig_atomic_t ResizeNote = 0;
int WakePipe[2] = {-1, -1};

void SetAction(int sig, void (*handler)(int), bool restartCalls, bool blockOthers) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    if (blockOthers) {
        sigfillset(&action.sa_mask);
    } else {
        sigemptyset(&action.sa_mask);
    }
    action.sa_flags = restartCalls ? SA_RESTART : 0;
    sigaction(sig, &action, nullptr);
}

// Give the terminal back (the exit chain does), then die of the same
// signal: it is blocked until the handler returns, and then takes its
// default action, so the parent sees 128 + sig.
void OnEndingSignal(int sig) {
    if (!EndingStarted) {
        EndingStarted = 1;
        RunExitHandlers();
    }
    SetAction(sig, SIG_DFL, false, false);
    raise(sig);
}

void Wake() {
    int saved = errno;
    char byte = 1;
    // A full pipe is awake already.
    if (WakePipe[1] >= 0 && write(WakePipe[1], &byte, 1) < 0) {
    }
    errno = saved;
}

void OnStop(int) {
    StopNote = 1;
    Wake();
}

void OnContinue(int) {
    ContinueNote = 1;
    Wake();
}

void OnResize(int) {
    ResizeNote = 1;
    Wake();
}

void CatchEnding(int sig) {
    // A signal the program was started with ignored (nohup, a background
    // job) stays ignored.
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    // Nothing else runs while an ending gives the terminal back.
    SetAction(sig, OnEndingSignal, false, true);
}

bool TakeNote(volatile sig_atomic_t& note) {
    if (!note) return false;
    note = 0;
    return true;
}

}  // namespace

void CatchTerminalSignals() {
    static bool caught = false;
    if (caught) return;
    caught = true;
    if (pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) != 0) WakePipe[0] = WakePipe[1] = -1;
    for (int sig : FixedEndings) CatchEnding(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) CatchEnding(sig);
    CatchScreenSignals(true);
}

void CatchScreenSignals(bool screenHeld) {
    // Restarting calls, so a resize never fails a read or write of the scan
    // or the printer; the key wait's poll wakes all the same.
    SetAction(SIGTSTP, screenHeld ? OnStop : SIG_DFL, true, false);
    SetAction(SIGCONT, screenHeld ? OnContinue : SIG_DFL, true, false);
    SetAction(SIGWINCH, screenHeld ? OnResize : SIG_DFL, true, false);
}

int SignalWakeFd() { return WakePipe[0]; }

void DrainSignalWake() {
    if (WakePipe[0] < 0) return;
    char buffer[64];
    while (read(WakePipe[0], buffer, sizeof buffer) > 0) {
    }
}

bool TakeStopNote() { return TakeNote(StopNote); }
bool TakeContinueNote() { return TakeNote(ContinueNote); }
bool TakeResizeNote() { return TakeNote(ResizeNote); }
bool AnyScreenNote() { return StopNote || ContinueNote || ResizeNote; }

void StopLikeTheDefault() {
    struct sigaction caught;
    sigaction(SIGTSTP, nullptr, &caught);
    SetAction(SIGTSTP, SIG_DFL, false, false);
    sigset_t stop, before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, &before);
    // Stopped here until continued; in an orphaned process group (no shell
    // to continue it) the kernel drops the signal instead.
    raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &caught, nullptr);
}
