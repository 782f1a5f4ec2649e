// The terminal back end over ncursesw. The 80 x 25 cell buffer sits at the
// top-left of the terminal; only cells that changed since the last present
// are sent. Keys come back as DOS key bytes. The terminal is given back on
// every ending: End, the exit chain, and the signals that end the program.
#define NCURSES_WIDECHAR 1
#include "platform/terminal.h"

#include "platform/cp437.h"
#include "platform/process.h"

#include <curses.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

namespace {

// How long the rest of an escape sequence may take once curses has handed
// back its Esc (curses has already waited its own escape delay by then).
constexpr int EscapeFollowMs = 10;
constexpr int CursesEscapeDelayMs = 25;

bool TerminfoColours(int* colours, int* pairs);

// The keyboard cannot send SIGINT or SIGQUIT in raw mode; sent from outside
// they end the program like SIGTERM, through the exit chain (left to
// curses, they would skip it).
const int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

class TerminalScreen : public ConsoleBackEnd {
public:
    bool Begin() override;
    void End() override;
    void Present(const uint8_t* cells, int cursorX, int cursorY, bool insertShape) override;
    uint8_t ReadKeyByte() override;
    bool KeyWaiting() override;
    void Delay(int ms) override;
    void Bell() override;
    int DisplayMode() override;
    int InputDescriptor() override { return Active ? STDIN_FILENO : -1; }

    // Gives the terminal back; safe to call any number of times.
    void Restore();

private:
    bool FetchKey(bool block);
    void TakeCursesKey(int key);
    void TakeEscape();
    void Push(const DosKey& key);
    void OnResize();
    void Draw();
    void ShowNotice();
    void PutCell(int x, int y, uint8_t ch, uint8_t attr);
    void SetCursor(bool visible);
    void SendRaw(const std::string& text);
    bool InputGone();

    SCREEN* Screen = nullptr;
    bool Active = false;
    int Mode = 0;
    TermColourDepth Depth = TermColourDepth::Mono;
    TermLook Looks[256];
    wchar_t Glyphs[256] = {};

    uint8_t Latest[ScreenBytes] = {};
    int LatestX = 1, LatestY = 1;
    bool LatestInsert = false;
    bool HaveLatest = false;
    uint8_t Shown[ScreenBytes] = {};
    bool ShownValid = false;
    bool TooSmall = false;
    bool NoticeShown = false;

    // DECSCUSR strings for the two cursor shapes; empty when unsupported.
    std::string ShapeBlock, ShapeUnderline, ShapeReset;
    int ShapeSent = 0;  // 0 none yet, else 2 (block) or 4 (underline)
    int CursorVisible = -1;

    std::deque<uint8_t> Pending;
    int ReadErrors = 0;
};

TerminalScreen TheTerminal;
bool ExitHandlerAdded = false;
volatile sig_atomic_t SignalEnding = 0;

void RestoreOnExit() {
    ExitHandlerAdded = false;
    TheTerminal.Restore();
}

// Terminating and crash signals alike: give the terminal back (the exit
// chain does), then die of the same signal so the parent sees 128 + sig.
void OnEndingSignal(int sig) {
    if (!SignalEnding) {
        SignalEnding = 1;
        RunExitHandlers();
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void InstallSignalHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : EndingSignals) sigaddset(&action.sa_mask, sig);
    for (int sig : EndingSignals) sigaction(sig, &action, nullptr);
}

// Only the character type follows the user's locale (numbers and sorting
// stay as the program formats them). The glyphs need UTF-8.
void UseUtf8Locale() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && std::strcmp(codeset, "UTF-8") == 0) return;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

bool StartsWith(const char* s, const char* prefix) { return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

bool TerminfoString(const char* name, const char** out) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return false;
    *out = value;
    return true;
}

