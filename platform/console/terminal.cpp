// The terminal back end over ncursesw. The 80 x 25 cell buffer sits at the
// top-left of the terminal; only cells that changed since the last present
// are sent. Keys come back as DOS key bytes. The terminal is given back on
// every ending: End, the exit chain, and the signals that end the program
// (terminal_signals.cpp); a stop gives it back for as long as it lasts.
#define NCURSES_WIDECHAR 1
#include "platform/console/terminal.h"

#include "platform/host/cp437.h"
#include "platform/console/noterow.h"
#include "platform/console/terminal_colours.h"
#include "platform/console/terminal_keys.h"
#include "platform/console/terminal_signals.h"
#include "platform/console/terminal_title.h"
#include "platform/console/terminfo.h"
#include "platform/console/toosmallnotice.h"
#include "platform/host/exitchain.h"

#include <curses.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <poll.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// How long the rest of an escape sequence may take once curses has handed
// back its Esc (curses has already waited its own escape delay by then).
constexpr int EscapeFollowMs = 10;
constexpr int CursesEscapeDelayMs = 25;

// A poll that says "readable" while curses reads nothing, this many times
// in a row: the terminal is gone all the same.
constexpr int EmptyReadsUntilGone = 1000;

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
    bool PresentWanted() override { return Active && AnyScreenNote(); }
    void SetHostNote(const std::string& hostPath, uint8_t attribute) override;
    bool HostNoteWanted() override { return Active && (LINES > ScreenRows || Title.Settable); }

    // Gives the terminal back; safe to call any number of times.
    void Restore();

private:
    void Service();
    void SendAllAgain();
    void GiveBack();
    void Suspend();
    void Retake();
    void FollowSize();
    bool FetchKey();
    void WaitForInput();
    uint8_t PopKey();
    void TakeCursesKey(int key);
    void TakeEscape();
    void Push(const DosKey& key);
    void DropPendingKeys();
    void OnResize();
    void Draw();
    void ShowNotice();
    void PutCell(int x, int y, uint8_t ch, uint8_t attr);
    void DrawNote();
    void SetCursor(bool visible);
    void SendRaw(const std::string& text);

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

    // Row 26 and the title: the host path of what is under the bar.
    std::string Note;
    uint8_t NoteAttr = 7;
    bool NoteDrawn = false;
    TitleWay Title;

    std::deque<uint8_t> Pending;
    bool ScanCodeOwed = false;  // a 0 was handed out; its scan code is next
    int EmptyReads = 0;
};

TerminalScreen TheTerminal;
bool ExitHandlerAdded = false;

void RestoreOnExit() {
    ExitHandlerAdded = false;
    TheTerminal.Restore();
}

void WriteToTerminal(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// A crash's ending writes only prepared bytes: it is to be handed the ones
// that put the title back (terminal_signals.h); meanwhile the exit chain,
// which every ending runs, puts it back (GiveBack).
void HandCrashPathTheTitle() { SetCrashRestoreTitle(TitleRestoreBytes()); }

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
        CatchScreenSignals(true);
        reset_prog_mode();
        Active = true;
        SendAllAgain();
        return true;
    }

    UseUtf8Locale();
    if (!TerminalTypeUsable()) return false;
    // Ours before curses starts, so curses takes none of them.
    CatchTerminalSignals();
    int mode = DisplayMode();
    std::fflush(stdout);
    KeepTerminalModesForCrash(STDOUT_FILENO);
    Screen = newterm(nullptr, stdout, stdin);
    if (!Screen) {
        RefuseTerminalType("is not known");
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
    if (mode != 7 && has_colors() && start_color() == OK) {
        // Pair 0 keeps the terminal's own colours: what lies outside the
        // 80 x 25 screen (and row 26 without a note) is never painted, so a
        // light terminal shows no dark band there.
        use_default_colors();
        Depth = TermDepthFor(COLORS, COLOR_PAIRS, false);
    }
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
    } else if (TermNameStartsWith(term, "xterm") || TermNameStartsWith(term, "tmux")) {
        ShapeBlock = "\033[2 q";
        ShapeUnderline = "\033[4 q";
        ShapeReset = "\033[0 q";
    }
    PrepareCrashRestore(ShapeReset);
    const char* tsl = nullptr;
    const char* fsl = nullptr;
    TerminfoString("tsl", &tsl);
    TerminfoString("fsl", &fsl);
    Title = TitleWayFor(term, tsl, fsl);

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
    // From here on a stop or a continue is the shell's business alone.
    CatchScreenSignals(false);
    GiveBack();
}

void TerminalScreen::GiveBack() {
    if (ShapeSent && !ShapeReset.empty()) {
        std::fflush(stdout);
        SendRaw(ShapeReset);
    }
    ShapeSent = 0;
    std::fflush(stdout);
    GiveTitleBack();
    HandCrashPathTheTitle();
    curs_set(1);
    endwin();
    std::fflush(stdout);
}

