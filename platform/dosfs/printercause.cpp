/*
 * Turns a DOS printer name into its port's target and checks it for two causes, a command's
 * program that is not found and a /dev/ path that stat fails on; the two lines are written only
 * when the result is true.
 */
#include "platform/dosfs/printercause.h"

#include "platform/host/cp437.h"
#include "platform/host/textescape.h"
#include "platform/dosfs/dosdevices.h"
#include "platform/host/printerport.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The program a "|command" runs first; empty when the shell decides (an
// assignment, a quoted or a compound word).
std::string FirstProgram(const std::string& command) {
    size_t start = command.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    // Shell separators end the word too: " lpr;true" gives "lpr", while "(lpr)" gives an empty
    // word.
    size_t end = command.find_first_of(" \t;|&<>()", start);
    std::string word = command.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Such a word needs the shell to resolve it: "LANG=C lpr" stops here at "LANG=C", and the
    // caller then reports nothing.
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
    // An empty target is fine here: index 0 of an empty string reads as a null character.
    if (target[0] == '|') {
        std::string program = FirstProgram(target.substr(1));
        if (program.empty() || ProgramOnPath(program)) return false;
        first = "Printer Command \"" + ForScreen(program) + "\" Not Found!";
        second = "Install It, Or Set " + setting;
        return true;
    }
    struct stat st;
    // Searching back from position 0 matches a prefix only, so a plain file path falls through to
    // false.
    if (target.rfind("/dev/", 0) == 0 && ::stat(target.c_str(), &st) != 0) {
        first = "Printer Port LPT" + std::to_string(port) + " Is Not Connected!";
        second = "No Device " + ForScreen(target) + " - See " + setting;
        return true;
    }
    return false;
}
