// DORVA: the directory tree of a drive as a report, one line per directory.
#include "app/startup.h"
#include "platform/console/console.h"
#include "platform/console/terminal.h"
#include "platform/host/exitchain.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    ConSetBackEnd(TerminalBackEnd());
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; i++) arguments.push_back(argv[i]);
    TerminateProgram(RunDorva(arguments));
}
