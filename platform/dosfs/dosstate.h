// The state behind DOS paths that several files of the services keep: the
// tree of host directory nodes and their indexes, the name tables, the
// recent listings, each drive's held root and the current directories.
// Internal to platform/dosfs/: nothing outside it includes this; the files
// that keep a part of the state give it out through their own headers.
#pragma once

#include "platform/dosfs/dostypes.h"
#include "platform/host/hostfd.h"
#include "platform/dosfs/names83.h"
#include "platform/host/hostdir.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

// A node of the tree of host directories (dirnodes.h).
constexpr uint16_t FlagListed = 1;      // Device and Ino are what its parent's last read saw
constexpr uint16_t FlagMountPoint = 2;  // another mount's directory covers it

struct HostDirNode {
    uint32_t Parent;
    uint32_t FirstChild = NoDir;
    uint32_t NextSibling = NoDir;
    uint32_t NameAt = 0;  // its host name in the name blocks; "/" for node 0
    uint16_t NameLength = 0;
    uint16_t Flags = 0;
    uint16_t Device = 0;  // in DosState::Devices
    uint64_t Code = 0;    // its DOS name in the parent; 0 until the parent is read
    uint64_t Ino = 0;
};

// Host names of the nodes, in blocks that never move, so that a name can
// be looked at while more nodes are made.
constexpr size_t NameBlockBytes = 64 * 1024;

// What a recent listing showed of an entry (recentlistings.h).
struct ListedName {
    uint64_t Code;
    uint64_t Ino;
    uint64_t Device;
    uint64_t Stamp;   // 0 when the listing did not ask for it
    uint32_t HostAt;  // in Hosts, for a name kept by the hash of its owner
    uint16_t HostLength;
    uint16_t Type;    // S_IFMT bits
};
struct RecentListing {
    uint32_t Dir = NoDir;
    std::vector<ListedName> Names;  // by code
    std::string Hosts;
};

// A drive's root, opened once for the run (openbeneath.h).
struct HeldRoot {
    HostFd Fd;  // O_PATH
    HostMount Mount;
    dev_t Device = 0;
    uint64_t Ino = 0;
};

struct DosState {
    std::deque<HostDirNode> Dirs;
    std::vector<std::unique_ptr<char[]>> NameBlocks;
    size_t NameBlockUsed = NameBlockBytes;
    std::vector<uint32_t> ByName;  // node + 1, by (parent, host name)
    std::vector<uint32_t> ByCode;  // node + 1, by (parent, DOS name)
    size_t CodedCount = 0;
    // Only directories whose files were named have a table: the report's
    // reading names subdirectories alone, in their nodes.
    std::unordered_map<uint32_t, std::unique_ptr<NameTable>> Tables;
    RecentListing Recently[2];
    HeldRoot Roots[27];
    uint32_t DriveRoot[27];
    bool CurrentKnown = false;
    int CurrentDrive = 3;
    std::string CurrentDir[27];
    HostDirReader Reader;
    std::vector<dev_t> Devices;  // the few devices the nodes are on

    DosState() {
        for (uint32_t& r : DriveRoot) r = NoDir;
        Dirs.push_back(HostDirNode{NoDir});
        Dirs[0].NameAt = StoreName("/");
        Dirs[0].NameLength = 1;
    }

    uint32_t StoreName(std::string_view name) {
        if (NameBlockUsed + name.size() > NameBlockBytes) {
            NameBlocks.push_back(std::make_unique<char[]>(NameBlockBytes));
            NameBlockUsed = 0;
        }
        uint32_t at = uint32_t((NameBlocks.size() - 1) * NameBlockBytes + NameBlockUsed);
        std::memcpy(NameBlocks.back().get() + NameBlockUsed, name.data(), name.size());
        NameBlockUsed += name.size();
        return at;
    }
    std::string_view NameOf(const HostDirNode& n) const {
        return {NameBlocks[n.NameAt / NameBlockBytes].get() + n.NameAt % NameBlockBytes, n.NameLength};
    }
};

// The state; while the names are put away for a command (statestore.h),
// the first call brings them back.
DosState& State();
// The state as it is, away or not: for the store that puts it away.
DosState& StateInPlace();
// Set by the store while the names are away.
extern bool StateAway;

// Memory held by the name state (all directories), and how many
// directories and names it holds.
size_t NameStateBytes(size_t& directories, size_t& names);

// Called when the drive map is reset: everything above is forgotten (the
// held roots are closed).
void ResetDosState();
