/*
 * Answers from a fixed version, a stored pointer and the host's environment, and passes
 * termination to the exit chain.
 */
#include "platform/process/dosprocess.h"

#include "platform/host/cp437.h"
#include "platform/host/exitchain.h"

#include <cstdlib>

namespace {
constexpr int Version = 0x0500;
// The transfer address DOS gives a program: inside its process header.
char DefaultTransferArea[128];
// Only the pointer is kept, so a buffer set here must outlive its use.
DosTransferAddress Transfer = DefaultTransferArea;

std::string HostValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}
}  // namespace

int DosVersion() { return Version; }

DosTransferAddress DosGetTransferAddress() { return Transfer; }
void DosSetTransferAddress(DosTransferAddress address) { Transfer = address; }

std::string DosEnvironmentValue(const std::string& name) {
    std::string value = HostValue(name.c_str());
    if (name == "COMSPEC") {
        // A variable that is set but empty counts as missing here.
        if (value.empty()) value = HostValue("SHELL");
        if (value.empty()) value = "/bin/sh";
    }
    return Utf8ToCp437(value, '?');
}

void DosTerminate(int code) { TerminateProgram(code); }
