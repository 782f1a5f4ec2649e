// One host directory read through its descriptor: every entry's name from
// its getdents records, and one statx per entry relative to the directory
// with the fields asked for. Nothing is followed: a symlink is an entry of
// its own size, and a subdirectory on another mount (a mount point, an
// automount trigger) is told by the name's mount id, without crossing into
// it or starting an automount.
//
// Safe to use from several threads at once, each with its own reader.
#pragma once

#include "platform/host/dirrecords.h"
#include "platform/host/hostmount.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// Device and inode of an open descriptor; false when fstat fails.
bool IdentityOfFd(int fd, dev_t& device, uint64_t& ino);

// Opens `relative` (host names separated by "/") below the directory open
// on dirFd: never above it, through no symlink (not even the last name)
// and across no mount (what it opens must be on `mount`). Gives the
// descriptor, or -errno: -EXDEV when a mount is in the way, -ENOSYS for
// more than one name when the kernel cannot confine the walk (the caller
// then goes one name at a time).
int OpenBelow(int dirFd, const char* relative, int flags, const HostMount& mount);

struct HostEntry {
    uint32_t NameAt = 0;  // in the reader's records
    uint16_t NameLength = 0;
    bool IsDir = false;
    bool MountPoint = false;  // a directory on another mount
    mode_t Mode = 0;          // type, and the permission bits when asked
    uint32_t Links = 1;       // asked for only where allocated space is counted
    uint64_t Size = 0;        // 0 for directories; allocated space where that is counted
    int64_t ModTime = 0;      // when asked
    uint64_t Ino = 0;
    dev_t Device = 0;
    uint64_t Stamp = 0;  // with times, and for directories: see StampOfEntry
};

// What tells an inode from a later one that got its number: its birth
// time where the file system keeps one, else a file's change time. 0 (not
// known) for a directory without a birth time. A directory's entry has it
// whatever the reader was asked for.
uint64_t StampOfStatx(const struct statx& sx);
// The stamp of what is open on fd, whose statx is sx: StampOfStatx, and
// for a directory without a birth time its file system's generation
// number (FS_IOC_GETVERSION), which a directory made again under an old
// inode number does not get back. 0 where neither is known.
uint64_t StampOfOpen(int fd, const struct statx& sx);
// The same for the entry `name` of the directory open on dirFd (sx its
// statx by that name): a directory without a birth time on `mount` is
// opened for its generation, and is the entry only where its device and
// inode are sx's. Nothing is opened where the birth time is known, nor
// across a mount or into an automount trigger.
uint64_t StampOfEntry(int dirFd, const char* name, const struct statx& sx, const HostMount& mount);

class HostDirReader {
public:
    enum Need { SizesOnly, WithTimes };
    // Reads the entries of the directory open on fd for reading, in host
    // order ("." and ".." left out, and entries gone before their statx).
    // False when the directory cannot be read. A getdents call that fails
    // after some records leaves those read, and its errno in ReadError.
    bool Read(int fd, const HostMount& mount, Need need);
    int ReadError = 0;  // 0: read to its end
    std::string_view NameOf(const HostEntry& e) const { return Records.NameAt(e.NameAt, e.NameLength); }

    std::vector<HostEntry> Entries;
    // Threads that make the statx calls of a directory (this one among
    // them): 1 for a reader that is itself one of many (the read-ahead's),
    // more for one that lists a directory while the rest of the program
    // waits for it.
    size_t Threads = 1;

    // The statx of one entry of the directory open on fd, by the name and
    // type of its record: false when it went away meanwhile.
    static bool StatEntry(int fd, const char* name, uint8_t type, const HostMount& mount, Need need, HostEntry& e);
    // Gives back the buffers grown for a large directory.
    void Trim();

private:
    bool StatInThreads(int fd, const HostMount& mount, Need need);
    // Every record of the directory stays here while its entries are read.
    DirRecords Records;
};
