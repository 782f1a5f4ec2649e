// Pieces the end-to-end tests share: running the program without a
// terminal, and fixture trees on the host.
#pragma once

#include <map>
#include <string>
#include <vector>

// The program as built for these tests.
inline const char* DorvaBinary() { return DORVA_BINARY; }

struct PlainRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Runs the program with arguments and environment, standard input from
// /dev/null and both outputs into pipes (no terminal anywhere).
PlainRun RunWithoutTerminal(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env);

// A fixture directory, removed when the object goes.
class FixtureDir {
public:
    FixtureDir();
    ~FixtureDir();
    FixtureDir(const FixtureDir&) = delete;
    FixtureDir& operator=(const FixtureDir&) = delete;
    const std::string& Path() const { return Root; }
    std::string Dir(const std::string& rel);
    void File(const std::string& rel, size_t bytes);
    // A file holding `content`; its parents are made. Gives its path.
    std::string Text(const std::string& rel, const std::string& content);

private:
    std::string Root;
};

// "dorva ARGS" as a shell command line for a tmux session.
std::string DorvaCommand(const std::string& arguments);
// The same run as the unprivileged user nobody (for a test running as
// root): the binary is copied where that user can reach it when the build
// tree is closed to others (a clone in a private temporary directory).
std::string DorvaCommandAsNobody(const std::string& arguments);

// The whole content of a host file ("" when it cannot be read).
std::string HostFileText(const std::string& path);
