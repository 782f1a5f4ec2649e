// The tree of host directory nodes, with its indexes by host name and by
// DOS name.
#include "platform/dosfs/dirnodes.h"

#include "platform/dosfs/dosstate.h"

#include <algorithm>
#include <functional>

namespace {

// The parent is part of the hash because the same name may occur under many directories; look-ups
// still compare both parent and name.
size_t NameHash(uint32_t parent, std::string_view name) {
    return std::hash<std::string_view>{}(name) ^ (size_t(parent) * 0x9E3779B97F4A7C15ULL);
}

size_t CodeHash(uint32_t parent, uint64_t code) {
    uint64_t x = code ^ (uint64_t(parent) << 32) ^ parent;
    x ^= x >> 31;
    x *= 0x7fb5d329728ea185ULL;
    x ^= x >> 27;
    x *= 0x81dadef4bc2dd44dULL;
    return size_t(x ^ (x >> 33));
}

// Linear probing: from its hash slot an entry moves on to the first empty one. The size must be a
// power of two for the mask to work, and a slot must be free or the search would not end.
void Place(std::vector<uint32_t>& index, size_t hash, uint32_t node) {
    size_t mask = index.size() - 1;
    size_t i = hash & mask;
    while (index[i]) i = (i + 1) & mask;
    // Stored as node + 1 because 0 marks an empty slot: node 5 is kept as 6.
    index[i] = node + 1;
}

// An index's size for `entries`: at most three quarters full, a power of
// two, never smaller than it is.
size_t Fitting(size_t entries, size_t now) {
    size_t capacity = std::max<size_t>(now, 64);
    while (entries * 4 > capacity * 3) capacity *= 2;
    return capacity;
}

void PlaceName(DosState& s, uint32_t n) { Place(s.ByName, NameHash(s.Dirs[n].Parent, s.NameOf(s.Dirs[n])), n); }

void PlaceCode(DosState& s, uint32_t n) {
    if (s.Dirs[n].Code) Place(s.ByCode, CodeHash(s.Dirs[n].Parent, s.Dirs[n].Code), n);
}

void ReindexNames(DosState& s, size_t capacity) {
    s.ByName.assign(capacity, 0);
    for (uint32_t n = 1; n < s.Dirs.size(); n++) PlaceName(s, n);
    s.NamesPlaced = uint32_t(s.Dirs.size());
}

void ReindexCodes(DosState& s, size_t capacity) {
    s.ByCode.assign(capacity, 0);
    for (uint32_t n = 1; n < s.Dirs.size(); n++) PlaceCode(s, n);
    s.CodesPlaced = uint32_t(s.Dirs.size());
}

// The nodes made since the last look-up, into the indexes. A scan makes a
// node for every directory of the tree and looks none up: placed one at a
// time, each would cost a miss in an index that outgrows the caches (and
// the index would be made again at every doubling).
void PlaceNewNames(DosState& s) {
    uint32_t count = uint32_t(s.Dirs.size());
    if (s.NamesPlaced >= count) return;
    size_t entries = count - 1;  // node 0, the host's root, has no name to find
    if (entries * 4 > s.ByName.size() * 3) {
        ReindexNames(s, Fitting(entries, s.ByName.size() * 2));
        return;
    }
    for (uint32_t n = s.NamesPlaced; n < count; n++) PlaceName(s, n);
    s.NamesPlaced = count;
}

void PlaceNewCodes(DosState& s) {
    uint32_t count = uint32_t(s.Dirs.size());
    if (s.CodesPlaced >= count) return;
    if (s.CodedCount * 4 > s.ByCode.size() * 3) {
        ReindexCodes(s, Fitting(s.CodedCount, s.ByCode.size() * 2));
        return;
    }
    for (uint32_t n = s.CodesPlaced; n < count; n++) PlaceCode(s, n);
    s.CodesPlaced = count;
}

}  // namespace

// Nodes keep a 16-bit index into this table instead of a whole dev_t; a device seen for the first
// time is appended.
uint16_t DeviceIndex(dev_t device) {
    std::vector<dev_t>& devices = State().Devices;
    for (size_t i = 0; i < devices.size(); i++) {
        if (devices[i] == device) return uint16_t(i);
    }
    if (devices.size() == 0xFFFF) return 0xFFFF;  // never a match: such nodes are checked anew
    devices.push_back(device);
    return uint16_t(devices.size() - 1);
}

dev_t DeviceOf(const HostDirNode& n) {
    const std::vector<dev_t>& devices = State().Devices;
    // The index 0xFFFF of a full table lies past its end and gives dev_t(-1).
    return n.Device < devices.size() ? devices[n.Device] : dev_t(-1);
}

std::string_view DirHostName(uint32_t dir) { return State().NameOf(State().Dirs[dir]); }

