// The printer ports on the host. LPT1 and LPT2 go where DORVA_LPT1 and
// DORVA_LPT2 say: a device or file path, or "|command" to pipe into a
// command. Defaults: LPT1 is "|lp" when lp is on the PATH, else /dev/lp0;
// LPT2 is /dev/lp1. A command reads UTF-8 text; a device or file gets the
// bytes as written. The program reaches them by name through DosCreate.
// Results are the DOS error numbers the file services pass on.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

constexpr int PrinterOk = 0;
constexpr int PrinterNotReady = 21;
constexpr int PrinterWriteFault = 29;

// An open printer: the descriptor written to, and the command behind it
// when it is a pipe.
struct PrinterStream {
    int Fd = -1;
    pid_t Child = -1;  // -1 for a device or file
};

// How long a printer may take no data, or a command may run on after its
// input has ended, before the write or the close counts as failed (a
// printer that is not ready). Milliseconds.
extern int PrinterTimeoutMs;

// What DORVA_LPTn says, or the port's default.
std::string PrinterTarget(int port);
// Whether a program can be run: a path with a slash as it stands, else
// found on PATH (as the shell would find it).
bool ProgramOnPath(const std::string& program);

// 0, or 21 (not ready) when the device, file or command cannot be reached.
int OpenPrinter(int port, PrinterStream& stream);
// 0, or 29 (write fault) / 21 (not ready) when not everything went out.
int WritePrinter(const PrinterStream& stream, const void* data, size_t count);
// Closes it; for a pipe, waits for the command: 29 when it failed.
int ClosePrinter(PrinterStream& stream);

// Writes everything to a host descriptor: 0, or 29 on a failed write (a
// closed pipe is a failed write, not the end of the program), or 21 when a
// descriptor that is not blocking takes nothing for PrinterTimeoutMs.
int WriteAll(int fd, const char* data, size_t count);
