/*
 * Runs a command in a tmux server of its own and reads back its screen, colours, terminal modes
 * and exit code. Start writes a configuration, a wrapper script and the command into a new temp
 * directory and opens a detached session on a socket there; keys, captures and queries then each
 * run one tmux client against that socket. The wrapper leaves the modes and the exit code as
 * files, the exit code last, so WaitExit has to come before the modes are compared. Coloured
 * captures go through ParseTmuxCapture into a grid of the size that Start or Resize last set. Stop
 * deletes the directory, and the results with it.
 */
#include "e2e/tmux_harness.h"

#include "platform/console/terminal_colours.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

// The pause between two looks in WaitFor. A look at the screen starts a tmux process, so a much
// shorter pause mainly costs processes.
constexpr int PollMs = 50;
// Counts from the start of the session and also ends one whose test is still running, so a single
// session must stay below 15 minutes.
constexpr int WatchdogSeconds = 900;

// Between single quotes the shell takes every character as it is, except the quote itself. That
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An
// empty string becomes '' and so remains a word.
std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    out += "'";
    return out;
}

// Names go into the script unquoted, so only ASCII letters, digits and underscores pass, with no
// digit in front. Plain comparisons keep the answer independent of the locale.
bool ValidName(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
        if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Leaves `out` alone when the file cannot be opened, so callers that ignore the result keep their
// empty string. It reads to the end of the stream and asks for no size, which files in /proc do
// not report.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

bool WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out);
}

// The tmux client's environment: ours, without a surrounding tmux and with
// a UTF-8 locale, so captures come back as UTF-8.
std::vector<std::string> ClientEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        std::string entry = *e;
        // An entry without an equals sign yields npos here, and the whole entry is taken as the
        // name.
        std::string name = entry.substr(0, entry.find('='));
        // LC_ALL and LC_CTYPE take precedence over LANG, so they must go for the LANG added below
        // to count.
        if (name == "TMUX" || name == "TMUX_PANE" || name == "LC_ALL" || name == "LC_CTYPE" || name == "LANG") continue;
        env.push_back(entry);
    }
    env.push_back("LANG=C.UTF-8");
    return env;
}

// Runs a program without a shell; its standard output into `out`.
int RunProgram(const std::vector<std::string>& args, std::string* out) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order they are added: the pipe becomes its
    // standard output first, and only then are both original pipe ends closed.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::vector<char*> argv;
    // These pointers reach into `args`, and those below into `envStrings`; both must stay
    // unchanged until the spawn has returned.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = ClientEnvironment();
    std::vector<char*> envp;
    for (const std::string& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to be closed, or the read loop below would never see
    // the end of the output.
    close(pipeFds[1]);
    std::string collected;
    if (rc == 0) {
        char buffer[4096];
        for (;;) {
            // The output is read to its end before waitpid. Waiting first could hang, because a
            // child that fills the pipe blocks until someone reads.
            ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            collected.append(buffer, static_cast<size_t>(n));
        }
    }
    close(pipeFds[0]);
    // Without a child there is nothing to wait for.
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (out) *out = collected;
    // A child ended by a signal gives -1, which no exit code (0 to 255) can be.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An empty line in the middle is kept, but a final line break starts no further line: "a\n\nb"
// gives three lines, "a\n" gives one.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

// The mode flags of "stty -a" ("icanon", "-echo" ...), without sizes and
// control characters, which a resize or the program may leave different.
std::set<std::string> SttyFlags(const std::string& stty) {
    std::set<std::string> flags;
    std::istringstream in(stty);
    std::string word;
    while (in >> word) {
        // A word counts as a flag when it has only lower-case letters and digits, with a minus
        // allowed in front. Digits are needed for names such as cs8; words that end in a
        // semicolon, such as "baud;", fall out.
        bool flag = !word.empty();
        for (size_t i = 0; i < word.size(); i++) {
            char c = word[i];
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c == '-' && i == 0))) flag = false;
        }
        if (flag && word != "-") flags.insert(word);
    }
    // "speed 38400 baud; rows 25; columns 80; line = 0;" has only words
    // that mean nothing here.
    for (const char* noise : {"speed", "baud", "rows", "columns", "line", "min", "time"}) flags.erase(noise);
    return flags;
}

