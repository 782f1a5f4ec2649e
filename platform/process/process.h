// Ending the program and the exit chain.
#pragma once

// Handlers run, latest first, on every ending through TerminateProgram
// (and on the fatal signals the terminal catches).
void AddExitHandler(void (*handler)());

// Ends the program with an exit code: runs the exit chain (which gives the
// terminal back), then leaves. Tests can divert it with a hook that must
// not return (it throws).
[[noreturn]] void TerminateProgram(int code);
void SetTerminateHook(void (*hook)(int code));
// Runs the exit chain once; also used by the fatal-signal path.
void RunExitHandlers();
