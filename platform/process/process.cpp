/*
 * Ends the program by exit code or by a noted signal, running the stacked exit handlers before
 * either unless a hook diverts the first.
 */
#include "platform/process/process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {
std::vector<void (*)()>& Handlers() {
    static std::vector<void (*)()> handlers;
    return handlers;
}
void (*Hook)(int) = nullptr;
volatile sig_atomic_t EndingNoted = 0;
}  // namespace

void AddExitHandler(void (*handler)()) { Handlers().push_back(handler); }

void RunExitHandlers() {
    auto& h = Handlers();
    while (!h.empty()) {
        auto f = h.back();
        // Popped before the call, so a handler that ends the program again is not run twice.
        h.pop_back();
        f();
    }
}

void SetTerminateHook(void (*hook)(int)) { Hook = hook; }

void TerminateProgram(int code) {
    if (Hook) Hook(code);  // does not return
    RunExitHandlers();
    std::fflush(stdout);
    std::exit(code);
}

void NoteEndingSignal(int sig) {
    // The first signal noted is kept; later ones are dropped.
    if (!EndingNoted) EndingNoted = sig;
}

int NotedEndingSignal() { return EndingNoted; }

void EndIfSignalled() {
    int sig = EndingNoted;
    if (!sig) return;
    RunExitHandlers();
    std::fflush(stdout);
    // A handler or a blocked signal would keep raise from ending the program.
    std::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);  // a signal whose default does not end the program
}