// Acts on the signals noted since the last time: called before every
// present, key wait and delay, so an ending or a resize is seen wherever it
// comes (the scan gauge presents too).
void TerminalScreen::Service() {
    EndIfSignalled();
    if (!Active) return;
    DrainSignalWake();
    if (TakeStopNote()) Suspend();
    if (TakeContinueNote()) Retake();
    if (TakeResizeNote()) FollowSize();
    if (TooSmall) {
        // The notice's quit keys are heard in long loops too, which read no
        // keys of their own; the loop ends at its next entry.
        while (Active && FetchKey()) {
        }
        EndIfSignalled();
    }
}

// A stop (Ctrl-Z from a shell, SIGTSTP): the shell gets its terminal back
// while the program is stopped; a stop undone meanwhile does not stop it.
void TerminalScreen::Suspend() {
    GiveBack();
    StopLikeTheDefault();
    SendAllAgain();
}

// Continued after a stop this program did not see coming (SIGSTOP): the
// shell had the terminal meanwhile and may have left it cooked, out of
// keypad mode or scribbled on, so all of it is set up again.
void TerminalScreen::Retake() {
    endwin();
    SendAllAgain();
}

// The next refresh sends every mode and every cell again; curses sends the
// keypad mode again at the next key read.
void TerminalScreen::SendAllAgain() {
    clearok(curscr, TRUE);
    ShownValid = false;
    NoticeShown = false;
    ShapeSent = 0;
    CursorVisible = -1;
    NoteDrawn = false;
    ForgetShownTitle();
    FollowSize();
}

void TerminalScreen::FollowSize() {
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
        (size.ws_row != LINES || size.ws_col != COLS)) {
        resize_term(size.ws_row, size.ws_col);
    }
    OnResize();
}

void TerminalScreen::End() { Restore(); }

void TerminalScreen::SendRaw(const std::string& text) { WriteToTerminal(text); }

void TerminalScreen::Present(const uint8_t* cells, int cursorX, int cursorY, bool insertShape) {
    std::memcpy(Latest, cells, ScreenBytes);
    LatestX = cursorX;
    LatestY = cursorY;
    LatestInsert = insertShape;
    HaveLatest = true;
    if (!Active) return;
    Service();
    Draw();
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
    if (!ShownValid) {
        erase();
        NoteDrawn = false;
    }
    for (int y = 1; y <= ScreenRows; y++) {
        for (int x = 1; x <= ScreenColumns; x++) {
            int i = (y - 1) * ScreenColumns * 2 + (x - 1) * 2;
            if (ShownValid && Shown[i] == Latest[i] && Shown[i + 1] == Latest[i + 1]) continue;
            PutCell(x, y, Latest[i], Latest[i + 1]);
        }
    }
    std::memcpy(Shown, Latest, ScreenBytes);
    ShownValid = true;
    DrawNote();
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
    if (Title.Settable) {
        std::fflush(stdout);
        TakeTitle(Title, WriteToTerminal);
        HandCrashPathTheTitle();
        ShowTitle(Note);
    }
}

void TerminalScreen::SetHostNote(const std::string& hostPath, uint8_t attribute) {
    if (hostPath == Note && attribute == NoteAttr) return;
    Note = hostPath;
    NoteAttr = attribute;
    NoteDrawn = false;
}

// Row 26 exists only beyond the DOS screen: the note's 80 columns in the
// screen's colours, or nothing when there is no note.
void TerminalScreen::DrawNote() {
    if (NoteDrawn || LINES <= ScreenRows) return;
    NoteDrawn = true;
    move(ScreenRows, 0);
    attr_set(A_NORMAL, 0, nullptr);
    clrtoeol();
    if (Note.empty()) return;
    const TermLook& look = Looks[NoteAttr];
    attr_t a = A_NORMAL;
    if (look.Bold) a |= A_BOLD;
    if (look.Reverse) a |= A_REVERSE;
    attr_set(a, static_cast<short>(look.Pair), nullptr);
    std::wstring text = HostNoteRow(Note, ScreenColumns);
    int cells = HostNoteCells(text);
    text.append(static_cast<size_t>(cells < ScreenColumns ? ScreenColumns - cells : 0), L' ');
    mvaddnwstr(ScreenRows, 0, text.c_str(), -1);
    attr_set(A_NORMAL, 0, nullptr);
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
    std::vector<std::string> hint = TooSmallQuitHint(COLS);
    // The way out matters most: on a few rows the notice gives way to it.
    const size_t rows = static_cast<size_t>(LINES > 0 ? LINES : 0);
    if (lines.size() + hint.size() > rows) lines.resize(rows > hint.size() ? rows - hint.size() : 0);
    if (rows > lines.size() + hint.size() && !lines.empty()) lines.push_back("");
    lines.insert(lines.end(), hint.begin(), hint.end());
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
        DropPendingKeys();
        ShowNotice();
    } else if (HaveLatest) {
        Draw();
    } else {
        erase();
        refresh();
    }
}

