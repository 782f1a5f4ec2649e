// Inside the file services: reading one directory for the report's tree
// (its bytes, its files and its subdirectories with the DOS names they get).
// Not for use above platform/.
#pragma once

#include "platform/host/hostdir.h"
#include "platform/host/statchunk.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct TreeSubdir {
    uint64_t Code = 0;  // the DOS name the directory's reading gives it
    uint64_t Ino = 0;
    dev_t Device = 0;
    uint32_t HostAt = 0;  // in TreeResult::Hosts
    uint16_t HostLength = 0;
    bool MountPoint = false;
};

struct TreeResult {
    bool Readable = false;
    uint64_t Bytes = 0;  // every entry's size, summed without overflow (it saturates)
    uint64_t Files = 0;
    std::vector<TreeSubdir> Subdirs;  // by DOS name, character codes ascending
    std::string Hosts;
    // What its parent's reading saw of this directory (set by the
    // read-ahead, so that the scan's request can be matched to it).
    std::string SelfHost;
    uint64_t SelfIno = 0;
    dev_t SelfDevice = 0;

    std::string_view HostOf(const TreeSubdir& s) const { return std::string_view(Hosts).substr(s.HostAt, s.HostLength); }
    void Clear();
};

// Reads directories one at a time; one per thread.
class TreeReader {
public:
    // With helpers, the statx calls of a large directory of files are
    // spread over them.
    const StatHelpers* Helpers = nullptr;

    // Reads the directory open on fd for reading; an unreadable one gives
    // an empty result with Readable false.
    void Read(int fd, const HostMount& mount, TreeResult& out);

private:
    using Kept = TreeEntry;
    enum class Ranges { Done, SawDir, NotApart };
    bool ReadEntries(int fd, const HostMount& mount, TreeResult& out);
    Ranges ReadRangesByHelpers(int fd, const HostMount& mount, bool keep, TreeResult& out);
    void AddChunk(const StatChunk& c, uint32_t nameAt, TreeResult& out);
    bool StatRestByHelpers(int fd, const HostMount& mount, TreeResult& out);
    void StatKeptByHelpers(int fd, const HostMount& mount, size_t from, TreeResult& out);

    HostDirReader Dir;
    std::vector<Kept> Entries;
    std::vector<HostEntry> Dirs;
    std::vector<std::string_view> Hosts;
    std::vector<uint8_t> IsDir;
    std::vector<uint64_t> Codes;
    std::vector<size_t> Order;
    std::vector<std::array<char, 12>> Keys;
};
