// Reading a drive's whole tree for the report, one directory at a time, in
// the order of the report's walk: depth first, each directory's
// subdirectories by DOS name. Each directory is opened through its
// parent's descriptor (or from the drive's held root), never through a
// symlink or into another mount. Worker threads may read ahead of the walk
// (DORVA_READAHEAD=0 turns that off); the walk sees the same directories
// either way.
#pragma once

#include "platform/dosfs/treedir.h"
#include "platform/dosfs/walksettings.h"

#include <cstdint>
#include <memory>
#include <string>

// The walk's state and its read-ahead.
struct TreeWalkState;

// One walk over a drive's tree: made, it holds the drive's root (and starts
// the read-ahead); its directories are read by their handles, each as the
// walk reaches it; ended, every thread, descriptor and result it held goes.
class DosTreeWalk {
public:
    explicit DosTreeWalk(int drive, const TreeWalkSettings& settings = TreeWalkSettings());
    ~DosTreeWalk();
    DosTreeWalk(const DosTreeWalk&) = delete;
    DosTreeWalk& operator=(const DosTreeWalk&) = delete;

    // 0 when the drive was opened, else 15 or 21; then Root() is NoDir and
    // every directory reads as empty.
    int Result() const;
    uint32_t Root() const;
    // Reads a directory of the walk: the handles of its subdirectories
    // are in out.Subdirs, by DOS name. One that cannot be read, or a mount
    // point, reads as empty; one that cannot be opened or read to its end
    // says why in out.ReadError (and ReadInPart).
    void Read(uint32_t dir, TreeDir& out);
    // The host path of a directory of the walk (absolute), "" for none.
    std::string HostPath(uint32_t dir) const;

private:
    std::unique_ptr<TreeWalkState> W;
};
