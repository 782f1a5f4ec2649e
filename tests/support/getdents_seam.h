// A directory whose reading fails midway, for the tests of what the
// readers make of it: while armed, every getdents call on that directory
// (by any descriptor, on any thread) fails with the errno given unless it
// reads from the directory's start. So its first records come, the rest
// never do, as on a disk whose directory block after the first is bad.
//
// The program calls getdents64 by the C library's name; this seam's
// definition takes its place in the tests that arm it (linked in only
// with them), and passes every other call on to the kernel.
#pragma once

#include <string>

// Arms the failure for the directory at path (by its device and inode).
void FailGetdentsPastStart(const std::string& path, int error);
// Disarms it.
void StopFailingGetdents();
// The calls failed since it was armed.
int GetdentsFailuresMet();

// From now on a getdents call on any thread but the process's first
// faults (writes where nothing is mapped): the read-ahead's workers read
// directories, so one of them faults in the middle of a walk.
void FaultGetdentsOffMainThread();