// The high bits of the first byte give the length: 0xE2, which begins the box characters, shifted
// right by 4 is 14, so 3 bytes. A stray continuation byte counts as 1, so the parser moves on in
// every case.
int Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 6) return 2;
    if ((lead >> 4) == 14) return 3;
    if ((lead >> 3) == 30) return 4;
    return 1;
}

// Applies one colour and attribute sequence to `state`, parameter by parameter from left to right,
// so a later one overrides an earlier one.
void ApplySgr(const std::string& params, TmuxCell& state) {
    // Parameters split on ';'; ':' sub-parameters (38:5:n) read the same way.
    std::vector<int> p;
    std::string number;
    for (char c : params) {
        if (c == ';' || c == ':') {
            // An empty parameter means 0: a bare ESC [ m is a reset, and "1;;4" reads as 1, 0, 4.
            p.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
            number.clear();
        } else {
            number.push_back(c);
        }
    }
    p.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
    for (size_t i = 0; i < p.size(); i++) {
        int v = p[i];
        if (v == 0) {
            // A reset concerns the attributes only, so the glyph is carried over.
            std::string glyph = state.Glyph;
            state = TmuxCell{};
            state.Glyph = glyph;
        } else if (v == 1) {
            state.Bold = true;
        } else if (v == 2) {
            state.Dim = true;
        } else if (v == 3) {
            state.Italic = true;
        } else if (v == 4) {
            state.Underline = true;
        } else if (v == 5 || v == 6) {
            state.Blink = true;
        } else if (v == 7) {
            // Only noted: Fg and Bg stay as they were sent and are not swapped.
            state.Reverse = true;
        } else if (v == 21 || v == 22) {
            // Bold and dim have no separate end code in 22, so both are cleared.
            state.Bold = false;
            state.Dim = false;
        } else if (v == 23) {
            state.Italic = false;
        } else if (v == 24) {
            state.Underline = false;
        } else if (v == 25) {
            state.Blink = false;
        } else if (v == 27) {
            state.Reverse = false;
        } else if (v >= 30 && v <= 37) {
            state.Fg = v - 30;
        } else if (v >= 40 && v <= 47) {
            state.Bg = v - 40;
        } else if (v >= 90 && v <= 97) {
            // The bright colours follow the eight normal ones: 93 becomes 11.
            state.Fg = v - 90 + 8;
        } else if (v >= 100 && v <= 107) {
            state.Bg = v - 100 + 8;
        } else if (v == 39) {
            // -1 stands for the terminal's default colour, which no palette number can equal.
            state.Fg = -1;
        } else if (v == 49) {
            state.Bg = -1;
        } else if (v == 38 || v == 48) {
            int colour = -1;
            // The colour's own parameters are skipped here, or they would be read as attributes.
            // In 38;5;4 the 4 is a colour and must not switch on underline.
            if (i + 2 < p.size() && p[i + 1] == 5) {
                colour = p[i + 2];
                i += 2;
            } else if (i + 4 < p.size() && p[i + 1] == 2) {
                colour = TmuxRgb(p[i + 2], p[i + 3], p[i + 4]);
                i += 4;
            } else {
                // With an unknown or cut-off form nobody can tell where the next attribute begins,
                // so the rest of the sequence is dropped.
                break;
            }
            (v == 38 ? state.Fg : state.Bg) = colour;
        }
    }
}

}  // namespace

