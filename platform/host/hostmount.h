// The mount a drive's directories must stay on, and what its file system's
// directory reading is known to do. Not for use above platform/.
#pragma once

#include <cstdint>
#include <sys/types.h>

// The mount a drive's directories must be on: its mount id where the
// kernel tells it, else its device.
struct HostMount {
    bool HasId = false;
    uint64_t Id = 0;
    dev_t Device = 0;
    // What its file system's directory reading is known to do (both false
    // where it is not known): each getdents call fills the buffer as far
    // as the directory goes unless a signal cuts it short, so a call that
    // leaves room for another record and whose last record points at the
    // end read the last; and an indexed directory's positions are hashes it
    // gives in ascending order and can be read from at any of them.
    bool WholeReads = false;
    bool HashPositions = false;
};
HostMount MountOfFd(int fd);
// Fills in what the file system under fd is known to do.
void LearnFileSystem(int fd, HostMount& mount);
// Whether two mounts are the same.
bool SameMount(const HostMount& a, const HostMount& b);
