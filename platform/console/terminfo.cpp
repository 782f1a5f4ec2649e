/*
 * Finds out whether the terminal can hold a full screen, and sets the character locale.
 * TerminalTypeUsable checks TERM, then judges it by ReadTerminfo, which loads a terminal
 * description of its own and leaves cur_term as it was. TerminfoString instead asks whatever
 * description is current, so one must be set up before it is called.
 */
#include "platform/console/terminfo.h"

#include "platform/host/textescape.h"

#include <curses.h>
// term.h after curses.h: it defines every capability name ("lines",
// "columns" ...) as a macro.
#include <term.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <unistd.h>

TerminfoFacts ReadTerminfo() {
    TerminfoFacts facts;
    TERMINAL* saved = cur_term;
    int error = 0;
    // With an error pointer given, setupterm returns on an unknown type; with a null one it would
    // print a message and end the program.
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
        set_curterm(saved);
        return facts;
    }
    facts.Known = true;
    char* place = tigetstr(const_cast<char*>("cup"));
    // tigetstr gives null for a capability the terminal lacks and -1 for a name that is no string
    // capability.
    bool hasPlace = place != nullptr && place != reinterpret_cast<char*>(-1);
    // No screen to hold without cursor addressing ("dumb"), on paper (hc)
    // or on a generic type (gn).
    facts.CanAddress = hasPlace && tigetflag(const_cast<char*>("hc")) <= 0 && tigetflag(const_cast<char*>("gn")) <= 0;
    facts.Colours = tigetnum(const_cast<char*>("colors"));
    facts.Pairs = tigetnum(const_cast<char*>("pairs"));
    TERMINAL* mine = cur_term;
    set_curterm(saved);
    // Freed only once cur_term points elsewhere, and never when it is the caller's own.
    if (mine != saved) del_curterm(mine);
    return facts;
}

void UseUtf8Locale() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    // The user's locale stays if it is UTF-8; otherwise C.UTF-8 is tried, then en_US.UTF-8, and if
    // neither can be set the locale is left as it was.
    if (codeset && std::strcmp(codeset, "UTF-8") == 0) return;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

// TERM is the user's text: quoted with its control bytes escaped.
void RefuseTerminalType(const char* why) {
    const char* term = std::getenv("TERM");
    std::fprintf(stderr, "DORVA: the full screen needs a terminal: the terminal type \"%s\" %s.\n",
                 EscapeControlBytes(term ? term : "").c_str(), why);
}

bool TerminalTypeUsable() {
    const char* term = std::getenv("TERM");
    if (!term || !*term) {
        std::fprintf(stderr, "DORVA: the full screen needs a terminal: TERM is not set, so the terminal type is unknown.\n");
        return false;
    }
    TerminfoFacts facts = ReadTerminfo();
    if (!facts.Known || !facts.CanAddress) {
        RefuseTerminalType(facts.Known ? "cannot place the cursor" : "is not known");
        return false;
    }
    return true;
}

bool TerminfoString(const char* name, const char** out) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return false;
    *out = value;
    return true;
}

bool TermNameStartsWith(const char* term, const char* prefix) {
    return term && std::strncmp(term, prefix, std::strlen(prefix)) == 0;
}
