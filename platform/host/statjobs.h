// Inside the file services: the statx calls of a directory's records that
// helper threads make while its reader goes on reading. Each kind of work
// is a job of its own type; what the calls found is a tally the reader
// joins to its own in the directory's order. Not for use above platform/.
#pragma once

#include "platform/host/hostdir.h"
#include "platform/host/sizecount.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// An entry whose name the naming needs: every entry, once the directory
// turned out to have subdirectories.
struct TreeEntry {
    uint32_t NameAt;
    uint16_t NameLength;
    bool IsDir;
    uint32_t Dir;  // in the tally's Dirs, for a subdirectory
};

// What the statx calls of some of a directory's records found: the files
// and their bytes, whether a directory was among them and, where names are
// kept, every entry in host order with the directories' details.
struct StatTally {
    uint64_t Files = 0;
    uint64_t Bytes = 0;  // summed without overflow (it saturates)
    bool SawDir = false;
    std::vector<TreeEntry> Entries;  // NameAt in the records the names were read from
    std::vector<HostEntry> Dirs;
    // Files with several names, counted in Bytes: the walk takes back the
    // bytes of those it met before.
    std::vector<LinkedFile> Linked;
    // Counts an entry whose name is at nameAt in its records; its name is
    // kept when asked.
    void Add(const HostEntry& e, size_t nameAt, bool keepName);
    // Adds another tally after this one, its names `nameShift` further on
    // in this one's records.
    void Join(const StatTally& other, size_t nameShift);
    void Clear();
};

// The statx calls of the records [from, to) of the directory open on fd,
// each entry added to the tally.
void StatRecords(int fd, const HostMount& mount, const char* records, size_t from, size_t to, bool keepNames,
                 StatTally& tally);

// Work of a directory's reader that some other thread does; the reader
// waits until it is done, then joins its tally.
class StatJob {
public:
    virtual ~StatJob() = default;
    StatJob(const StatJob&) = delete;
    StatJob& operator=(const StatJob&) = delete;
    // Does the work on whichever thread took it; then it is done.
    void Run();
    bool Done() const { return Finished.load(std::memory_order_acquire); }
    // Done, memory ran out in its work: its tally is not whole.
    bool OutOfMemory() const { return MemoryFailed; }
    StatTally Tally;

protected:
    StatJob(int fd, const HostMount& mount) : Fd(fd), Mount(mount) {}
    const int Fd;  // the directory, the reader's descriptor
    const HostMount Mount;

private:
    virtual void Work() = 0;
    bool MemoryFailed = false;  // set before Finished
    std::atomic<bool> Finished{false};
};

// For a reader whose job ran out of memory: goes where a failed allocation
// on this thread goes (the program's out-of-memory stop, or bad_alloc where
// the handler throws).
[[noreturn]] void MemoryRanOutInAJob();

// A run of records of files only, which the reader read into a buffer of
// the job's: their sums, or that a directory turned up after all (SawDir,
// not counted). The records go once stated.
class FileRunJob final : public StatJob {
public:
    FileRunJob(int fd, const HostMount& mount, std::unique_ptr<char[]> records, size_t bytes);

private:
    void Work() override;
    std::unique_ptr<char[]> Records;
    size_t Bytes;
};

// A run [from, to) of the records the reader holds, every name kept.
class NamedRunJob final : public StatJob {
public:
    NamedRunJob(int fd, const HostMount& mount, const char* records, size_t from, size_t to);

private:
    void Work() override;
    const char* Records;
    size_t From, To;
};

// Threads that run a reader's jobs while it goes on reading.
class StatHelpers {
public:
    // Hands a job to whichever thread takes it first.
    virtual void Post(StatJob& job) = 0;
    // Runs one posted job on this thread; false when none waits.
    virtual bool RunOne() = 0;
    // Jobs a reader keeps posted and not done, at most.
    static constexpr size_t MostPosted = 16;

protected:
    ~StatHelpers() = default;
};