// Keys typed while the notice hides the screen would act unseen: dropped,
// all but the notice's own way out, which ends the program from its flow.
void TerminalScreen::Push(const DosKey& key) {
    if (TooSmall) {
        if (key.Count == 1 && IsTooSmallQuitKey(key.Bytes[0])) NoteQuit();
        return;
    }
    for (int i = 0; i < key.Count; i++) Pending.push_back(key.Bytes[i]);
}

// Keys typed before the notice came and not read yet go too, all but the
// scan code of a key whose 0 the program has already read.
void TerminalScreen::DropPendingKeys() {
    if (ScanCodeOwed && !Pending.empty()) {
        uint8_t scanCode = Pending.front();
        Pending.clear();
        Pending.push_back(scanCode);
    } else {
        Pending.clear();
    }
}

void TerminalScreen::TakeCursesKey(int key) {
    if (key == KEY_RESIZE) {
        FollowSize();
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
            if (sequence.empty()) Push(DosKeyForChar(27));
            TakeCursesKey(static_cast<int>(c));
            return;
        }
        if (sequence.empty() && c != '[' && c != 'O') {
            // Esc typed just before another key (or Alt with it): both count.
            Push(DosKeyForChar(27));
            Push(DosKeyForChar(static_cast<char32_t>(c)));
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
    Push(DosKeyForChar(27));
    for (char c : sequence) Push(DosKeyForChar(static_cast<unsigned char>(c)));
}

// One key from curses without waiting; false when none has come.
bool TerminalScreen::FetchKey() {
    wtimeout(stdscr, 0);
    wint_t c = 0;
    int r = wget_wch(stdscr, &c);
    if (r == ERR) return false;
    EmptyReads = 0;
    if (r == KEY_CODE_YES) {
        TakeCursesKey(static_cast<int>(c));
    } else if (c == 27) {
        TakeEscape();
    } else {
        Push(DosKeyForChar(static_cast<char32_t>(c)));
    }
    return true;
}

// Sleeps until the keyboard or a signal has something. Curses holds no
// bytes of its own by then: FetchKey has taken all it had.
void TerminalScreen::WaitForInput() {
    struct pollfd p[2];
    p[0].fd = STDIN_FILENO;
    p[0].events = POLLIN;
    p[1].fd = SignalWakeFd();
    p[1].events = POLLIN;
    p[0].revents = p[1].revents = 0;
    if (poll(p, p[1].fd >= 0 ? 2 : 1, -1) <= 0) return;  // a signal: Service sees its note
    bool gone = (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if ((p[0].revents & POLLIN) && ++EmptyReads > EmptyReadsUntilGone) gone = true;
    if (gone) TerminateProgram(128 + SIGHUP);
}

uint8_t TerminalScreen::PopKey() {
    uint8_t k = Pending.front();
    Pending.pop_front();
    ScanCodeOwed = !ScanCodeOwed && k == 0;
    return k;
}

uint8_t TerminalScreen::ReadKeyByte() {
    if (!Active) {
        // Outside the full screen (never in normal use): plain bytes.
        if (!Pending.empty()) return PopKey();
        unsigned char c = 27;
        if (read(STDIN_FILENO, &c, 1) != 1) return 27;
        return c;
    }
    while (Pending.empty()) {
        Service();
        if (!FetchKey()) WaitForInput();
    }
    return PopKey();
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
    Service();
    // Keys that mean nothing to DOS are read and dropped here, so a true
    // answer always has a byte behind it.
    while (Pending.empty() && FetchKey()) {
    }
    // A quit key among them ends here, where the caller asked between two
    // of its steps, not in the middle of the next one.
    if (TooSmall) EndIfSignalled();
    return !Pending.empty();
}

void TerminalScreen::Delay(int ms) {
    if (ms <= 0) return;
    if (Active) {
        Service();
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
    TerminfoFacts facts = ReadTerminfo();
    if (!facts.Known) return Mode = 7;
    return Mode = TermDepthFor(facts.Colours, facts.Pairs, false) == TermColourDepth::Mono ? 7 : 3;
}

}  // namespace

ConsoleBackEnd* TerminalBackEnd() { return &TheTerminal; }

bool TakeKeysFromControllingTerminal() {
    if (isatty(STDIN_FILENO)) return true;
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool done = ::dup2(fd, STDIN_FILENO) == STDIN_FILENO;
    ::close(fd);
    return done;
}