// Returns exactly `height` rows of `width` cells whatever the capture holds, which lets callers
// index without a further check once their coordinates are in range. Each character takes one
// cell, so columns are right for characters one column wide.
std::vector<std::vector<TmuxCell>> ParseTmuxCapture(const std::string& capture, int width, int height) {
    std::vector<std::vector<TmuxCell>> rows;
    std::vector<TmuxCell> row;
    TmuxCell state;  // the attributes carry on from row to row
    size_t i = 0;
    // Cuts a long row and fills a short one with default cells, not with the current attributes.
    auto endRow = [&]() {
        if (static_cast<int>(row.size()) > width) row.resize(static_cast<size_t>(width));
        while (static_cast<int>(row.size()) < width) row.push_back(TmuxCell{});
        rows.push_back(row);
        row.clear();
    };
    while (i < capture.size()) {
        unsigned char c = static_cast<unsigned char>(capture[i]);
        if (c == '\n') {
            endRow();
            i++;
        } else if (c == 0x1B) {
            if (i + 1 < capture.size() && capture[i + 1] == '[') {
                size_t j = i + 2;
                while (j < capture.size() && (static_cast<unsigned char>(capture[j]) < 0x40 || capture[j] > 0x7E)) j++;
                // A sequence runs up to its final byte, 0x40 to 0x7E. Only "m" changes the
                // attributes; others are passed over without a cell.
                if (j < capture.size() && capture[j] == 'm') ApplySgr(capture.substr(i + 2, j - i - 2), state);
                i = j + 1;
            } else if (i + 1 < capture.size() && capture[i + 1] == ']') {
                // OSC (a hyperlink): up to BEL or ESC backslash.
                size_t j = i + 2;
                while (j < capture.size() && capture[j] != '\a' && !(capture[j] == 0x1B && j + 1 < capture.size() && capture[j + 1] == '\\')) j++;
                // BEL is one byte and ESC backslash two. If neither comes, the index lands beyond
                // the end and the loop stops.
                i = (j < capture.size() && capture[j] == '\a') ? j + 1 : j + 2;
            } else {
                i += 2;
            }
        } else if (c < 0x20) {
            i++;
        } else {
            size_t n = static_cast<size_t>(Utf8Length(c));
            TmuxCell cell = state;
            cell.Glyph = capture.substr(i, n);
            row.push_back(cell);
            i += n;
        }
    }
    // The last row may come without a line break.
    if (!row.empty()) endRow();
    while (static_cast<int>(rows.size()) < height) {
        row.clear();
        endRow();
    }
    if (static_cast<int>(rows.size()) > height) rows.resize(static_cast<size_t>(height));
    return rows;
}

// Lets a test name a DOS colour and compare it with the Fg or Bg of a captured cell.
int TmuxColourOfDos(int dosColour) { return DosColourToXterm256(dosColour); }

// A failed ASSERT leaves the test early; the server and the directory still go away through here.
TmuxSession::~TmuxSession() { Stop(); }

// Each call names the session's own socket and configuration, so a tmux the user is running is
// never touched. The result is the exit code of tmux, or -1 when it could not be run.
int TmuxSession::Tmux(const std::vector<std::string>& args, std::string* out) const {
    std::vector<std::string> all = {"tmux", "-u", "-S", Socket, "-f", Dir + "/tmux.conf"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all, out);
}

