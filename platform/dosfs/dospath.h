// Inside the DOS file services: DOS paths taken apart, and resolved to the
// host directory nodes they name. Not for use above platform/.
#pragma once

#include "platform/dosfs/openbeneath.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A DOS path taken apart: the drive and the names from its root, upper
// case, "." and ".." applied (".." stops at the root), relative paths
// joined to the drive's current directory.
struct DosPathParts {
    int Drive = 0;
    std::vector<std::string> Names;
};
// 0, 15 (no such drive) or 3 (empty or malformed).
int SplitDosPath(const std::string& path, DosPathParts& parts);
std::string JoinDosPath(const std::vector<std::string>& names, size_t count);  // "\" or "\A\B"

// Resolves a directory path. 0 and the node, or 3.
int ResolveDirectory(DriveAccess& access, const std::vector<std::string>& names, size_t count, uint32_t& dir);
