#include "scan/memscan.h"

#include "platform/dosfs/dostypes.h"
#include "platform/process/heap.h"
#include "scan/linetable.h"
#include "scan/scanwatch.h"
#include "scan/treeline.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

DirNode* NewDirNode(std::string_view name, uint64_t bytes, int64_t files, size_t childCount) {
    size_t childBytes = childCount * sizeof(DirNode*);
    auto* node = static_cast<DirNode*>(HeapAlloc(sizeof(DirNode) + childBytes + name.size()));
    node->Bytes = bytes;
    node->Below = bytes;
    node->Files = files;
    node->ChildCount = uint32_t(childCount);
    node->NameLength = uint16_t(name.size());
    node->ReadError = 0;
    node->ReadInPart = false;
    DirNode** children = ChildrenOf(node);
    for (size_t i = 0; i < childCount; i++) children[i] = nullptr;
    if (!name.empty()) std::memcpy(reinterpret_cast<char*>(children + childCount), name.data(), name.size());
    return node;
}

namespace {

// One directory read for the tree: the gauge shows the bytes read before
// it, then it is read and counted.
DirNode* ReadNode(DosTreeWalk& walk, std::string_view name, uint32_t dir, TreeDir& read, ShowGaugeFn showGauge) {
    showGauge(double(ScannedBytes), double(UsedBytes));
    WatchScan(walk, dir);
    walk.Read(dir, read);
    ScannedDirs++;
    ScannedFiles += read.Files;
    int64_t files = int64_t(std::min<uint64_t>(read.Files, uint64_t(INT64_MAX)));
    DirNode* node = NewDirNode(name, read.Bytes, files, read.Subdirs.size());
    node->ReadError = uint8_t(std::clamp(read.ReadError, 0, 255));
    node->ReadInPart = read.ReadInPart;
    ScannedBytes = AddSizes(ScannedBytes, read.Bytes);
    return node;
}

struct BuildLevel {
    DirNode* Node = nullptr;
    TreeDir Read;  // supplies the children's names and handles until they are built
    size_t Next = 0;
};

// Ref is the place that holds the node's pointer: the caller's variable for the first level, else
// an entry in the parent's child array. That array lies in the parent's block, so a parent must
// outlive its children.
struct LayoutLevel {
    DirNode** Ref;
    int Depth;
    size_t Next;
    int Line;
};

int AddNodeLine(const DirNode* node, int depth, int position, int parentLine) {
    bool hasChildren = node->ChildCount > 0;
    static std::string line;  // its room kept from one line to the next
    FormatTreeLineInto(line, depth, position, NodeName(node), node->Bytes, hasChildren,
                       hasChildren ? SubtreeBytes(node) : 0.0, node->Files);
    int index = LineCount;
    if (parentLine == 0) {
        AddReportLine(line, "*");
    } else {
        index = AddDirectoryLine(line, parentLine, NodeName(node));
    }
    MarkLineUnread(index, node->ReadError, node->ReadInPart);
    BeginChildren(depth);
    return index;
}

}  // namespace

size_t BuildDirTree(DosTreeWalk& walk, DirNode*& node, std::string_view name, uint32_t dir, ShowGaugeFn showGauge) {
    // Depth-first, pre-order, children in sorted order; one level per
    // directory on the way down, kept on the heap. A subtree's total goes
    // into its parent's when the subtree is done. The levels below the
    // current one stay made, so each level's reading buffers serve every
    // directory read at that depth.
    std::vector<BuildLevel> levels(1);
    size_t depth = 1;
    node = ReadNode(walk, name, dir, levels[0].Read, showGauge);
    levels[0].Node = node;
    size_t count = 1;
    while (depth > 0) {
        BuildLevel& top = levels[depth - 1];
        if (top.Next == top.Read.Subdirs.size()) {
            uint64_t below = top.Node->Below;
            top.Read.Empty();
            depth--;
            if (depth > 0) levels[depth - 1].Node->Below = AddSizes(levels[depth - 1].Node->Below, below);
            continue;
        }
        size_t i = top.Next++;
        const TreeSubdir& sub = top.Read.Subdirs[i];
        char room[12];
        std::string_view childName = TreeDir::NameOf(sub, room);
        uint32_t childDir = sub.Dir;
        if (depth == levels.size()) levels.emplace_back();  // moves the levels: `top` is gone
        BuildLevel& next = levels[depth];
        DirNode* child = ReadNode(walk, childName, childDir, next.Read, showGauge);
        ChildrenOf(levels[depth - 1].Node)[i] = child;
        next.Node = child;
        next.Next = 0;
        depth++;
        count++;
    }
    return count;
}

double SubtreeBytes(const DirNode* node) { return node ? double(node->Below) : 0.0; }

void LayoutDirTree(DirNode*& node, int depth, int position, int parentLine) {
    if (!node) return;
    std::vector<LayoutLevel> levels;
    int line = AddNodeLine(node, depth, position, parentLine);
    levels.push_back(LayoutLevel{&node, depth, 0, line});
    while (!levels.empty()) {
        LayoutLevel& top = levels.back();
        DirNode* n = *top.Ref;
        if (top.Next == n->ChildCount) {
            // Its children were released by their own turns: the node goes alone.
            HeapFree(n);
            *top.Ref = nullptr;
            levels.pop_back();
            continue;
        }
        size_t i = top.Next++;
        int childDepth = top.Depth + 1;
        int childPosition = StepToChild(top.Depth, i + 1, n->ChildCount);
        DirNode** ref = &ChildrenOf(n)[i];
        if (!*ref) continue;
        int childLine = AddNodeLine(*ref, childDepth, childPosition, top.Line);
        levels.push_back(LayoutLevel{ref, childDepth, 0, childLine});
    }
}

void FreeDirTree(DirNode*& node) {
    if (!node) return;
    std::vector<DirNode*> pending{node};
    while (!pending.empty()) {
        DirNode* n = pending.back();
        pending.pop_back();
        // The child references lie in the node's own block, so they are copied to pending before
        // it is freed.
        for (uint32_t i = 0; i < n->ChildCount; i++) {
            if (ChildrenOf(n)[i]) pending.push_back(ChildrenOf(n)[i]);
        }
        HeapFree(n);
    }
    node = nullptr;
}