bool TmuxSession::Start(const std::string& command, const std::map<std::string, std::string>& env, int width,
                        int height, const std::string& term) {
    // An object can be started again: the former session and its files go first.
    Stop();
    char pattern[] = "/tmp/dorva-e2e-XXXXXX";
    // mkdtemp writes the final name into the array, so it must be writable. The short path matters
    // as well, because the socket's path has a small system limit.
    if (!mkdtemp(pattern)) {
        ADD_FAILURE() << "cannot make a temp directory: " << std::strerror(errno);
        return false;
    }
    Dir = pattern;
    Socket = Dir + "/tmux.sock";
    Width = width;
    Height = height;

    std::string terminal = term;
    // A TERM in `env` wins over the parameter. tmux and the script must both get the one value, so
    // the loop over `env` below leaves TERM out.
    auto t = env.find("TERM");
    if (t != env.end()) terminal = t->second;
    // Our own settings, never the user's: no status line (all rows are the
    // program's).
    std::string conf = "set -g status off\n"
                       "set -g default-terminal " + ShellQuote(terminal) + "\n"
                       "set -g history-limit 100\n"
                       "set -g escape-time 0\n";
    std::string script;
    // A test process that dies leaves no server behind for long.
    script += "( sleep " + std::to_string(WatchdogSeconds) + "; tmux -S " + ShellQuote(Socket) +
              " kill-server ) </dev/null >/dev/null 2>&1 &\n";
    // If cd fails, the script ends without an exit file, and WaitExit runs into its timeout; the
    // command never starts in the wrong directory.
    if (!WorkDir.empty()) script += "cd " + ShellQuote(WorkDir) + " || exit 1\n";
    // Settings inherited from the tester's shell could change the colours or the size. They are
    // removed before the exports, so a test can still set them through `env`.
    script += "unset TMUX TMUX_PANE LC_ALL LC_CTYPE NO_COLOR COLUMNS LINES\n";
    script += "export TERM=" + ShellQuote(terminal) + " LANG=C.UTF-8\n";
    for (const auto& [name, value] : env) {
        if (!ValidName(name)) {
            ADD_FAILURE() << "not a variable name: " << name;
            return false;
        }
        if (name != "TERM") script += "export " + name + "=" + ShellQuote(value) + "\n";
    }
    // The command runs in a shell of its own, so its "exit" ends only that
    // shell; the modes of the terminal are written before and after it, and
    // the exit code last (by rename, so it is never read half written).
    script += "stty -a > " + ShellQuote(Dir + "/stty.before") + " 2>&1\n";
    script += "sh " + ShellQuote(Dir + "/command.sh") + "\n";
    // Must follow the command directly, since the stty after it replaces $?.
    script += "status=$?\n";
    script += "stty -a > " + ShellQuote(Dir + "/stty.after") + " 2>&1\n";
    script += "echo $status > " + ShellQuote(Dir + "/exit.tmp") + " && mv " + ShellQuote(Dir + "/exit.tmp") + " " +
              ShellQuote(Dir + "/exit") + "\n";
    // Keeps the pane alive after the command has ended, so the final screen can still be captured.
    script += "exec sleep 600\n";
    // All three files must be there before tmux starts, which reads them at once.
    if (!WriteFile(Dir + "/tmux.conf", conf) || !WriteFile(Dir + "/run.sh", script) ||
        !WriteFile(Dir + "/command.sh", command + "\n")) {
        ADD_FAILURE() << "cannot write the session files in " << Dir;
        return false;
    }
    // Detached, the session has no client terminal to take a size from, so -x and -y decide it.
    // The name e2e is the target of the later calls.
    int rc = Tmux({"new-session", "-d", "-s", "e2e", "-x", std::to_string(width), "-y", std::to_string(height),
                   "sh " + ShellQuote(Dir + "/run.sh")});
    if (rc != 0) {
        ADD_FAILURE() << "tmux did not start (exit " << rc << ")";
        return false;
    }
    Started = true;
    return true;
}

// The server goes before the directory, because kill-server needs the socket in it. A second call
// does nothing. Errors in removing files are ignored, as this also runs in the destructor, which
// must not throw.
void TmuxSession::Stop() {
    if (Started) {
        Tmux({"kill-server"});
        Started = false;
    }
    if (!Dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
        Dir.clear();
    }
}

// Takes tmux key names parted by blanks: "End PgDn Down" is three keys.
void TmuxSession::SendKeys(const std::string& keyNames) {
    std::vector<std::string> args = {"send-keys", "-t", "e2e"};
    std::istringstream in(keyNames);
    std::string name;
    while (in >> name) args.push_back(name);
    // The first three arguments are fixed, so more than three means there is at least one key.
    if (args.size() > 3) Tmux(args);
}

// With -l the text is typed letter by letter, even if it spells a key name such as Space; the --
// allows a text that begins with a minus.
void TmuxSession::SendText(const std::string& literal) {
    if (!literal.empty()) Tmux({"send-keys", "-t", "e2e", "-l", "--", literal});
}

