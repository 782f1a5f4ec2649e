// The memory-buffer scan: the whole tree is read into DirNodes held in the
// report heap, then laid out as tree lines, the nodes released as each
// subtree is done. Every walk here keeps its per-level state on the heap,
// so no depth of tree can overflow the stack.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One directory, allocated in one piece from the report heap: the node,
// its child references and its name. The path is not stored: the walks
// build it level by level as they go down (paths can be long, and a tree
// would hold every prefix of them again in every node).
struct DirNode {
    int64_t Bytes;        // sum of the sizes of all entries (ReadDirectory)
    int64_t Files;        // number of files
    DirNode** Children;   // ChildCount references, in sorted order
    uint32_t ChildCount;
    uint32_t NameLength;
    char* Name;           // NameLength bytes, "ROOT" for the root
};

inline std::string_view NodeName(const DirNode* node) { return std::string_view(node->Name, node->NameLength); }

// A node with room for childCount children, all null.
DirNode* NewDirNode(std::string_view name, int64_t bytes, int64_t files, size_t childCount);

// Reads the directory at path and everything below it (moving the scan
// gauge before each directory is read) and sets node to the new tree.
void BuildDirTree(DirNode*& node, std::string_view name, const std::string& path);

// The node's bytes plus those of every directory below it.
double SubtreeBytes(const DirNode* node);

// Adds the lines of the node (depth, position) and its whole subtree; path
// is the node's path ("\" for the root). Each node is released as soon as
// its subtree is done; node is null afterwards.
void LayoutDirTree(DirNode*& node, int depth, int position, const std::string& path);

// Releases a node and everything below it; null is left alone.
void FreeDirTree(DirNode*& node);
