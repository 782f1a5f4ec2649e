#include "platform/host/dirrecords.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <unistd.h>

namespace {

constexpr size_t FirstBuffer = 16 * 1024;
constexpr size_t RoomForOneCall = 8 * 1024;  // a record is at most 280 bytes

}  // namespace

uint64_t LastRecordNext(const char* records, size_t bytes) {
    uint64_t next = 0;
    for (size_t at = 0; at < bytes; at += DirRecordLength(records + at)) next = DirRecordNext(records + at);
    return next;
}

DirCall ReadDirCall(int fd, const HostMount& mount, char* buffer, size_t room) {
    DirCall call;
    long n;
    do {
        n = ::getdents64(fd, buffer, room);
    } while (n < 0 && errno == EINTR);
    if (n < 0) call.Error = errno;
    if (n <= 0) return call;
    call.To = size_t(n);
    // Room left for any record, and the last record points at the
    // directory's end: it has no more (one call fewer for nearly every
    // directory). A call that a signal for the thread cuts short (the kernel
    // stops filling the buffer at the next record then) leaves room as well,
    // but its last record points on to the entry that comes next.
    call.Last = mount.WholeReads && room - size_t(n) >= MostRecordBytes &&
                IsDirectoryEnd(LastRecordNext(buffer, size_t(n)), mount);
    return call;
}

void DirRecords::Grow(size_t capacity) {
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (Used) std::memcpy(bigger.get(), Buffer.get(), Used);
    Buffer = std::move(bigger);
    Capacity = capacity;
}

void DirRecords::Trim() {
    Buffer.reset();
    Capacity = 0;
    Used = 0;
}

bool DirRecords::Rewind(int fd) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    Begin();
    return true;
}

size_t DirRecords::Append(const char* records, size_t bytes) {
    if (Capacity - Used < bytes) Grow(std::max(Capacity * 2, Used + bytes));
    std::memcpy(Buffer.get() + Used, records, bytes);
    size_t at = Used;
    Used += bytes;
    return at;
}

DirCall DirRecords::ReadNext(int fd, const HostMount& mount) {
    if (AtEnd) return DirCall{Used, Used, 0, true};
    if (Capacity < FirstBuffer) Grow(FirstBuffer);
    if (Capacity - Used < RoomForOneCall) Grow(Capacity * 2);
    DirCall call = ReadDirCall(fd, mount, Buffer.get() + Used, Capacity - Used);
    call.From += Used;
    call.To += Used;
    Used = call.To;
    AtEnd = call.Last;
    return call;
}
