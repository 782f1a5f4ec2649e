#include "platform/dosfs/printercause.h"

#include "platform/console/cp437.h"
#include "platform/console/textescape.h"
#include "platform/dosfs/printer.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Runnable(const std::string& program) {
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t i = 0;
    while (i <= dirs.size()) {
        size_t end = dirs.find(':', i);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(i, end - i);
        if (dir.empty()) dir.assign(1, '.');
        if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        i = end + 1;
    }
    return false;
}

// The program a "|command" runs first; empty when the shell decides (an
// assignment, a quoted or a compound word).
std::string FirstProgram(const std::string& command) {
    size_t start = command.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    size_t end = command.find_first_of(" \t;|&<>()", start);
    std::string word = command.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (word.find_first_of("=\"'`$\\") != std::string::npos) return {};
    return word;
}

std::string ForScreen(const std::string& host) { return Utf8ToCp437(EscapeControlBytes(host), '?'); }

}  // namespace

bool PrinterCause(const std::string& dosName, std::string& first, std::string& second) {
    int port = PrinterPort(dosName);
    if (port == 0) return false;
    const std::string setting = port == 1 ? "DORVA_LPT1" : "DORVA_LPT2";
    const std::string target = PrinterTarget(port);
    if (target[0] == '|') {
        std::string program = FirstProgram(target.substr(1));
        if (program.empty() || Runnable(program)) return false;
        first = "Printer Command \"" + ForScreen(program) + "\" Not Found!";
        second = "Install It, Or Set " + setting;
        return true;
    }
    struct stat st;
    if (target.rfind("/dev/", 0) == 0 && ::stat(target.c_str(), &st) != 0) {
        first = "Printer Port LPT" + std::to_string(port) + " Is Not Connected!";
        second = "No Device " + ForScreen(target) + " - See " + setting;
        return true;
    }
    return false;
}
