#include "platform/process/process.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
std::vector<void (*)()>& Handlers() {
    static std::vector<void (*)()> handlers;
    return handlers;
}
void (*Hook)(int) = nullptr;
}  // namespace

void AddExitHandler(void (*handler)()) { Handlers().push_back(handler); }

void RunExitHandlers() {
    auto& h = Handlers();
    while (!h.empty()) {
        auto f = h.back();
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
