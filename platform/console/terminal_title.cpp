/*
 * Puts the program's own title on the terminal while it holds the screen, and brings the old one
 * back afterwards. TitleWayFor works out which bytes frame a title; TakeTitle keeps that framing
 * and a write function in one shared state and pushes the old title; ShowTitle then sends each new
 * text through them, and GiveTitleBack pops. ShowTitle and GiveTitleBack do nothing unless a title
 * is held.
 */
#include "platform/console/terminal_title.h"

#include "platform/console/terminfo.h"
#include "platform/host/textescape.h"

#include <cstring>

namespace {

// xterm's title stack (XTWINOPS 22 and 23, icon and window title both);
// tmux and the xterm family keep it, terminals that do not know it ignore it.
const char* const SaveTitle = "\033[22;0t";
const char* const RestoreTitle = "\033[23;0t";

struct TitleState {
    TitleWay Way;
    void (*Write)(const std::string&) = nullptr;
    bool Held = false;
    bool ShownValid = false;
    std::string Shown;
    std::string Restore;
};

TitleState& Title() {
    static TitleState state;
    return state;
}

}  // namespace

TitleWay TitleWayFor(const char* term, const char* tsl, const char* fsl) {
    TitleWay way;
    // Terminfo's own strings win over the name: an xterm whose entry has tsl gets tsl, not OSC 2.
    // An empty tsl counts as absent.
    if (tsl && *tsl) {
        way.Settable = true;
        way.Start.assign(tsl);
        if (fsl) way.End.assign(fsl);
        return way;
    }
    if (term && (TermNameStartsWith(term, "xterm") || TermNameStartsWith(term, "tmux") || TermNameStartsWith(term, "screen"))) {
        way.Settable = true;
        way.Start.assign("\033]2;");
        way.End.assign(1, '\007');
    }
    return way;
}

std::string TitleFor(const std::string& hostPath) {
    if (hostPath.empty()) return "DORVA";
    return "DORVA - " + EscapeControlBytes(hostPath);
}

void TakeTitle(const TitleWay& way, void (*write)(const std::string& bytes)) {
    TitleState& t = Title();
    // A second take while held must not push again, since GiveTitleBack pops only once.
    if (t.Held || !way.Settable || !write) return;
    t.Way = way;
    t.Write = write;
    t.Write(SaveTitle);
    t.Held = true;
    // Only the save has been sent so far; the first ShowTitle after this sends its text whatever
    // was shown before.
    t.ShownValid = false;
    t.Restore = RestoreTitle;
}

void ShowTitle(const std::string& hostPath) {
    TitleState& t = Title();
    if (!t.Held) return;
    std::string text = TitleFor(hostPath);
    if (t.ShownValid && text == t.Shown) return;
    t.Write(t.Way.Start + text + t.Way.End);
    t.Shown = text;
    t.ShownValid = true;
}

void ForgetShownTitle() { Title().ShownValid = false; }

void GiveTitleBack() {
    TitleState& t = Title();
    if (!t.Held) return;
    t.Write(RestoreTitle);
    t.Held = false;
    t.ShownValid = false;
    t.Restore.clear();
}

const std::string& TitleRestoreBytes() { return Title().Restore; }
