// The memory-buffer scan: the whole tree is read into DirNodes held in the
// report heap, then laid out as tree lines, the nodes released as each
// subtree is done. Every walk here keeps its per-level state on the heap,
// so no depth of tree can overflow the stack, and does the same work per
// directory at any depth.
#pragma once

#include "platform/dosfs/dostree.h"
#include "scan/scanprogress.h"

#include <cstdint>
#include <string>
#include <string_view>

// One directory, allocated in one piece from the report heap: the node,
// then its child references, then its name. No path is stored: a report
// line names its directory by its parent's line and its own name.
struct DirNode {
    uint64_t Bytes;  // sum of the sizes of all entries
    uint64_t Below;  // Bytes and those of every directory below, added once as the tree is built
    int64_t Files;   // number of files
    uint32_t ChildCount;
    uint16_t NameLength;  // "ROOT" for the root
    // As its reading gave them (TreeDir::ReadError, ReadInPart); the
    // errno fits a byte (MarkLineUnread keeps no more).
    uint8_t ReadError;
    bool ReadInPart;
};

inline DirNode** ChildrenOf(DirNode* node) { return reinterpret_cast<DirNode**>(node + 1); }
inline std::string_view NodeName(const DirNode* node) {
    return std::string_view(reinterpret_cast<const char*>(reinterpret_cast<DirNode* const*>(node + 1) + node->ChildCount),
                            node->NameLength);
}

// A node with room for childCount children, all null; Below starts as bytes.
DirNode* NewDirNode(std::string_view name, uint64_t bytes, int64_t files, size_t childCount);

// Reads the directory `dir` of the walk and everything below it (showing
// the scan gauge before each directory is read) and sets node to the new
// tree. Gives how many directories it holds.
size_t BuildDirTree(DosTreeWalk& walk, DirNode*& node, std::string_view name, uint32_t dir, ShowGaugeFn showGauge);

// The node's bytes plus those of every directory below it.
double SubtreeBytes(const DirNode* node);

// Adds the lines of the node (depth, position) and its whole subtree; the
// node's line has parentLine as its parent (0 for the root). Each node is
// released as soon as its subtree is done; node is null afterwards.
void LayoutDirTree(DirNode*& node, int depth, int position, int parentLine);

// Releases a node and everything below it; null is left alone.
void FreeDirTree(DirNode*& node);
