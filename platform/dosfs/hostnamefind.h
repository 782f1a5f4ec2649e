// Finding directories by the host's own names: a user knows "Documents"
// where the report shows DOCUME~1. Only the names the file services keep
// are looked at; nothing is read from the disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Whether the host name of any directory the services have reached below
// (or at) the directory `topPath` names ("C:\") holds `text` (CP437, as
// typed), letters A to Z compared case-blind. A quick answer for the find
// that fails: one pass over the names kept.
bool AnyDirHostNameHolds(const std::string& topPath, const std::string& text);

// A walk through the report's directories in its order, for the find:
// each directory is given by its parent's place in the walk and its DOS
// name, and told whether its host name holds the text. It stops where the
// caller stops, at the first that does.
struct HostNameWalk {
    std::string Needle;            // the text as host names are spelt, folded
    std::vector<uint32_t> Places;  // what each directory given so far is to the services
};
// Starts at the directory `topPath` names (place 0); whether its own host
// name holds `text` (CP437, as typed), letters A to Z compared case-blind.
bool BeginHostNameWalk(HostNameWalk& walk, const std::string& topPath, const std::string& text);
// The next directory (its place: the count given before it), below the one
// at place `parent` (-1: none known, it is passed over); whether its host
// name holds the text.
bool NextHostNameHolds(HostNameWalk& walk, int32_t parent, std::string_view dosName);
