// Inside the DOS file services: what the state behind DOS paths holds, as
// it lies in memory. Several files of the services keep a part of it (the
// tree of host directory nodes and their indexes, the name tables, the
// recent listings, each drive's held root, canonical name and current
// directory) and give it out through their own headers. Not for use above
// platform/.
//
// The name parts can be put away for a command (statestore.h): the code
// that works on the names reaches them through State() (dosstate.h),
// which brings them back first; only the store itself, which must see them
// as they are, uses StateInPlace().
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
    uint64_t Stamp = 0;  // StampOfStatx when listed; 0 when not known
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
    // The nodes from these on are not in ByName, nor (those with a code) in
    // ByCode, until the next look-up places them (dirnodes.cpp).
    uint32_t NamesPlaced = 1;
    uint32_t CodesPlaced = 1;
    // Only directories whose files were named have a table: the report's
    // reading names subdirectories alone, in their nodes.
    std::unordered_map<uint32_t, std::unique_ptr<NameTable>> Tables;
    RecentListing Recently[2];
    HeldRoot Roots[27];
    uint32_t DriveRoot[27];
    // Each drive's canonical root name (drivequery.h) once it was asked
    // for; empty until then.
    std::string TrueRoot[27];
    bool CurrentKnown = false;
    int CurrentDrive = 3;
    std::string CurrentDir[27];
    HostDirReader Reader;
    std::vector<dev_t> Devices;  // the few devices the nodes are on
    // Open while the names are away: the unnamed file they wait in
    // (statestore.h).
    HostFd Store;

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

// The state as it is, its names away or not. Kept for the run; a new
// DosState in its place forgets everything (the held roots and the store
// are closed).
inline DosState& StateInPlace() {
    static DosState state;
    return state;
}
