// One directory of a drive's tree as the tree walk reads it for the
// report: what its entries add up to, and its subdirectories in the walk's
// order. The reading, the read-ahead and the walk all give this.
#pragma once

#include "platform/dosfs/dostypes.h"
#include "platform/host/sizecount.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// A subdirectory as its parent's reading met it.
struct TreeSubdir {
    uint64_t Code = 0;     // its DOS name, packed (names83.h)
    uint32_t Dir = NoDir;  // its handle in the walk, once the walk gives its parent out
    // What the reading saw of it on the host: the walk binds it to its
    // directory by these.
    uint64_t Ino = 0;
    dev_t Device = 0;
    uint64_t Stamp = 0;  // StampOfStatx: 0 when not known
    uint32_t HostAt = 0;  // its host name, in TreeDir::Hosts
    uint16_t HostLength = 0;
    bool MountPoint = false;
};

struct TreeDir {
    uint64_t Bytes = 0;  // every entry's size, summed without overflow (it saturates)
    uint64_t Files = 0;  // entries that are not directories
    std::vector<TreeSubdir> Subdirs;  // by DOS name (SortByDosName)
    std::string Hosts;
    // Where allocated space is counted: the files with several names that
    // Bytes holds, each as often as the reading met it.
    std::vector<LinkedFile> Linked;
    // Why it could not be read (an errno), 0 when it was read to its end.
    // In part: it failed midway, and what was read before stands.
    int ReadError = 0;
    bool ReadInPart = false;

    std::string_view HostOf(const TreeSubdir& s) const { return std::string_view(Hosts).substr(s.HostAt, s.HostLength); }
    // Its DOS name as the report shows it: upper case, "BASE.EXT"; or
    // written into `room`, for as long as that lasts.
    std::string NameOf(const TreeSubdir& s) const;
    static std::string_view NameOf(const TreeSubdir& s, char (&room)[12]);
    void Clear();
    // Emptied for the next reading: the buffers stay for it unless a very
    // large directory left them large.
    void Empty();
};

// Puts subdirectories in the walk's order: by DOS name, character codes
// ascending, a prefix first, no case folding (A < A.B < AB, 1994 < ALPHA,
// ZETA < _TEMP). Equal names keep their order.
void SortByDosName(std::vector<TreeSubdir>& subdirs);
