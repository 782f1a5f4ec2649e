// The disk-buffer scan: no tree is held. A first walk over the drive keeps
// one total (& Below) per directory that has subdirectories, in walk
// order; the layout walk then reads each directory again, writes its line
// at once with that total, and descends. So every directory is read twice,
// and what is held is one total per directory and one listing per level of
// the way down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The first walk's totals, in walk order: the directories that have
// subdirectories (their handles in the tree walk) and their & Below.
struct DiskTotals {
    std::vector<uint32_t> Dirs;
    std::vector<uint64_t> Below;
};

// Walks the tree below `root` (a handle of the current tree walk) and
// keeps the totals. Gives how many directories it met.
size_t SumDiskTree(uint32_t root, DiskTotals& totals);

// Adds the line of the directory `dir` and those of its whole subtree. The
// root is passed with the root's path ("\") as its name and shows as ROOT.
// A directory the first walk did not see (made meanwhile) gets the total
// of what the layout walk finds below it.
void LayoutFromDisk(const std::string& name, int depth, int position, uint32_t dir, const DiskTotals& totals);
