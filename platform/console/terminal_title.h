// The terminal's own title while the program holds the screen: "DORVA - "
// and the host path of what is under the bar. The title the terminal had is
// saved on its title stack when the screen is taken and put back whenever
// the screen is given back (an ending, a stop). Nothing of it touches the
// 80 x 25 cells.
#pragma once

#include <string>

// How a terminal's title is set. A terminal has a settable title when its
// terminfo entry has tsl (then tsl and fsl frame the text) or when it is of
// the xterm family, tmux or screen (then OSC 2 does).
struct TitleWay {
    bool Settable = false;
    std::string Start;  // before the text
    std::string End;    // after it
};
// `tsl` and `fsl` as terminfo gives them (null when absent).
TitleWay TitleWayFor(const char* term, const char* tsl, const char* fsl);

// The title for a host path (UTF-8, as the host has it): "DORVA - " and
// the path with its control bytes escaped; "DORVA" for an empty path.
std::string TitleFor(const std::string& hostPath);

// Takes the title over: the terminal's own is saved, ours is shown.
// `write` sends bytes to the terminal as they are.
void TakeTitle(const TitleWay& way, void (*write)(const std::string& bytes));
// Shows the title for a host path (only what changed is sent).
void ShowTitle(const std::string& hostPath);
// The next ShowTitle sends it even if it did not change (the terminal may
// have been scribbled on meanwhile).
void ForgetShownTitle();
// Puts the terminal's own title back; safe to call any number of times.
void GiveTitleBack();
// The bytes that put the terminal's title back, while ours is shown (else
// empty): for an ending that can only write prepared bytes.
const std::string& TitleRestoreBytes();
