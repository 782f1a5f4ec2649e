// A file with no name, for data the program moves out of its memory for a
// while: nothing of it is left behind however the program ends, and a
// program run meanwhile does not inherit it. Its whole spans are read and
// written at positions.
#pragma once

#include <cstddef>
#include <sys/types.h>

// Made in the temporary directory ($TMPDIR, else /tmp) when that takes an
// unnamed file, so that its pages can leave memory; else in memory outside
// the program's own, under `memoryName` (what the host shows of it). Only
// its owner may read it. The descriptor, or -1.
int MakeScratchFile(const char* memoryName);

// All n bytes at `at`, going on after a signal or a short transfer; false
// when the file ends or refuses.
bool WriteWholeAt(int fd, const void* data, size_t n, off_t at);
bool ReadWholeAt(int fd, void* data, size_t n, off_t at);
