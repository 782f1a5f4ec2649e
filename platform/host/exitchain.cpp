#include "platform/host/exitchain.h"

#include "platform/host/leaveprocess.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {
std::vector<void (*)()>& Handlers() {
    static std::vector<void (*)()> handlers;
    return handlers;
}
// Set inside signal handlers, on any thread.
std::atomic<int> EndingNoted{0};
static_assert(std::atomic<int>::is_always_lock_free, "noted inside signal handlers");
// While the exit chain runs: a handler's own wait for keys or output must
// not start the chain again.
bool Ending = false;
// A quit asked for, and the closing lines it ends with; Quitting while
// those are written, whose own presents must not start them again.
bool QuitAsked = false;
bool Quitting = false;
void (*QuitClosing)() = nullptr;

// The default action of `sig`, now; for a signal whose default does not
// end the program, an exit with the code a shell would show.
[[noreturn]] void DieBy(int sig) {
    std::fflush(stdout);
    std::fflush(stderr);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);
}
}  // namespace

void AddExitHandler(void (*handler)()) { Handlers().push_back(handler); }

void RunExitHandlers() {
    Ending = true;
    auto& h = Handlers();
    while (!h.empty()) {
        auto f = h.back();
        h.pop_back();
        f();
    }
    Ending = false;
}

void TerminateProgram(int code) {
    RunExitHandlers();
    if (int sig = EndingNoted.load()) DieBy(sig);
    LeaveProcess(code);
}

void NoteEndingSignal(int sig) {
    int none = 0;
    EndingNoted.compare_exchange_strong(none, sig);
}

int NotedEndingSignal() { return EndingNoted.load(); }

void EndIfSignalled() {
    if (Ending) return;
    if (int sig = EndingNoted.load()) {
        RunExitHandlers();
        DieBy(sig);
    }
    if (!QuitAsked || Quitting) return;
    Quitting = true;
    if (QuitClosing) QuitClosing();
    TerminateProgram(0);
}

void SetQuitEnding(void (*closing)()) { QuitClosing = closing; }

void NoteQuit() { QuitAsked = true; }

bool QuitNoted() { return QuitAsked; }
