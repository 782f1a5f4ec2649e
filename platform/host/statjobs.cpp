#include "platform/host/statjobs.h"

#include "platform/host/hostfd.h"
#include "platform/host/sizes.h"

#include <fcntl.h>
#include <new>
#include <unistd.h>

void StatTally::Add(const HostEntry& e, size_t nameAt, bool keepName) {
    if (e.IsDir) {
        SawDir = true;
        if (keepName) {
            Entries.push_back(TreeEntry{uint32_t(nameAt), e.NameLength, true, uint32_t(Dirs.size())});
            Dirs.push_back(e);
        }
        return;
    }
    Files++;
    Bytes = AddSizes(Bytes, e.Size);
    if (e.Links > 1) Linked.push_back(LinkedFile{e.Ino, uint64_t(e.Device), e.Size});
    if (keepName) Entries.push_back(TreeEntry{uint32_t(nameAt), e.NameLength, false, 0});
}

void StatTally::Join(const StatTally& other, size_t nameShift) {
    Files += other.Files;
    Bytes = AddSizes(Bytes, other.Bytes);
    SawDir = SawDir || other.SawDir;
    Linked.insert(Linked.end(), other.Linked.begin(), other.Linked.end());
    uint32_t dirAt = uint32_t(Dirs.size());
    for (TreeEntry e : other.Entries) {
        e.NameAt += uint32_t(nameShift);
        if (e.IsDir) e.Dir += dirAt;
        Entries.push_back(e);
    }
    Dirs.insert(Dirs.end(), other.Dirs.begin(), other.Dirs.end());
}

void StatTally::Clear() {
    Files = 0;
    Bytes = 0;
    SawDir = false;
    Entries.clear();
    Dirs.clear();
    Linked.clear();
}

void StatRecords(int fd, const HostMount& mount, const char* records, size_t from, size_t to, bool keepNames,
                 StatTally& tally) {
    EachDirRecord(records, from, to, [&](size_t nameAt, const char* name, uint8_t type) {
        HostEntry e;
        if (!HostDirReader::StatEntry(fd, name, type, mount, HostDirReader::SizesOnly, e)) return;  // gone meanwhile
        tally.Add(e, nameAt, keepNames);
    });
}

void StatJob::Run() {
    // Done in any case: its reader waits for it. Memory that ran out here
    // is the reader's to meet, on its own thread, once it has them all.
    try {
        Work();
    } catch (const std::bad_alloc&) {
        MemoryFailed = true;
    }
    Finished.store(true, std::memory_order_release);
}

void MemoryRanOutInAJob() {
    // What operator new does when the heap refuses: the handler stops the
    // program, or throws (as on a read-ahead worker); none, it throws.
    if (std::new_handler handler = std::get_new_handler()) handler();
    throw std::bad_alloc();
}

namespace {

// A descriptor of its own for a job's thread: threads that share one open
// file contend for its count at every call.
HostFd OwnDescriptor(int dirFd) { return HostFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

}  // namespace

FileRunJob::FileRunJob(int fd, const HostMount& mount, std::unique_ptr<char[]> records, size_t bytes)
    : StatJob(fd, mount), Records(std::move(records)), Bytes(bytes) {}

void FileRunJob::Work() {
    HostFd own = OwnDescriptor(Fd);
    StatRecords(own ? own.Get() : Fd, Mount, Records.get(), 0, Bytes, false, Tally);
    Records.reset();
}

NamedRunJob::NamedRunJob(int fd, const HostMount& mount, const char* records, size_t from, size_t to)
    : StatJob(fd, mount), Records(records), From(from), To(to) {}

void NamedRunJob::Work() {
    HostFd own = OwnDescriptor(Fd);
    StatRecords(own ? own.Get() : Fd, Mount, Records, From, To, true, Tally);
}
