/*
 * Stats one chunk of directory records and leaves the sums, or the kept entries, in the chunk
 * itself. StatChunkRecords passes each record to StatChunkRecord, or a whole range to
 * ReadHashRange. Done is stored last with release order, so a thread that loads it with acquire
 * sees complete results.
 */
#include "platform/host/statchunk.h"

#include "platform/host/hashranges.h"
#include "platform/host/sizes.h"

#include <fcntl.h>
#include <unistd.h>

void StatChunkRecord(StatChunk& c, int fd, size_t nameAt, const char* name, uint8_t type) {
    HostEntry e;
    if (!HostDirReader::StatEntry(fd, name, type, c.Mount, HostDirReader::SizesOnly, e)) return;
    if (e.IsDir) {
        c.SawDir = true;
        if (c.KeepNames) {
            // Dirs.size() is the index the next push fills: with two directories kept, this entry
            // gets 2.
            c.Entries.push_back(TreeEntry{uint32_t(nameAt), e.NameLength, true, uint32_t(c.Dirs.size())});
            c.Dirs.push_back(e);
        }
        return;
    }
    c.Files++;
    c.Bytes = AddSizes(c.Bytes, e.Size);
    if (c.KeepNames) c.Entries.push_back(TreeEntry{uint32_t(nameAt), e.NameLength, false, 0});
}

void StatChunkRecords(StatChunk& c) {
    if (c.Ranged) {
        ReadHashRange(c);
        c.Done.store(true, std::memory_order_release);
        return;
    }
    // A descriptor of its own: threads that share one open file contend
    // for its count at every call.
    int own = ::openat(c.Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failed open costs only the contention; the chunk's descriptor serves instead and stays
    // open.
    int fd = own >= 0 ? own : c.Fd;
    const char* records = c.Shared ? c.Shared : c.Records.get();
    size_t from = c.Shared ? c.From : 0, to = c.Shared ? c.To : c.RecordBytes;
    EachDirRecord(records, from, to,
                  [&](size_t nameAt, const char* name, uint8_t type) { StatChunkRecord(c, fd, nameAt, name, type); });
    if (own >= 0) ::close(own);
    c.Records.reset();
    c.Done.store(true, std::memory_order_release);
}
