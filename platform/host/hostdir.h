// One host directory read through its descriptor: every entry's name from
// one getdents loop into a growing buffer, and one statx per entry relative
// to the directory with the fields asked for. Nothing is followed: a
// symlink is an entry of its own size, and a subdirectory on another mount
// (a mount point, an automount trigger) is told by the name's mount id,
// without crossing into it or starting an automount.
//
// Safe to use from several threads at once, each with its own reader.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// The mount a drive's directories must be on: its mount id where the
// kernel tells it, else its device.
struct HostMount {
    bool HasId = false;
    uint64_t Id = 0;
    dev_t Device = 0;
    // What its file system's directory reading is known to do (both false
    // where it is not known): each getdents call fills the buffer as far
    // as the directory goes, so a call that leaves room for another record
    // read the last; and an indexed directory's positions are hashes it
    // gives in ascending order and can be read from at any of them.
    bool WholeReads = false;
    bool HashPositions = false;
};
HostMount MountOfFd(int fd);
// Fills in what the file system under fd is known to do.
void LearnFileSystem(int fd, HostMount& mount);
// The largest getdents record (a name of 255 bytes).
constexpr size_t MostRecordBytes = 280;

// Device and inode of an open descriptor; false when fstat fails.
bool IdentityOfFd(int fd, dev_t& device, uint64_t& ino);

// Opens `relative` (host names separated by "/") below the directory open
// on dirFd: never above it, through no symlink (not even the last name)
// and across no mount (what it opens must be on `mount`). Gives the
// descriptor, or -errno: -EXDEV when a mount is in the way, -ENOSYS for
// more than one name when the kernel cannot confine the walk (the caller
// then goes one name at a time).
int OpenBelow(int dirFd, const char* relative, int flags, const HostMount& mount);
// Whether two mounts are the same.
bool SameMount(const HostMount& a, const HostMount& b);

struct HostEntry {
    uint32_t NameAt = 0;  // in the reader's buffer
    uint16_t NameLength = 0;
    bool IsDir = false;
    bool MountPoint = false;  // a directory on another mount
    mode_t Mode = 0;          // type, and the permission bits when asked
    uint64_t Size = 0;        // 0 for directories
    int64_t ModTime = 0;      // when asked
    uint64_t Ino = 0;
    dev_t Device = 0;
    uint64_t Stamp = 0;  // with times: see StampOfStatx
};

// What tells an inode from a later one that got its number: its birth
// time where the file system keeps one, else its change time; never 0.
uint64_t StampOfStatx(const struct statx& sx);

class HostDirReader {
public:
    enum Need { SizesOnly, WithTimes };
    // Reads the entries of the directory open on fd for reading, in host
    // order ("." and ".." left out, and entries gone before their statx).
    // False when the directory cannot be read.
    bool Read(int fd, const HostMount& mount, Need need);
    std::string_view NameOf(const HostEntry& e) const { return NameAt(e.NameAt, e.NameLength); }
    std::string_view NameAt(size_t at, size_t length) const { return {Buffer.get() + at, length}; }

    std::vector<HostEntry> Entries;

    // The same a getdents call at a time, for readers that keep less.
    // Begin forgets the records read before (of another directory); Rewind
    // also goes back to the directory's beginning.
    void Begin() {
        Used = 0;
        AtEnd = false;
    }
    void Rewind(int fd);
    // Reads the next records, after those in the buffer (`keep`) or in
    // their place; `from` is where they start. False at the end, or when
    // the rest cannot be read (then `failed` is set when nothing was read).
    bool ReadMore(int fd, const HostMount& mount, bool keep, size_t& from, bool& failed);
    // Adds records read elsewhere after those in the buffer; gives where
    // they start. Reserve makes room for `bytes` more at once.
    size_t Append(const char* records, size_t bytes);
    void Reserve(size_t bytes) {
        if (Capacity - Used < bytes) Grow(Used + bytes);
    }
    // Calls each(nameAt, name, type) for the records from `from` on, but
    // "." and "..".
    template <typename F>
    void EachRecord(size_t from, F each) const;
    // The statx of one entry of the directory open on fd: false when it
    // went away meanwhile.
    static bool StatEntry(int fd, const char* name, uint8_t type, const HostMount& mount, Need need, HostEntry& e);
    // Gives back a buffer grown for a large directory.
    void Trim();
    // Whether the last ReadMore read the directory's last record.
    bool ReadToEnd() const { return AtEnd; }
    // Bytes of records the last ReadMore added.
    size_t LastRead() const { return Used - LastFrom; }
    // The records read so far, [0, RecordsUsed()).
    const char* Records() const { return Buffer.get(); }
    size_t RecordsUsed() const { return Used; }

private:
    // Left uninitialised: the kernel writes what is read, and a small
    // directory touches only the first of its pages.
    std::unique_ptr<char[]> Buffer;
    size_t Capacity = 0;
    void Grow(size_t capacity);
    size_t Used = 0;
    size_t LastFrom = 0;
    bool AtEnd = false;  // the last call read the directory's last record
};

// The fields of one getdents record (linux_dirent64): d_ino at offset 0,
// d_off (where the next record is) at 8, d_reclen at 16, d_type at 18,
// d_name from 19.
inline uint64_t DirRecordIno(const char* record) {
    uint64_t ino;
    std::memcpy(&ino, record, sizeof ino);
    return ino;
}
inline uint64_t DirRecordNext(const char* record) {
    uint64_t next;
    std::memcpy(&next, record + 8, sizeof next);
    return next;
}
inline uint16_t DirRecordLength(const char* record) {
    uint16_t length;
    std::memcpy(&length, record + 16, sizeof length);
    return length;
}
inline uint8_t DirRecordType(const char* record) { return uint8_t(record[18]); }
constexpr size_t DirRecordNameAt = 19;
inline bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Calls each(nameAt, name, type) for the getdents records in
// records[from, used), but "." and "..".
template <typename F>
void EachDirRecord(const char* records, size_t from, size_t used, F each) {
    for (size_t at = from; at < used;) {
        const char* record = records + at;
        uint8_t type = DirRecordType(record);
        size_t nameAt = at + DirRecordNameAt;
        at += DirRecordLength(record);
        const char* name = records + nameAt;
        if (IsDotOrDotDot(name)) continue;
        each(nameAt, name, type);
    }
}

template <typename F>
void HostDirReader::EachRecord(size_t from, F each) const {
    EachDirRecord(Buffer.get(), from, Used, each);
}
