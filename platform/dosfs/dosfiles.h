// DOS file services over the host: drive letters map to host directories
// (see drivemap.h), names are 8.3, paths are "X:\DIR\SUB" with backslashes.
// Every function takes a full DOS path; a path without a drive uses the
// current drive, one without a leading backslash the current directory.
// Result codes are those of dostypes.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

int DosGetAttributes(const std::string& path, uint8_t& attr);
int DosErase(const std::string& path);           // refuses read-only (5)
// Erases a file whatever its read-only mark. On the host the mark is the
// file's own (its owner's write bit), shared by every name the file has:
// only this name goes, the file's mode, owner and contents stay as they are.
int DosEraseEvenReadOnly(const std::string& path);
// Why the last erase or create that failed was refused: the host's reason
// ("Permission denied"), or the services' own when the entry is not the
// one that was listed. CP437 text of at most 40 characters.
std::string DosLastFailure();
int DosChangeDirectory(const std::string& path); // sets drive and directory
int DosCurrentDrive();                           // 1 = A
std::string DosCurrentDirectoryOf(int drive);    // "\" or "\DIR\SUB"

// Open files. A handle is an index into the service's file table; -1 never
// names a file. Reading and writing are byte streams.
constexpr int DosReadOnly = 0, DosWriteOnly = 1, DosReadWrite = 2;
int DosOpen(const std::string& path, int mode, int& handle);
// Creates a file, or opens a DOS device: "LPT1"/"LPT2"/"PRN" (printers),
// "NUL" (takes everything, reads as empty); the other device names (CON,
// AUX, COM1 to COM4, LPT3) cannot be reached and are refused. An existing
// file is never emptied in place (another name of it may lie outside the
// drive): a new file takes its name, with its permission bits.
int DosCreate(const std::string& path, int& handle);
// Reads up to `count` bytes; `got` tells how many (0 at the end).
int DosRead(int handle, void* buffer, size_t count, size_t& got);
int DosWrite(int handle, const void* buffer, size_t count);
int DosClose(int handle);

// Bytes; -1 for a drive that does not exist. 64-bit on the host.
int64_t DosFreeSpace(int drive);
int64_t DosTotalSpace(int drive);

// The host path a DOS path names, for the few places that must hand it to
// the host (the shell's working directory). Empty when it does not resolve.
std::string DosHostPath(const std::string& path);
// The host path to show beside the screen for a DOS path: DosHostPath's,
// or on a saved scan's drive the path the scan names it by (which is
// nothing on this host). Empty when it does not resolve.
std::string DosShownPath(const std::string& path);
