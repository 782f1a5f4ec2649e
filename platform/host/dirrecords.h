// A host directory's getdents records: the fields of one record, a walk
// over a run of them, one getdents call, and the buffer that holds a
// directory's records as they are read. Not for use above platform/.
#pragma once

#include "platform/host/hostmount.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

// The largest getdents record (a name of 255 bytes).
constexpr size_t MostRecordBytes = 280;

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
// records[from, to), but "." and "..".
template <typename F>
void EachDirRecord(const char* records, size_t from, size_t to, F each) {
    for (size_t at = from; at < to;) {
        const char* record = records + at;
        uint8_t type = DirRecordType(record);
        size_t nameAt = at + DirRecordNameAt;
        at += DirRecordLength(record);
        const char* name = records + nameAt;
        if (IsDotOrDotDot(name)) continue;
        each(nameAt, name, type);
    }
}

// What one getdents call read: the records [From, To) of the buffer it
// read into, none at the directory's end or when the call failed.
struct DirCall {
    size_t From = 0;
    size_t To = 0;
    int Error = 0;      // the call failed with this errno: the rest cannot be read
    bool Last = false;  // nothing comes after these (told where the file system reads whole and marks its end)
    size_t Bytes() const { return To - From; }
};
// One getdents call for the directory open on fd, into buffer[0, room).
DirCall ReadDirCall(int fd, const HostMount& mount, char* buffer, size_t room);
// Where the last of the records in records[0, bytes) says the next one is.
uint64_t LastRecordNext(const char* records, size_t bytes);
// Whether a record's next position is where the file system puts a
// directory's end: ext4's indexed reading the largest position of 64 bits
// (its hashes never give an entry that one), the tmpfs of recent kernels
// the largest of 32. Where no such mark comes, the reading goes on until a
// call gives nothing.
inline bool IsDirectoryEnd(uint64_t next, const HostMount& mount) {
    return next == uint64_t(INT64_MAX) || (!mount.HashPositions && next == uint64_t(INT32_MAX));
}

// The records of one directory, read a getdents call at a time into one
// buffer that grows while they are kept. Its names are read where getdents
// put them: they need no copies.
class DirRecords {
public:
    // A new directory: nothing held, nothing read yet.
    void Begin() {
        Used = 0;
        AtEnd = false;
    }
    // The directory open on fd again from its first record; false (errno
    // set, what is held kept) when it cannot be set back there.
    bool Rewind(int fd);
    // Lets the next call's records go where those held are: reading goes on
    // where it stands.
    void Forget() { Used = 0; }
    // The next getdents call's records, after those held; an empty call
    // once the last has been read.
    DirCall ReadNext(int fd, const HostMount& mount);
    // Adds records read elsewhere after those held; gives where they start.
    // Reserve makes room for `bytes` more at once.
    size_t Append(const char* records, size_t bytes);
    void Reserve(size_t bytes) {
        if (Capacity - Used < bytes) Grow(Used + bytes);
    }
    // The records held, [0, Held()).
    const char* Data() const { return Buffer.get(); }
    size_t Held() const { return Used; }
    std::string_view NameAt(size_t at, size_t length) const { return {Buffer.get() + at, length}; }
    // Calls each(nameAt, name, type) for the records held from `from` on,
    // but "." and "..".
    template <typename F>
    void Each(size_t from, F each) const {
        EachDirRecord(Buffer.get(), from, Used, each);
    }
    // Gives back a buffer grown for a large directory.
    void Trim();

private:
    // Left uninitialised: the kernel writes what is read, and a small
    // directory touches only the first of its pages.
    std::unique_ptr<char[]> Buffer;
    size_t Capacity = 0;
    void Grow(size_t capacity);
    size_t Used = 0;
    bool AtEnd = false;  // the last call read the directory's last record
};
