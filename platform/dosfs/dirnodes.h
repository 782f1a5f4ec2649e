// Inside the DOS file services: the host directories they have reached.
// Not for use above platform/.
//
// Every host directory the services have reached is a node of one tree of
// host paths (node 0 is "/"); drives are nodes of that tree, so two drives
// that show the same host directory show it with the same names. A node
// keeps the DOS name its directory got in its parent, and the device and
// inode the directory had when its parent was last read: a command that
// changes the disk acts only on the entry that was listed.
#pragma once

#include "platform/dosfs/dostypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct HostDirNode;

// Nodes: found or made by host name below a parent.
uint32_t ChildDir(uint32_t parent, std::string_view host);
// Whether any node below the parent has been made; a new node for a name
// none of them has (what a parent without any gets from its first reading).
bool HasChildDirs(uint32_t parent);
uint32_t AddChildDir(uint32_t parent, std::string_view host);
uint32_t DirForHostPath(const std::string& absolute);  // node of an absolute host path
std::string HostPathOf(uint32_t dir);                  // absolute
std::string_view DirHostName(uint32_t dir);            // "/" for node 0
// The nodes from just below `root` down to `dir`; false when `dir` is not
// below `root`.
bool ChainBelow(uint32_t root, uint32_t dir, std::vector<uint32_t>& chain);

// What the tree reading for the report (dostree.cpp) needs of the nodes.
struct DirNodeView {
    uint32_t Parent = NoDir;
    std::string_view Host;
    uint64_t Code = 0;
    dev_t Device = 0;
    uint64_t Ino = 0;
    uint64_t Stamp = 0;   // 0 when not known: then device and inode alone
    bool Listed = false;  // the identity is known
    bool MountPoint = false;
};
DirNodeView ViewOfDir(uint32_t dir);
uint32_t ChildByCode(uint32_t parent, uint64_t code);
// Gives a directory node its DOS name in its parent.
void SetDirCode(uint32_t node, uint64_t code);
// Gives a subdirectory of a directory just read its DOS name and what the
// read saw of it.
void SetListedDir(uint32_t node, uint64_t code, dev_t device, uint64_t ino, uint64_t stamp, bool mountPoint);

// The few devices the nodes are on, each kept in a node as a small index.
uint16_t DeviceIndex(dev_t device);
dev_t DeviceOf(const HostDirNode& n);
