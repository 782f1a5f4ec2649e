// Removing a directory with everything below it, for the kill: only the
// directories the report listed, each opened beneath its verified parent
// and checked against the identity the scan recorded, and held while it is
// emptied. Files are names removed from a held directory; no path is
// resolved per file, and no mode is changed (removing a name never changes
// the file another name reaches).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One directory of the subtree as the report listed it: its DOS name and
// the index in the list of its parent directory. The first is the
// subtree's top (its name unused, its parent -1); every other one comes
// after its parent, in the report's order.
struct ListedTreeDir {
    int32_t Parent;
    std::string Name;
};

// What a removal could not do. Each entry left for a cause of its own
// counts once; a directory left only because something in it was is
// counted in DirsLeft alone.
struct TreeRemoval {
    uint64_t FilesLeft = 0;
    uint64_t DirsLeft = 0;
    std::string FirstPath;    // DOS path of the first entry left, CP437
    int FirstError = 0;       // why (leftcause.h): ESTALE, EXDEV or the host's
    std::string FirstReason;  // LeftCauseWords of it
    uint64_t MoreLeft = 0;    // entries left for a cause of their own after the first
    int OtherCauses = 0;      // how many causes among them besides the first's
    unsigned CauseSet = 0;    // the causes met, one bit each (leftcause.h)
};

// Removes the listed subtree whose top is the DOS directory `path`
// ("C:\DOS"; never a drive's root). `reached` is called for each listed
// directory as the walk comes to it, entered or passed over. A directory
// that is not the one listed (moved, exchanged, replaced, a mount) is
// passed over: neither entered nor removed. A subdirectory the report did
// not list is left alone. Symlinks are removed as links.
void DosRemoveListedTree(const std::string& path, const std::vector<ListedTreeDir>& dirs, void (*reached)(void*),
                         void* context, TreeRemoval& result);