void SetDirCode(uint32_t node, uint64_t code) {
    DosState& s = State();
    if (!code || s.Dirs[node].Code == code) return;
    if (s.Dirs[node].Code) {
        // Named anew (the services rebound a name to it): index again.
        s.Dirs[node].Code = code;
        ReindexCodes(s, Fitting(s.CodedCount, s.ByCode.size()));
        return;
    }
    s.Dirs[node].Code = code;
    s.CodedCount++;
    // A node not yet placed is placed with its code at the next look-up.
    if (node >= s.CodesPlaced) return;
    if (s.CodedCount * 4 > s.ByCode.size() * 3) {
        ReindexCodes(s, Fitting(s.CodedCount, s.ByCode.size() * 2));
    } else {
        PlaceCode(s, node);
    }
}

// Collects the nodes from just below root down to dir, topmost first; root itself is left out, so
// dir equal to root gives an empty chain and true. Reaching NoDir first means dir does not lie
// below root.
bool ChainBelow(uint32_t root, uint32_t dir, std::vector<uint32_t>& chain) {
    const DosState& s = State();
    chain.clear();
    for (uint32_t d = dir; d != root; d = s.Dirs[d].Parent) {
        if (d == NoDir) return false;
        chain.push_back(d);
    }
    std::reverse(chain.begin(), chain.end());
    return true;
}

uint32_t ChildDir(uint32_t parent, std::string_view host) {
    DosState& s = State();
    PlaceNewNames(s);
    if (!s.ByName.empty()) {
        size_t mask = s.ByName.size() - 1;
        for (size_t i = NameHash(parent, host) & mask; s.ByName[i]; i = (i + 1) & mask) {
            uint32_t n = s.ByName[i] - 1;
            if (s.Dirs[n].Parent == parent && s.NameOf(s.Dirs[n]) == host) return n;
        }
    }
    return AddChildDir(parent, host);
}

bool HasChildDirs(uint32_t parent) { return State().Dirs[parent].FirstChild != NoDir; }

uint32_t AddChildDir(uint32_t parent, std::string_view host) {
    DosState& s = State();
    uint32_t node = uint32_t(s.Dirs.size());
    HostDirNode made{parent};
    made.NameAt = s.StoreName(host);
    made.NameLength = uint16_t(host.size());
    made.NextSibling = s.Dirs[parent].FirstChild;
    s.Dirs.push_back(made);
    s.Dirs[parent].FirstChild = node;
    return node;  // into the index by name at the next look-up
}

uint32_t ChildByCode(uint32_t parent, uint64_t code) {
    DosState& s = State();
    PlaceNewCodes(s);
    if (s.ByCode.empty()) return NoDir;
    size_t mask = s.ByCode.size() - 1;
    for (size_t i = CodeHash(parent, code) & mask; s.ByCode[i]; i = (i + 1) & mask) {
        uint32_t n = s.ByCode[i] - 1;
        if (s.Dirs[n].Parent == parent && s.Dirs[n].Code == code) return n;
    }
    return NoDir;
}

uint32_t DirForHostPath(const std::string& absolute) {
    uint32_t dir = 0;
    size_t i = 0;
    while (i < absolute.size()) {
        size_t next = absolute.find('/', i);
        if (next == std::string::npos) next = absolute.size();
        // Empty pieces are skipped, so "/a//b/" and "/a/b" lead to the same node, and "/" to node
        // 0.
        if (next > i) dir = ChildDir(dir, std::string_view(absolute).substr(i, next - i));
        i = next + 1;
    }
    return dir;
}

std::string HostPathOf(uint32_t dir) {
    std::vector<uint32_t> chain;
    ChainBelow(0, dir, chain);
    // Only the root needs this case; other paths get a slash before each name and none at the end.
    if (chain.empty()) return "/";
    std::string path;
    for (uint32_t d : chain) {
        path += '/';
        path += DirHostName(d);
    }
    return path;
}

DirNodeView ViewOfDir(uint32_t dir) {
    DirNodeView v;
    if (dir >= State().Dirs.size()) return v;
    const HostDirNode& n = State().Dirs[dir];
    v.Parent = n.Parent;
    v.Host = DirHostName(dir);
    v.Code = n.Code;
    v.Device = DeviceOf(n);
    v.Ino = n.Ino;
    v.Stamp = n.Stamp;
    v.Listed = (n.Flags & FlagListed) != 0;
    v.MountPoint = (n.Flags & FlagMountPoint) != 0;
    return v;
}

void SetListedDir(uint32_t node, uint64_t code, dev_t device, uint64_t ino, uint64_t stamp, bool mountPoint) {
    SetDirCode(node, code);
    HostDirNode& n = State().Dirs[node];
    n.Device = DeviceIndex(device);
    n.Ino = ino;
    n.Stamp = stamp;
    n.Flags = uint16_t((n.Flags & ~FlagMountPoint) | FlagListed | (mountPoint ? FlagMountPoint : 0));
}