// Gives exactly Height lines without trailing blanks, so expected rows are written without them
// too. A failed capture looks like an empty screen.
std::vector<std::string> TmuxSession::Screen() const {
    std::string out;
    Tmux({"capture-pane", "-p", "-t", "e2e"}, &out);
    std::vector<std::string> lines = SplitLines(out);
    for (std::string& line : lines) line = TrimRight(line);
    while (static_cast<int>(lines.size()) < Height) lines.emplace_back();
    if (static_cast<int>(lines.size()) > Height) lines.resize(static_cast<size_t>(Height));
    return lines;
}

// Every row ends in a line break, the last one included, so a search for a text between two breaks
// finds a whole row.
std::string TmuxSession::ScreenText() const {
    std::string text;
    for (const std::string& line : Screen()) text += line + "\n";
    return text;
}

// Rows count from 1. One outside the screen gives the same empty string as a blank row.
std::string TmuxSession::Row(int y) const {
    std::vector<std::string> lines = Screen();
    if (y < 1 || y > static_cast<int>(lines.size())) return std::string();
    return lines[static_cast<size_t>(y - 1)];
}

std::string TmuxSession::ScreenWithColours() const {
    std::string out;
    // -N keeps the blanks at a row's end, so their colours come too.
    Tmux({"capture-pane", "-p", "-e", "-N", "-t", "e2e"}, &out);
    return out;
}

std::vector<std::vector<TmuxCell>> TmuxSession::Cells() const {
    return ParseTmuxCapture(ScreenWithColours(), Width, Height);
}

// Each call captures the whole screen anew, so two calls may see different moments.
TmuxCell TmuxSession::CellAt(int x, int y) const {
    if (x < 1 || y < 1 || x > Width || y > Height) return TmuxCell{};
    return Cells()[static_cast<size_t>(y - 1)][static_cast<size_t>(x - 1)];
}

bool TmuxSession::RowHasColours(int y, int x1, int x2, int fg, int bg) const {
    if (y < 1 || y > Height || x1 < 1 || x2 > Width || x1 > x2) return false;
    // One capture serves the whole row, so all columns are compared at the same moment.
    std::vector<std::vector<TmuxCell>> cells = Cells();
    for (int x = x1; x <= x2; x++) {
        const TmuxCell& c = cells[static_cast<size_t>(y - 1)][static_cast<size_t>(x - 1)];
        // A blank shows no foreground; tmux does not keep one for it either.
        if ((c.Glyph != " " && c.Fg != fg) || c.Bg != bg) return false;
    }
    return true;
}

// tmux counts from 0, the positions here from 1 as in CellAt.
int TmuxSession::CursorX() const {
    std::string out;
    Tmux({"display-message", "-p", "-t", "e2e", "#{cursor_x}"}, &out);
    return std::atoi(out.c_str()) + 1;
}

int TmuxSession::CursorY() const {
    std::string out;
    Tmux({"display-message", "-p", "-t", "e2e", "#{cursor_y}"}, &out);
    return std::atoi(out.c_str()) + 1;
}

bool TmuxSession::CursorVisible() const {
    std::string out;
    Tmux({"display-message", "-p", "-t", "e2e", "#{cursor_flag}"}, &out);
    return std::atoi(out.c_str()) == 1;
}

std::string TmuxSession::Dump() const {
    std::ostringstream s;
    std::vector<std::string> lines = Screen();
    for (size_t i = 0; i < lines.size(); i++) {
        s << (i + 1 < 10 ? " " : "") << (i + 1) << "|" << lines[i] << "\n";
    }
    return s.str();
}

// Looks first and checks the time afterwards, so even a timeout of 0 gives one look, and one more
// look follows the last pause. Running out of time records a test failure with the screen but does
// not stop the test; callers do that with ASSERT_TRUE.
bool TmuxSession::WaitFor(const std::function<bool(const TmuxSession&)>& ready, const std::string& what,
                          int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (ready(*this)) return true;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
    }
    ADD_FAILURE() << "never came: " << what << "\nScreen:\n" << Dump();
    return false;
}

// Rows are joined by line breaks, so a text that wraps onto the next row is not found.
bool TmuxSession::WaitFor(const std::string& text, int timeoutMs) {
    return WaitFor([&](const TmuxSession& s) { return s.ScreenText().find(text) != std::string::npos; },
                   "\"" + text + "\"", timeoutMs);
}

