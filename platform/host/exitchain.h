// Ending the program and the exit chain.
#pragma once

// Handlers run, latest first, on every ending through TerminateProgram
// or EndIfSignalled.
void AddExitHandler(void (*handler)());

// Ends the program with an exit code: runs the exit chain (which gives the
// terminal back), then leaves (leaveprocess.h); dies of the noted ending
// signal instead when one came.
[[noreturn]] void TerminateProgram(int code);
// Runs the exit chain once.
void RunExitHandlers();

// An ending signal (TERM, HUP, INT, ...) is only noted by its handler
// (async-signal-safe: one atomic store); the program ends from its own
// flow. The first one noted is the one the program dies of.
void NoteEndingSignal(int sig);
// 0, or the ending signal noted.
int NotedEndingSignal();
// Ends the program now when an ending signal was noted: the exit chain,
// then death by that same signal (the parent sees 128 + n). The key wait
// and the long loops (the scan per directory, the kill per step, the
// printout per line, the file list per entry, the wait on a shell command)
// call it. Does nothing while the exit chain already runs: the program is
// ending then. A quit noted meanwhile (below) ends the program here too.
void EndIfSignalled();

// A quit the user asked for where the program's own screens cannot hear it
// (a terminal too small for the screen drops every other key): noted, and
// acted on at the same places as an ending signal, so a kill, delete or
// printout stops between two entries, never inside one. The program ends
// as a quit of its own does: `closing` (the program's closing lines, set
// once at start-up) and then exit code 0.
void SetQuitEnding(void (*closing)());
void NoteQuit();
bool QuitNoted();
