// Function 5Bh on the host: a file made new, never an existing one opened
// (the host's exclusive create), readable and writable by its owner alone
// and not inherited by a program run meanwhile. The directory it was made
// in is held with it, so that its name can be removed through that
// directory wherever the directory has been moved since, and only while
// the name still names the file that was made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

constexpr int DosFileExists = 80;

struct DosNewFile {
    int Fd = -1;       // read and write
    int DirFd = -1;    // the directory it was made in (O_PATH)
    std::string Host;  // its host name there
    dev_t Device = 0;
    uint64_t Ino = 0;
};

// Asked about a file already under the name (in any case): its first bytes
// (up to DosNewFileHeadBytes). True lets that name go first; the file
// itself is never opened for writing, emptied or changed in its mode. Only
// a plain file of the program's own user is asked about.
constexpr size_t DosNewFileHeadBytes = 64;
using DosReplaceable = bool (*)(const uint8_t* head, size_t length);

// 0 made; 80 a file of that name is there and stays (not replaceable, or
// `mayReplace` null); 3 no such directory or not an 8.3 name; 5 denied
// (the directory, or the name could not be removed); 15, 21 as the drive.
int DosCreateNewFile(const std::string& path, DosReplaceable mayReplace, DosNewFile& file);
// Closes the file and removes its name from the held directory when that
// name still names the file made. 0 removed, 2 the name names something
// else or nothing now (what is there stays).
int DosCloseAndEraseNewFile(DosNewFile& file);
