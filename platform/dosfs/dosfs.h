// DOS file services over the host: drive letters map to host directories
// (see drivemap.h), names are 8.3, paths are "X:\DIR\SUB" with backslashes.
// Every function takes a full DOS path; a path without a drive uses the
// current drive, one without a leading backslash the current directory.
// Result codes are DOS error codes: 0 done, 2 file not found, 3 path not
// found, 5 access denied, 6 invalid handle, 15 invalid drive, 16 current
// directory, 18 no more files, 21 drive not ready, 29 write fault.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr uint8_t AttrReadOnly = 0x01;
constexpr uint8_t AttrHidden = 0x02;
constexpr uint8_t AttrSystem = 0x04;
constexpr uint8_t AttrVolume = 0x08;
constexpr uint8_t AttrDirectory = 0x10;
constexpr uint8_t AttrArchive = 0x20;
constexpr uint8_t AttrAll = 0x3F;

constexpr int DosOk = 0;
constexpr int DosFileNotFound = 2;
constexpr int DosPathNotFound = 3;
constexpr int DosAccessDenied = 5;
constexpr int DosInvalidHandle = 6;
constexpr int DosInvalidDrive = 15;
constexpr int DosCurrentDirectory = 16;
constexpr int DosNoMoreFiles = 18;
constexpr int DosWriteFault = 29;
constexpr int DosNotReady = 21;

// One entry of a directory search.
struct DosSearchEntry {
    std::string Name;   // 8.3, upper case ("." and ".." as they are)
    uint8_t Attr = 0;
    uint32_t Time = 0;  // PackedDateTime
    int64_t Size = 0;   // 0 for directories
};

// The state of one find-first/find-next search. The entries are taken from
// the host when the search starts.
struct DosSearch {
    std::vector<DosSearchEntry> Entries;
    size_t Next = 0;
    DosSearchEntry Found;  // the entry the last successful call gave
};

// Pattern: a path whose last part is a wildcard name ("C:\DOS\*.*").
// Gives 0 and fills s.Found, or a non-zero code when nothing is found or
// the search cannot start (no such path, no such drive).
int DosFindFirst(const std::string& pattern, uint8_t attrMask, DosSearch& s);
int DosFindNext(DosSearch& s);

int DosSetAttributes(const std::string& path, uint8_t attr);
int DosGetAttributes(const std::string& path, uint8_t& attr);
int DosErase(const std::string& path);           // refuses read-only (5)
int DosRemoveDirectory(const std::string& path); // refuses non-empty (5)
int DosChangeDirectory(const std::string& path); // sets drive and directory
int DosCurrentDrive();                           // 1 = A
std::string DosCurrentDirectoryOf(int drive);    // "\" or "\DIR\SUB"

// Open files. A handle is an index into the service's file table; -1 never
// names a file. Reading and writing are byte streams.
constexpr int DosReadOnly = 0, DosWriteOnly = 1, DosReadWrite = 2;
int DosOpen(const std::string& path, int mode, int& handle);
// Creates or empties a file, or opens a printer device "LPT1"/"LPT2".
int DosCreate(const std::string& path, int& handle);
// Reads up to `count` bytes; `got` tells how many (0 at the end).
int DosRead(int handle, void* buffer, size_t count, size_t& got);
int DosWrite(int handle, const void* buffer, size_t count);
int DosClose(int handle);

// Adds sizes and totals without overflow: they saturate at the largest
// value, so that a sum never wraps and every order of adding agrees.
inline uint64_t AddSizes(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Bytes; -1 for a drive that does not exist. 64-bit on the host.
int64_t DosFreeSpace(int drive);
int64_t DosTotalSpace(int drive);

struct DosDateTime {
    int Year, Month, Day, Hour, Minute, Second;
};
DosDateTime DosGetDateTime();
uint32_t PackDateTime(const DosDateTime& t);  // seconds halved

// The host path a DOS path names, for the few places that must hand it to
// the host (the shell's working directory). Empty when it does not resolve.
std::string DosHostPath(const std::string& path);

// Heap bytes held by the 8.3 name state of every directory read so far,
// with how many directories and names that is (for measurements).
size_t DosNameStateBytes(size_t& directories, size_t& names);

// The host descriptor behind an open file handle, for the handle calls the
// file services leave to the process services (seek, duplicate); -1 when
// the handle is not an open file.
int DosHostDescriptor(int handle);
// Reading a drive's whole tree for the report, one directory at a time, in
// the order of the report's walk: depth first, each directory's
// subdirectories by DOS name. Each directory is opened through its
// parent's descriptor (or from the drive's held root), never through a
// symlink or into another mount. Worker threads may read ahead of the walk
// (DORVA_READAHEAD=0 turns that off); the walk sees the same directories
// either way.
// The handle that names no directory (of the walk, or of the services).
constexpr uint32_t NoDir = 0xFFFFFFFFu;
struct DosTreeDir {
    uint64_t Bytes = 0;  // every entry's size, summed without overflow (it saturates)
    uint64_t Files = 0;  // entries that are not directories
    std::vector<std::string> Names;  // the subdirectories' DOS names, by character code
    std::vector<uint32_t> Dirs;      // their handles, in the same order
};
// Starts a walk over a drive: 0 and the handle of its root, or 15 or 21.
// A lean walk keeps less read ahead (for the disk-buffer scan).
int DosTreeBegin(int drive, uint32_t& root, bool lean = false);
// Reads a directory of the walk; one that cannot be read, or a mount
// point, reads as empty.
void DosTreeRead(uint32_t dir, DosTreeDir& out);
void DosTreeEnd();
