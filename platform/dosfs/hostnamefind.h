// Finding directories by the host's own names: a user knows "Documents"
// where the report shows DOCUME~1. Only the names the file services keep
// are looked at; nothing is read from the disk.
#pragma once

#include "platform/dosfs/treeremove.h"

#include <string>
#include <vector>

// Whether the host name of any directory the services have reached below
// (or at) the directory `topPath` names ("C:\") holds `text` (CP437, as
// typed), letters A to Z compared case-blind. A quick answer for the find
// that fails: one pass over the names kept.
bool AnyDirHostNameHolds(const std::string& topPath, const std::string& text);

// The first of `dirs` whose host name holds `text` in the same way, or -1.
// `dirs` are in the report's order, each after its parent, as the kill
// takes them (treeremove.h): the first is the directory `topPath` names
// ("C:\" for the drive's root) and its own host name counts too; one whose
// parent is -1 or is not known to the services is passed over.
int FirstListedDirNameHolding(const std::string& topPath, const std::vector<ListedTreeDir>& dirs,
                              const std::string& text);