bool TerminalScreen::Begin() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "DORVA: the full screen needs a terminal: standard input and output must be a terminal.\n");
        return false;
    }
    if (Active) return true;
    if (!ExitHandlerAdded) {
        AddExitHandler(RestoreOnExit);
        ExitHandlerAdded = true;
    }
    static bool atExitAdded = false;
    if (!atExitAdded) {
        // Also for an exit that bypasses the exit chain.
        std::atexit([] { TheTerminal.Restore(); });
        atExitAdded = true;
    }
    if (Screen) {
        // Back after End: curses picks up where it was, and everything is sent again.
        reset_prog_mode();
        clearok(curscr, TRUE);
        Active = true;
        ShownValid = false;
        NoticeShown = false;
        ShapeSent = 0;
        CursorVisible = -1;
        OnResize();
        return true;
    }

    UseUtf8Locale();
    // Ours before curses starts, so curses leaves SIGINT and SIGTERM to us.
    InstallSignalHandlers();
    int mode = DisplayMode();
    std::fflush(stdout);
    Screen = newterm(nullptr, stdout, stdin);
    if (!Screen) {
        const char* term = std::getenv("TERM");
        std::fprintf(stderr, "DORVA: the full screen needs a terminal: the terminal type \"%s\" is not known.\n",
                     term ? term : "");
        return false;
    }
    set_term(Screen);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    set_escdelay(CursesEscapeDelayMs);

    Depth = TermColourDepth::Mono;
    if (mode != 7 && has_colors() && start_color() == OK) Depth = TermDepthFor(COLORS, COLOR_PAIRS, false);
    for (int a = 0; a < 256; a++) Looks[a] = TermLookFor(static_cast<uint8_t>(a), Depth);
    if (Depth != TermColourDepth::Mono) {
        for (int a = 0; a < 128; a++) {
            const TermLook& look = Looks[a];
            if (look.Pair > 0) init_pair(static_cast<short>(look.Pair), static_cast<short>(look.Fg), static_cast<short>(look.Bg));
        }
    }

    // A glyph the terminal would show wider than one cell would shift the
    // rest of the row, so it is shown as "?".
    for (int b = 0; b < 256; b++) {
        wchar_t wc = static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(b)));
        Glyphs[b] = wcwidth(wc) == 1 ? wc : L'?';
    }

    const char* ss = nullptr;
    const char* term = std::getenv("TERM");
    if (TerminfoString("Ss", &ss)) {
        ShapeBlock = tiparm(ss, 2);
        ShapeUnderline = tiparm(ss, 4);
        ShapeReset = "\033[0 q";
    } else if (StartsWith(term, "xterm") || StartsWith(term, "tmux")) {
        ShapeBlock = "\033[2 q";
        ShapeUnderline = "\033[4 q";
        ShapeReset = "\033[0 q";
    }

    Active = true;
    ShownValid = false;
    NoticeShown = false;
    ShapeSent = 0;
    CursorVisible = -1;
    erase();
    TooSmall = LINES < ScreenRows || COLS < ScreenColumns;
    if (TooSmall) ShowNotice();
    return true;
}

void TerminalScreen::Restore() {
    if (!Active) return;
    Active = false;
    if (ShapeSent && !ShapeReset.empty()) {
        std::fflush(stdout);
        SendRaw(ShapeReset);
    }
    ShapeSent = 0;
    curs_set(1);
    endwin();
    std::fflush(stdout);
}

void TerminalScreen::End() { Restore(); }

