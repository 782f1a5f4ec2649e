// DOS handle numbers as a program sees them (functions 3Eh to 45h and 5Bh):
// 0 to 4 are the standard devices, where standard output and standard
// error (1 and 2) write on the console; the files made through these calls
// follow from 5 on. The swap core writes its progress texts to handle 2
// and keeps the memory image in a file made here.
#pragma once

#include "platform/dosfs/dosnewfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint16_t StdOutHandle = 1;
constexpr uint16_t StdErrHandle = 2;

// 5Bh: makes a new file, mode 0600, never opening one that is there: a
// file already under the name stays (80) unless `mayReplace` knows it by
// its first bytes (see dosnewfile.h). The directory it was made in is held.
// Handles are never inherited by a program run through EXEC.
int DosHandleCreateNew(const std::string& path, DosReplaceable mayReplace, uint16_t& handle);
int DosHandleClose(uint16_t handle);                                       // 3Eh
int DosHandleRead(uint16_t handle, void* buffer, size_t count, size_t& got);  // 3Fh
int DosHandleWrite(uint16_t handle, const void* buffer, size_t count, size_t& written);  // 40h
// 42h: from the start (0), the current position (1) or the end (2).
int DosHandleSeek(uint16_t handle, int64_t offset, int from, int64_t& position);
int DosHandleDuplicate(uint16_t handle, uint16_t& duplicate);  // 45h

// A file that only this program may use: readable and writable by its
// owner alone, and held under an exclusive lock, so that another program
// honouring locks cannot open it as well. 5 when another holds it.
int DosHandleMakePrivate(uint16_t handle);
// What a handle of DosHandleCreateNew made (its directory, host name and
// identity); null for any other handle.
const DosNewFile* DosHandleNewFile(uint16_t handle);
// Closes a handle of DosHandleCreateNew and removes the file's name from
// the directory it was made in, wherever that directory is now, only if
// the name still names that file: a command that renamed or replaced it
// never loses its own. 0 erased, 2 the name names something else or nothing.
int DosHandleCloseAndErase(uint16_t handle);
