#include "platform/dosfs/hostnamefind.h"

#include "platform/dosfs/dirnodes.h"
#include "platform/dosfs/dospath.h"
#include "platform/dosfs/dosstate.h"
#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/loadedscan.h"
#include "platform/dosfs/names83.h"
#include "platform/dosfs/openbeneath.h"
#include "platform/host/cp437.h"

#include <cstring>
#include <string_view>

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The typed text as the host names are spelt (UTF-8), folded once.
std::string FoldedNeedle(const std::string& text) {
    std::string needle = Cp437ToUtf8(text, false);
    for (char& c : needle) c = FoldAscii(c);
    return needle;
}

// Whether `name` holds the folded `needle`, letters A to Z case-blind.
// The first byte is looked for in both cases with memchr, which keeps a
// pass over a million names short.
bool Holds(std::string_view name, const std::string& needle) {
    if (needle.empty()) return true;
    if (name.size() < needle.size()) return false;
    const char first = needle[0];
    const char other = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 'a' + 'A') : first;
    const size_t lastStart = name.size() - needle.size();
    for (size_t at = 0; at <= lastStart; at++) {
        if (name[at] != first && name[at] != other) {
            const void* a = std::memchr(name.data() + at, first, lastStart - at + 1);
            const void* b = other == first ? nullptr : std::memchr(name.data() + at, other, lastStart - at + 1);
            if (!a && !b) return false;
            const char* next = static_cast<const char*>(!a ? b : (!b ? a : (a < b ? a : b)));
            at = size_t(next - name.data());
        }
        size_t k = 1;
        while (k < needle.size() && FoldAscii(name[at + k]) == needle[k]) k++;
        if (k == needle.size()) return true;
    }
    return false;
}

// A saved scan's directories are places of their own in a walk: their
// handle with this bit.
constexpr uint32_t LoadedPlace = 0x80000000u;

bool IsLoadedPlace(uint32_t place) { return place != NoDir && (place & LoadedPlace); }

// The directory a DOS path names on a saved scan's drive, as a place;
// NoDir when it is no such path (or no such drive).
uint32_t LoadedPlaceOfPath(const std::string& path) {
    DosPathParts parts;
    if (SplitDosPath(path, parts) != DosOk || !DriveIsLoaded(parts.Drive)) return NoDir;
    uint32_t dir = LoadedDirOfNames(parts.Drive, parts.Names, parts.Names.size());
    return dir == NoDir ? NoDir : dir | LoadedPlace;
}

// The node of the directory a DOS path names, NoDir when none.
uint32_t NodeOfPath(const std::string& path) {
    DosPathParts parts;
    DriveAccess access;
    uint32_t node;
    if (uint32_t loaded = LoadedPlaceOfPath(path); loaded != NoDir) return loaded;
    if (SplitDosPath(path, parts) != DosOk || OpenDrive(parts.Drive, access) != DosOk ||
        ResolveDirectory(access, parts.Names, parts.Names.size(), node) != DosOk) {
        return NoDir;
    }
    return node;
}

bool IsAtOrBelow(const DosState& s, uint32_t node, uint32_t top) {
    while (node != NoDir && node != top) node = s.Dirs[node].Parent;
    return node == top;
}

}  // namespace

bool AnyDirHostNameHolds(const std::string& topPath, const std::string& text) {
    const uint32_t top = NodeOfPath(topPath);
    if (top == NoDir) return false;
    const std::string needle = FoldedNeedle(text);
    if (IsLoadedPlace(top)) {
        // The root's name is the path the scan was made of, no name of its own.
        const uint32_t loadedTop = top & ~LoadedPlace;
        for (uint32_t i = 1; i < LoadedDirCount(); i++) {
            if (!Holds(LoadedDirName(i), needle)) continue;
            uint32_t d = i;
            while (d != NoDir && d != loadedTop) d = LoadedParent(d);
            if (d == loadedTop) return true;
        }
        return false;
    }
    const DosState& s = State();
    // Node 0 is "/" itself, no directory's own name. Names of other drives
    // (or of directories outside this one) do not count: they would only
    // send the find the long way round.
    for (size_t i = 1; i < s.Dirs.size(); i++) {
        if (Holds(s.NameOf(s.Dirs[i]), needle) && IsAtOrBelow(s, uint32_t(i), top)) return true;
    }
    return false;
}

bool BeginHostNameWalk(HostNameWalk& walk, const std::string& topPath, const std::string& text) {
    walk.Needle = FoldedNeedle(text);
    walk.Places.assign(1, NodeOfPath(topPath));
    const uint32_t top = walk.Places[0];
    if (IsLoadedPlace(top)) return top != LoadedPlace && Holds(LoadedDirName(top & ~LoadedPlace), walk.Needle);
    return top != NoDir && top != 0 && Holds(DirHostName(top), walk.Needle);
}

bool NextHostNameHolds(HostNameWalk& walk, int32_t parent, std::string_view dosName) {
    uint32_t node = NoDir;
    uint64_t code;
    if (parent >= 0 && size_t(parent) < walk.Places.size() && walk.Places[size_t(parent)] != NoDir &&
        PackDosName(dosName, code)) {
        uint32_t up = walk.Places[size_t(parent)];
        if (IsLoadedPlace(up)) {
            uint32_t child = LoadedChildByCode(up & ~LoadedPlace, code);
            walk.Places.push_back(child == NoDir ? NoDir : child | LoadedPlace);
            return child != NoDir && Holds(LoadedDirName(child), walk.Needle);
        }
        node = ChildByCode(up, code);
    }
    walk.Places.push_back(node);
    return node != NoDir && Holds(DirHostName(node), walk.Needle);
}