void TerminalScreen::SendRaw(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void TerminalScreen::Present(const uint8_t* cells, int cursorX, int cursorY, bool insertShape) {
    std::memcpy(Latest, cells, ScreenBytes);
    LatestX = cursorX;
    LatestY = cursorY;
    LatestInsert = insertShape;
    HaveLatest = true;
    if (Active) Draw();
}

void TerminalScreen::PutCell(int x, int y, uint8_t ch, uint8_t attr) {
    const TermLook& look = Looks[attr];
    wchar_t text[2] = {look.Blank ? L' ' : Glyphs[ch], L'\0'};
    attr_t a = A_NORMAL;
    if (look.Bold) a |= A_BOLD;
    if (look.Reverse) a |= A_REVERSE;
    if (look.Blink) a |= A_BLINK;
    cchar_t cell;
    setcchar(&cell, text, a, static_cast<short>(look.Pair), nullptr);
    // The bottom-right cell of an exactly 80 x 25 terminal reports an error
    // (the cursor cannot move past it) but is drawn all the same.
    mvadd_wch(y - 1, x - 1, &cell);
}

void TerminalScreen::Draw() {
    if (TooSmall) {
        if (!NoticeShown) ShowNotice();
        return;
    }
    if (!ShownValid) erase();
    for (int y = 1; y <= ScreenRows; y++) {
        for (int x = 1; x <= ScreenColumns; x++) {
            int i = (y - 1) * ScreenColumns * 2 + (x - 1) * 2;
            if (ShownValid && Shown[i] == Latest[i] && Shown[i + 1] == Latest[i + 1]) continue;
            PutCell(x, y, Latest[i], Latest[i + 1]);
        }
    }
    std::memcpy(Shown, Latest, ScreenBytes);
    ShownValid = true;
    int cx = LatestX < 1 ? 1 : (LatestX > ScreenColumns ? ScreenColumns : LatestX);
    int cy = LatestY < 1 ? 1 : (LatestY > ScreenRows ? ScreenRows : LatestY);
    move(cy - 1, cx - 1);
    SetCursor(true);
    refresh();
    int shape = LatestInsert ? 2 : 4;
    if (shape != ShapeSent && !ShapeBlock.empty()) {
        std::fflush(stdout);
        SendRaw(LatestInsert ? ShapeBlock : ShapeUnderline);
        ShapeSent = shape;
    }
}

void TerminalScreen::SetCursor(bool visible) {
    int want = visible ? 1 : 0;
    if (CursorVisible == want) return;
    curs_set(want);
    CursorVisible = want;
}

void TerminalScreen::ShowNotice() {
    erase();
    std::vector<std::string> lines = TooSmallNotice(COLS, LINES);
    int top = (LINES - static_cast<int>(lines.size())) / 2;
    if (top < 0) top = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        int row = top + static_cast<int>(i);
        if (row >= LINES) break;
        int col = (COLS - static_cast<int>(lines[i].size())) / 2;
        if (col < 0) col = 0;
        mvaddnstr(row, col, lines[i].c_str(), COLS - col);
    }
    SetCursor(false);
    refresh();
    NoticeShown = true;
    ShownValid = false;
}

void TerminalScreen::OnResize() {
    TooSmall = LINES < ScreenRows || COLS < ScreenColumns;
    ShownValid = false;
    NoticeShown = false;
    clearok(curscr, TRUE);
    if (TooSmall) {
        ShowNotice();
    } else if (HaveLatest) {
        Draw();
    } else {
        erase();
        refresh();
    }
}

void TerminalScreen::Push(const DosKey& key) {
    for (int i = 0; i < key.Count; i++) Pending.push_back(key.Bytes[i]);
}

void TerminalScreen::TakeCursesKey(int key) {
    if (key == KEY_RESIZE) {
        OnResize();
        return;
    }
    Push(DosKeyForCursesKey(key));
}

// After an Esc: either the Esc key itself, or a sequence that terminfo
// did not know (tmux sends Home as ESC [ 1 ~ while xterm's entry says ESC O H).
void TerminalScreen::TakeEscape() {
    std::string sequence;
    wtimeout(stdscr, EscapeFollowMs);
    for (;;) {
        wint_t c = 0;
        int r = wget_wch(stdscr, &c);
        if (r == ERR) break;
        if (r == KEY_CODE_YES) {
            if (sequence.empty()) Pending.push_back(27);
            TakeCursesKey(static_cast<int>(c));
            return;
        }
        if (sequence.empty() && c != '[' && c != 'O') {
            // Esc typed just before another key (or Alt with it): both count.
            Pending.push_back(27);
            if (c == 27) {
                Pending.push_back(27);
            } else {
                Push(DosKeyForChar(static_cast<char32_t>(c)));
            }
            return;
        }
        if (c > 126) return;  // not a key sequence: dropped with what came before
        sequence.push_back(static_cast<char>(c));
        if (EscapeSequenceComplete(sequence)) {
            Push(DosKeyForEscapeSequence(sequence));
            return;
        }
    }
    // Nothing (more) came: Esc alone, or Esc and the start of a text.
    Pending.push_back(27);
    for (char c : sequence) Push(DosKeyForChar(static_cast<unsigned char>(c)));
}

