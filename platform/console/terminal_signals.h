// The signals the terminal answers, all set up in one place. No handler
// does more than async-signal-safe calls.
//
// Every signal whose default ends the program is caught for the whole run.
// An ending (TERM, HUP, INT, QUIT, PIPE, ALRM, USR1, ...) is only noted
// (NoteEndingSignal) and wakes the key wait; the program ends from its own
// flow: the key wait and the long loops call EndIfSignalled, which runs the
// exit chain and then dies of the same signal (the parent sees 128 + n).
// A crash (SEGV, BUS, ILL, FPE, ABRT, TRAP, SYS) cannot go on: its handler
// gives the terminal back with bytes and modes prepared in advance, removes
// a file named in advance, and dies of the signal at once.
//
// The shell command keeps Ctrl-C and Ctrl-\ from ending DORVA by saving the
// SIGINT and SIGQUIT actions with sigaction, setting its own, and putting
// the saved ones back afterwards; nothing here needs to know.
//
// Stop (SIGTSTP), continue (SIGCONT) and resize (SIGWINCH) are caught only
// while the program holds the screen. Their handlers just note the signal
// and wake the key wait; the terminal acts on the note in the program's own
// flow (TerminalScreen::Service).
#pragma once

#include <string>
#include <sys/types.h>

// Catches the endings, the crashes, and stop, continue and resize; once,
// before curses starts (curses then installs none of its own).
void CatchTerminalSignals();

// While the screen is given back, stop, continue and resize take their
// default actions again, so nothing takes the terminal behind the shell's
// back, and a crash leaves the terminal alone; `screenHeld` true catches
// them again.
void CatchScreenSignals(bool screenHeld);

// Readable after a signal was noted; the key wait (and the wait on a shell
// command) polls it beside the keyboard. DrainSignalWake empties it.
int SignalWakeFd();
void DrainSignalWake();

// The notes, each cleared as it is taken. A stop clears the continue note:
// from then on it says that the stop was undone before it took effect.
bool TakeStopNote();
bool TakeContinueNote();
bool TakeResizeNote();
// Whether any of the three is noted and not yet taken.
bool AnyScreenNote();

// Stops the program as SIGTSTP's default action does, unless a continue
// came since the stop was noted; returns once it is continued (at once when
// no shell could continue it). A continue that comes at any moment before
// the stop takes effect cancels it, so the program is never left stopped
// by a stop its shell has already undone.
void StopLikeTheDefault();

// What a crash sends to give the terminal back: the modes of `terminalFd`
// as they are now (call it before curses changes them).
void KeepTerminalModesForCrash(int terminalFd);
// ... and the bytes that end the screen, from terminfo (curses' terminal
// must be set up): attributes off, the cursor shown with its shape reset
// by `cursorShapeReset`, keypad and alternate screen left.
void PrepareCrashRestore(const std::string& cursorShapeReset);
// Bytes that give the terminal its own title back, sent after those above
// on a crash; empty for none. At most 1 KiB is kept.
void SetCrashRestoreTitle(const std::string& bytes);
// A file that a crash removes (the swap file): its name in the directory
// open on dirFd (AT_FDCWD for a path), removed only while the name has
// that device and inode; a null or empty name for none. The normal removal
// stays the exit chain's.
void SetCrashUnlink(int dirFd, const char* name, dev_t device, ino_t ino);