// Also true at once if the text was never there, so a test should have seen it first.
bool TmuxSession::WaitUntilGone(const std::string& text, int timeoutMs) {
    return WaitFor([&](const TmuxSession& s) { return s.ScreenText().find(text) == std::string::npos; },
                   "the end of \"" + text + "\"", timeoutMs);
}

bool TmuxSession::Exited() const { return !Dir.empty() && access((Dir + "/exit").c_str(), F_OK) == 0; }

// Gives -1, with a failure recorded, when the command does not end in time.
int TmuxSession::WaitExit(int timeoutMs) {
    if (!WaitFor([](const TmuxSession& s) { return s.Exited(); }, "the end of the command", timeoutMs)) return -1;
    std::string text;
    if (!ReadFile(Dir + "/exit", text)) return -1;
    return std::atoi(text.c_str());
}

std::string TmuxSession::SttyBefore() const {
    std::string text;
    ReadFile(Dir + "/stty.before", text);
    return text;
}

// Empty until the command has ended, which TerminalRestored takes as not restored.
std::string TmuxSession::SttyAfter() const {
    std::string text;
    ReadFile(Dir + "/stty.after", text);
    return text;
}

bool TmuxSession::TerminalRestored() const {
    std::set<std::string> before = SttyFlags(SttyBefore());
    std::set<std::string> after = SttyFlags(SttyAfter());
    if (after.empty() || before != after) return false;
    // Equal flags are not enough: line editing and echo must be on, so a terminal that was already
    // raw at the start does not pass.
    return after.count("icanon") && after.count("echo");
}

std::vector<int> TmuxSession::ProgramPids() const {
    std::vector<int> pids;
    std::string out;
    if (Tmux({"display-message", "-p", "-t", "e2e", "#{pane_pid}"}, &out) != 0) return pids;
    auto children = [](int pid) {
        std::vector<int> list;
        std::string text;
        // A process that has ended meanwhile has no such file, which leaves the list empty.
        ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children", text);
        std::istringstream in(text);
        int child = 0;
        while (in >> child) list.push_back(child);
        return list;
    };
    // The program is what the shell running command.sh has started.
    std::vector<int> level = {std::atoi(out.c_str())};
    // Goes down from the pane's process one generation at a time, since the number of shells above
    // command.sh can vary. The search stops after four generations.
    for (int depth = 0; depth < 4 && !level.empty(); depth++) {
        std::vector<int> next;
        for (int pid : level) {
            std::string cmdline;
            ReadFile("/proc/" + std::to_string(pid) + "/cmdline", cmdline);
            if (cmdline.find(Dir + "/command.sh") != std::string::npos) return children(pid);
            for (int child : children(pid)) next.push_back(child);
        }
        level = next;
    }
    return pids;
}

bool TmuxSession::Signal(int sig) {
    std::vector<int> pids = ProgramPids();
    // Only the program is signalled. The shells above it live on to write the modes and the exit
    // code.
    for (int pid : pids) kill(pid, sig);
    return !pids.empty();
}

bool TmuxSession::Resize(int width, int height) {
    int rc = Tmux({"resize-window", "-t", "e2e", "-x", std::to_string(width), "-y", std::to_string(height)});
    if (rc != 0) return false;
    // Taken over only after tmux has agreed, because Screen and Cells cut and fill to these sizes.
    Width = width;
    Height = height;
    return true;
}

// The line break tmux adds is removed so that callers can compare the value directly; a failed
// query gives an empty string, which the flags below read as off.
std::string TmuxSession::Format(const std::string& format) const {
    std::string out;
    Tmux({"display-message", "-p", "-t", "e2e", format}, &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

bool TmuxSession::AlternateScreenOn() const { return Format("#{alternate_on}") == "1"; }
bool TmuxSession::KeypadOn() const { return Format("#{keypad_cursor_flag}") == "1"; }
std::string TmuxSession::PaneTty() const { return Format("#{pane_tty}"); }
std::string TmuxSession::PaneTitle() const { return Format("#{pane_title}"); }