bool TerminalScreen::InputGone() {
    struct pollfd p;
    p.fd = STDIN_FILENO;
    p.events = POLLIN;
    p.revents = 0;
    if (poll(&p, 1, 0) < 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    // Endless errors with nothing to read: the terminal is gone all the same.
    return ReadErrors > 1000;
}

bool TerminalScreen::FetchKey(bool block) {
    wtimeout(stdscr, block ? -1 : 0);
    wint_t c = 0;
    int r = wget_wch(stdscr, &c);
    if (r == ERR) {
        if (!block) return false;
        ReadErrors++;
        if (InputGone()) TerminateProgram(128 + SIGHUP);
        return true;
    }
    ReadErrors = 0;
    if (r == KEY_CODE_YES) {
        TakeCursesKey(static_cast<int>(c));
    } else if (c == 27) {
        TakeEscape();
    } else {
        Push(DosKeyForChar(static_cast<char32_t>(c)));
    }
    return true;
}

uint8_t TerminalScreen::ReadKeyByte() {
    if (!Active) {
        // Outside the full screen (never in normal use): plain bytes.
        if (!Pending.empty()) {
            uint8_t k = Pending.front();
            Pending.pop_front();
            return k;
        }
        unsigned char c = 27;
        if (read(STDIN_FILENO, &c, 1) != 1) return 27;
        return c;
    }
    while (Pending.empty()) FetchKey(true);
    uint8_t k = Pending.front();
    Pending.pop_front();
    return k;
}

bool TerminalScreen::KeyWaiting() {
    if (!Pending.empty()) return true;
    if (!Active) {
        struct pollfd p;
        p.fd = STDIN_FILENO;
        p.events = POLLIN;
        p.revents = 0;
        return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    }
    // Keys that mean nothing to DOS are read and dropped here, so a true
    // answer always has a byte behind it.
    while (Pending.empty() && FetchKey(false)) {
    }
    return !Pending.empty();
}

void TerminalScreen::Delay(int ms) {
    if (ms <= 0) return;
    if (Active) {
        napms(ms);
    } else {
        usleep(static_cast<useconds_t>(ms) * 1000);
    }
}

void TerminalScreen::Bell() {
    if (Active) beep();
}

int TerminalScreen::DisplayMode() {
    if (Mode) return Mode;
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour && *noColour) return Mode = 7;
    int colours = 0, pairs = 0;
    if (!TerminfoColours(&colours, &pairs)) return Mode = 7;
    return Mode = TermDepthFor(colours, pairs, false) == TermColourDepth::Mono ? 7 : 3;
}

}  // namespace

ConsoleBackEnd* TerminalBackEnd() { return &TheTerminal; }

// term.h last: it defines every capability name ("lines", "columns" ...)
// as a macro, which nothing above may meet.
#include <term.h>

namespace {

// Asked before the screen is taken over: a terminfo look-up of our own,
// put away again so curses starts clean.
bool TerminfoColours(int* colours, int* pairs) {
    TERMINAL* saved = cur_term;
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
        set_curterm(saved);
        return false;
    }
    *colours = tigetnum(const_cast<char*>("colors"));
    *pairs = tigetnum(const_cast<char*>("pairs"));
    TERMINAL* mine = cur_term;
    set_curterm(saved);
    if (mine != saved) del_curterm(mine);
    return true;
}

}  // namespace
