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

// An ending signal (TERM, HUP, INT, ...) is only noted by its handler
// (async-signal-safe); the program ends from its own flow.
void NoteEndingSignal(int sig);
// 0, or the ending signal noted and not yet acted on.
int NotedEndingSignal();
// Ends the program now when an ending signal was noted: the exit chain,
// then death by that same signal (the parent sees 128 + n). Long loops (the
// scan, the kill, the printout, the file list) call it at each step.
void EndIfSignalled();
