/*
 * Starts the program with its output captured in pipes, builds and removes fixture trees on the
 * host, and composes the shell command lines for terminal sessions. The plain run feeds its
 * argument and environment strings to posix_spawn, then drains both pipes before it collects the
 * exit status. Fixture paths all hang off one temporary root, made by the constructor and deleted
 * by the destructor. The command line for nobody rests on a binary location that is worked out
 * once per process and then reused.
 */
#include "e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

PlainRun RunWithoutTerminal(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env) {
    PlainRun run;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; e++) {
        std::string entry = *e;
        // Inherited entries that env overrides are dropped, so the child sees one value per name.
        // The name ends at the first '=': "DORVA_DRIVES=C=/x" is looked up as "DORVA_DRIVES".
        if (!env.count(entry.substr(0, entry.find('=')))) envStrings.push_back(entry);
    }
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    // These pointers reach into envStrings, which must not change again before the spawn; the null
    // pointer ends the array.
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = {DorvaBinary()};
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid;
    int rc = posix_spawn(&pid, DorvaBinary(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must go, or the reads below would never see end of file.
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        return run;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.Out, &run.Err};
    int open = 2;
    while (open > 0) {
        // The 30 seconds limit one silent stretch, not the whole run: each arrival of output
        // starts the wait afresh.
        if (poll(fds, 2, 30000) <= 0) break;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other pipe is still served, and the
                // cleanup loop won't close this one twice.
                fds[i].fd = -1;
                open--;
            } else {
                sinks[i]->append(buf, static_cast<size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal is reported as a shell does: signal 9 gives 137.
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

FixtureDir::FixtureDir() {
    std::string tmpl = (fs::temp_directory_path() / "dorva-e2e-XXXXXX").string();
    // mkdtemp fills in the X's in place; on failure Root stays empty, which the destructor checks
    // before deleting.
    if (mkdtemp(tmpl.data())) Root = tmpl;
}

FixtureDir::~FixtureDir() {
    std::error_code ec;
    if (!Root.empty()) fs::remove_all(Root, ec);
}

std::string FixtureDir::Dir(const std::string& rel) {
    fs::create_directories(fs::path(Root) / rel);
    return (fs::path(Root) / rel).string();
}

void FixtureDir::File(const std::string& rel, size_t bytes) { Text(rel, std::string(bytes, 'x')); }

std::string FixtureDir::Text(const std::string& rel, const std::string& content) {
    fs::path p = fs::path(Root) / rel;
    std::error_code error;
    fs::create_directories(p.parent_path(), error);
    std::ofstream out(p, std::ios::binary);
    out << content;
    // Closing flushes the buffer, so a late write error shows in the stream state tested next.
    out.close();
    // A fixture not made whole would fail a test for the wrong reason.
    if (error || !out) ADD_FAILURE() << "could not make " << p << ": " << (error ? error.message() : "write failed");
    return p.string();
}

std::string DorvaCommand(const std::string& arguments) { return std::string("'") + DorvaBinary() + "' " + arguments; }

namespace {

// Where nobody can run the program from: the build itself when every
// directory on its way lets others through, else a copy made once.
std::string BinaryForNobody() {
    static std::string path;
    if (!path.empty()) return path;
    bool reachable = true;
    // Checks each directory above the binary except the root itself: /a/b/dorva tests /a/b, then
    // /a.
    for (fs::path p = fs::path(DorvaBinary()).parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
        struct stat st;
        if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) reachable = false;
    }
    if (reachable) return path = DorvaBinary();
    std::string dir = (fs::temp_directory_path() / "dorva-e2e-bin-XXXXXX").string();
    if (!mkdtemp(dir.data())) return path = DorvaBinary();
    ::chmod(dir.c_str(), 0755);
    std::string copy = dir + "/dorva";
    std::error_code ec;
    fs::copy_file(DorvaBinary(), copy, ec);
    ::chmod(copy.c_str(), 0755);
    // Static because a captureless handler can't reach locals, and constructed before the atexit
    // call so that it outlives the handler.
    static std::string removeAtExit;
    removeAtExit = dir;
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(removeAtExit, ignored);
    });
    return path = copy;
}

}  // namespace

std::string DorvaCommandAsNobody(const std::string& arguments) {
    // Only the binary's path is quoted; the shell still splits the arguments into words.
    return "runuser -u nobody -- '" + BinaryForNobody() + "' " + arguments;
}

std::string HostFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
