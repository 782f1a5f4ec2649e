// The signals the terminal answers, all set up in one place.
//
// Every signal whose default ends the program is caught for the whole run:
// its handler runs the exit chain (which gives the terminal back), then the
// program dies of the same signal, so the parent sees 128 + n. The shell
// command keeps Ctrl-C and Ctrl-\ from ending DORVA by saving the SIGINT and
// SIGQUIT actions with sigaction, setting its own, and putting the saved
// ones back afterwards; nothing here needs to know.
//
// Stop (SIGTSTP), continue (SIGCONT) and resize (SIGWINCH) are caught only
// while the program holds the screen. Their handlers just note the signal
// and wake the key wait; the terminal acts on the note in the program's own
// flow (TerminalScreen::Service).
#pragma once

// Catches the endings, and stop, continue and resize; once, before curses
// starts (curses then installs none of its own).
void CatchTerminalSignals();

// While the screen is given back, stop, continue and resize take their
// default actions again, so nothing takes the terminal behind the shell's
// back; `screenHeld` true catches them again.
void CatchScreenSignals(bool screenHeld);

// Readable after a stop, continue or resize was noted; the key wait polls
// it beside the keyboard. DrainSignalWake empties it.
int SignalWakeFd();
void DrainSignalWake();

// The notes, each cleared as it is taken.
bool TakeStopNote();
bool TakeContinueNote();
bool TakeResizeNote();
// Whether any of the three is noted and not yet taken.
bool AnyScreenNote();

// Stops the program as SIGTSTP's default action does, now; returns once it
// is continued (at once when no shell could continue it).
void StopLikeTheDefault();
