#include "scan/memscan.h"

#include "platform/heap.h"
#include "scan/dirread.h"
#include "scan/linetable.h"
#include "scan/scandriver.h"
#include "scan/treeline.h"

#include <cstring>
#include <utility>
#include <vector>

DirNode* NewDirNode(std::string_view name, int64_t bytes, int64_t files, size_t childCount) {
    size_t childBytes = childCount * sizeof(DirNode*);
    auto* block = static_cast<uint8_t*>(HeapAlloc(sizeof(DirNode) + childBytes + name.size()));
    auto* node = reinterpret_cast<DirNode*>(block);
    node->Bytes = bytes;
    node->Files = files;
    node->Children = reinterpret_cast<DirNode**>(block + sizeof(DirNode));
    node->ChildCount = uint32_t(childCount);
    node->NameLength = uint32_t(name.size());
    node->Name = reinterpret_cast<char*>(block + sizeof(DirNode) + childBytes);
    for (size_t i = 0; i < childCount; i++) node->Children[i] = nullptr;
    if (!name.empty()) std::memcpy(node->Name, name.data(), name.size());
    return node;
}

namespace {

// One directory read for the tree: the gauge shows the bytes read before
// it, then it is read and counted.
DirNode* ReadNode(std::string_view name, const std::string& path, DirListing& listing) {
    ShowScanGauge(double(ScannedBytes), double(UsedBytes));
    int64_t bytes = ReadDirectory(path, listing);
    SortDirListing(listing);
    DirNode* node = NewDirNode(name, bytes, listing.Files, listing.Count);
    ScannedBytes += bytes;
    return node;
}

struct BuildLevel {
    DirNode* Node;
    DirListing Listing;  // supplies the children's names until they are built
    size_t Next;
    size_t PathLength;
};

struct LayoutLevel {
    DirNode** Ref;
    int Depth;
    size_t Next;
    size_t PathLength;
};

void AddNodeLine(const DirNode* node, int depth, int position, const std::string& path) {
    bool hasChildren = node->ChildCount > 0;
    std::string line = FormatTreeLine(depth, position, NodeName(node), node->Bytes, hasChildren,
                                      hasChildren ? SubtreeBytes(node) : 0.0, node->Files);
    AddReportLine(line, path == "\\" ? std::string_view("*") : std::string_view(path));
    BeginChildren(depth);
}

}  // namespace

void BuildDirTree(DirNode*& node, std::string_view name, const std::string& path) {
    // Depth-first, pre-order, children in sorted order; one level per
    // directory on the path being read, kept on the heap.
    std::string walkPath = path;
    std::vector<BuildLevel> levels;
    levels.push_back(BuildLevel{nullptr, DirListing{}, 0, walkPath.size()});
    node = ReadNode(name, walkPath, levels.back().Listing);
    levels.back().Node = node;
    while (!levels.empty()) {
        BuildLevel& top = levels.back();
        if (top.Next == top.Listing.Count) {
            levels.pop_back();
            continue;
        }
        size_t i = top.Next++;
        walkPath.resize(top.PathLength);
        AppendChildName(walkPath, top.Listing.Names[i]);
        DirListing listing;
        DirNode* child = ReadNode(top.Listing.Names[i], walkPath, listing);
        top.Node->Children[i] = child;
        levels.push_back(BuildLevel{child, std::move(listing), 0, walkPath.size()});
    }
}

double SubtreeBytes(const DirNode* node) {
    if (!node) return 0.0;
    double total = 0.0;
    std::vector<const DirNode*> pending{node};
    while (!pending.empty()) {
        const DirNode* n = pending.back();
        pending.pop_back();
        total = double(n->Bytes) + total;
        for (uint32_t i = 0; i < n->ChildCount; i++) {
            if (n->Children[i]) pending.push_back(n->Children[i]);
        }
    }
    return total;
}

void LayoutDirTree(DirNode*& node, int depth, int position, const std::string& path) {
    if (!node) return;
    std::string walkPath = path;
    std::vector<LayoutLevel> levels;
    levels.push_back(LayoutLevel{&node, depth, 0, walkPath.size()});
    AddNodeLine(node, depth, position, walkPath);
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
        DirNode** ref = &n->Children[i];
        if (!*ref) continue;
        walkPath.resize(top.PathLength);
        AppendChildName(walkPath, NodeName(*ref));
        levels.push_back(LayoutLevel{ref, childDepth, 0, walkPath.size()});
        AddNodeLine(*ref, childDepth, childPosition, walkPath);
    }
}

void FreeDirTree(DirNode*& node) {
    if (!node) return;
    std::vector<DirNode*> pending{node};
    while (!pending.empty()) {
        DirNode* n = pending.back();
        pending.pop_back();
        for (uint32_t i = 0; i < n->ChildCount; i++) {
            if (n->Children[i]) pending.push_back(n->Children[i]);
        }
        HeapFree(n);
    }
    node = nullptr;
}
