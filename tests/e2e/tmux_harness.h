// End-to-end runs in a real terminal: a command runs in a private tmux
// server, keys are sent to it by name, the screen is read back as text and
// as colours per cell. When the command ends, its exit code and the
// terminal's settings at that moment are kept, so a test can check that the
// program gave the terminal back. Each session has its own server and temp
// directory, so sessions can run side by side (ctest -j).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

// One cell of the pane as tmux holds it.
struct TmuxCell {
    std::string Glyph = " ";  // UTF-8 of the character
    // Palette index 0..255 (30..37 arrive as 0..7, 90..97 as 8..15), -1 for
    // the terminal's default, TmuxRgb(r, g, b) for a direct colour.
    int Fg = -1;
    int Bg = -1;
    bool Bold = false;
    bool Dim = false;
    bool Italic = false;
    bool Underline = false;
    bool Blink = false;
    bool Reverse = false;
};

constexpr int TmuxRgb(int r, int g, int b) { return 0x1000000 | (r << 16) | (g << 8) | b; }

// Parses the output of "capture-pane -p -e" into rows of cells: `height`
// rows of `width` cells; what tmux left out at a row's end is a default blank.
// (Every character is taken as one cell wide.)
std::vector<std::vector<TmuxCell>> ParseTmuxCapture(const std::string& capture, int width, int height);

// The palette index tmux reports for a DOS colour when the program shows
// it on a 256-colour terminal.
int TmuxColourOfDos(int dosColour);

// A terminal type without background-colour erase, so every cell the
// program paints arrives as a character with its colours.
constexpr const char* ColourTerm = "tmux-256color";

class TmuxSession {
public:
    TmuxSession() = default;
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // The directory the command starts in; set before Start (default: the
    // test's current directory).
    std::string WorkDir;

    // Runs `command` (a shell command line) in a new pane of width x height
    // with TERM = `term`, LANG=C.UTF-8 and the given environment (applied
    // last; a value for TERM there wins too). False (and a test failure) when
    // tmux could not start.
    bool Start(const std::string& command, const std::map<std::string, std::string>& env = {}, int width = 80,
               int height = 25, const std::string& term = "xterm-256color");

    // Keys by tmux name, several separated by blanks: "Up", "Escape",
    // "PgDn Enter", "F1", "C-c", "Home".
    void SendKeys(const std::string& keyNames);
    // Text typed as it is (UTF-8).
    void SendText(const std::string& literal);

    // The pane's rows as text (UTF-8), trailing blanks removed.
    std::vector<std::string> Screen() const;
    std::string ScreenText() const;  // the rows joined with line feeds
    std::string Row(int y) const;    // 1-based; "" outside the pane
    // The raw capture with SGR sequences (capture-pane -e -p).
    std::string ScreenWithColours() const;
    std::vector<std::vector<TmuxCell>> Cells() const;
    TmuxCell CellAt(int x, int y) const;  // 1-based
    // True when every cell of row y from column x1 to x2 has these palette
    // colours (use TmuxColourOfDos for the program's colours); for a blank
    // only the background counts. tmux does not report the colours of cells
    // a terminal cleared with the background colour (bce): start the session
    // with ColourTerm, which has no bce, when colours of blanks matter.
    bool RowHasColours(int y, int x1, int x2, int fg, int bg) const;

    // Cursor as tmux sees it: 1-based position, and whether it is shown.
    int CursorX() const;
    int CursorY() const;
    bool CursorVisible() const;
    // The pane's modes as tmux sees them: the alternate screen, and the
    // keypad mode a full-screen program sets for its cursor keys.
    bool AlternateScreenOn() const;
    bool KeypadOn() const;
    // The pane's terminal device (/dev/pts/N), for a test that acts on it
    // as a shell would.
    std::string PaneTty() const;
    // The title the pane's terminal has now (set by OSC 0/2 and the title stack).
    std::string PaneTitle() const;

    // Polls every 50 ms until the screen shows the text (or the predicate
    // holds). On a timeout: a test failure with the screen, and false.
    bool WaitFor(const std::string& text, int timeoutMs = 20000);
    bool WaitFor(const std::function<bool(const TmuxSession&)>& ready, const std::string& what,
                 int timeoutMs = 20000);
    bool WaitUntilGone(const std::string& text, int timeoutMs = 20000);

    // Waits for the command to end; its exit code (128 + n after signal n),
    // or -1 (and a test failure) when it did not end in time.
    int WaitExit(int timeoutMs = 20000);
    bool Exited() const;
    // After the end: whether the terminal's modes are those it had before
    // the command started (canonical input and echo on, and so on).
    bool TerminalRestored() const;
    std::string SttyBefore() const;
    std::string SttyAfter() const;

    // Sends a signal to the command's processes (not to the wrapper shell).
    bool Signal(int sig);
    // Those processes: what the command's shell started (the program itself
    // for a plain command line).
    std::vector<int> ProgramPids() const;
    // Resizes the pane; the program gets SIGWINCH.
    bool Resize(int width, int height);

    // Kills the server and removes the temp directory (also done by the destructor).
    void Stop();

    const std::string& TempDir() const { return Dir; }
    // The screen as numbered rows, for failure messages.
    std::string Dump() const;

private:
    int Tmux(const std::vector<std::string>& args, std::string* out = nullptr) const;
    std::string Format(const std::string& format) const;

    std::string Dir;
    std::string Socket;
    int Width = 80;
    int Height = 25;
    bool Started = false;
};
