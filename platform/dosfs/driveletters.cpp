// Drive letters for the host's mounts, and the drive list DORVA_DRIVES gives.
#include "platform/dosfs/driveletters.h"

#include "platform/host/cp437.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <sys/stat.h>

namespace {

// Fills a 27-slot drive map, in which slots 1 to 26 stand for A to Z, either from mount table
// entries or from a list written by the user. Both builders reset the whole map first, so nothing
// of an earlier one survives. DrivesFromMounts picks the letters itself and names network mounts
// through NetworkNameOf; ParseDriveList takes the letters it is given, checks each directory on
// the host and leaves the network names empty for its caller to fill.
std::string UpperCp437(const std::string& utf8) {
    std::string text = Utf8ToCp437(utf8, '_');
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

std::string NetworkNameOf(const MountInfoEntry& m) {
    std::string server, path;
    const std::string& src = m.Source;
    if (src.rfind("//", 0) == 0) {
        size_t slash = src.find('/', 2);
        server = src.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (slash != std::string::npos) path = src.substr(slash + 1);
    } else {
        // The server ends at the first colon outside brackets, so an IPv6 address keeps its own
        // colons: "[fe80::1]:/data" splits into "[fe80::1]" and "/data". With no such colon the
        // whole source is the server.
        size_t colon = std::string::npos;
        bool bracket = false;
        for (size_t i = 0; i < src.size(); i++) {
            if (src[i] == '[') bracket = true;
            if (src[i] == ']') bracket = false;
            if (src[i] == ':' && !bracket) {
                colon = i;
                break;
            }
        }
        server = src.substr(0, colon);
        if (colon != std::string::npos) path = src.substr(colon + 1);
        // Cut after the split, so an "@" in the path is left alone; "me@[::1]:/x" ends up with the
        // server "::1".
        size_t at = server.rfind('@');
        if (at != std::string::npos) server = server.substr(at + 1);
        if (server.size() >= 2 && server.front() == '[' && server.back() == ']') server = server.substr(1, server.size() - 2);
    }
    if (m.Root != "/" && !m.Root.empty()) path += m.Root;
    std::string name = "\\\\" + server;
    std::string part;
    // Runs one step past the end so that the last part is added too. Empty parts are dropped:
    // "/srv//data/" adds "\srv\data".
    for (size_t i = 0; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '/') {
            if (!part.empty()) name += "\\" + part;
            part.clear();
        } else {
            part += path[i];
        }
    }
    return UpperCp437(name);
}

void DrivesFromMounts(const std::vector<MountInfoEntry>& mounts, const MountProbe& probe, DriveMapEntry (&map)[27]) {
    for (DriveMapEntry& e : map) e = DriveMapEntry{};
    std::map<std::string, size_t> last;  // mount point -> the last mount on it; also sorted
    // A later index overwrites an earlier one: the last mount on a point hides those below it.
    for (size_t i = 0; i < mounts.size(); i++) last[mounts[i].MountPoint] = i;
    std::vector<const MountInfoEntry*> removable, fixed;
    for (const auto& [point, index] : last) {
        const MountInfoEntry& m = mounts[index];
        // Handled before the filters below, so C: exists whatever the root's file system is.
        if (point == "/") {
            map[3].Exists = true;
            map[3].HostRoot.assign(1, '/');
            if (IsNetworkFileSystem(m.FsType)) map[3].NetworkName = NetworkNameOf(m);
            continue;
        }
        if (!IsBrowsableMount(m)) continue;
        // Both probes are optional: without IsReachable a mount counts as reachable, without
        // IsRemovable as fixed. Network mounts are never asked whether they are removable.
        if (probe.IsReachable && !probe.IsReachable(m)) continue;
        bool isRemovable = !IsNetworkFileSystem(m.FsType) && probe.IsRemovable && probe.IsRemovable(m);
        (isRemovable ? removable : fixed).push_back(&m);
    }
    // "/" is C: even when the table does not list it.
    map[3].Exists = true;
    if (map[3].HostRoot.empty()) map[3].HostRoot.assign(1, '/');
    auto place = [&map](int drive, const MountInfoEntry& m, bool isRemovable) {
        map[drive].Exists = true;
        map[drive].Removable = isRemovable;
        map[drive].HostRoot = m.MountPoint;
        if (IsNetworkFileSystem(m.FsType)) map[drive].NetworkName = NetworkNameOf(m);
    };
    size_t r = 0;
    // The index r carries on into the next loop: of three removable mounts the first two become A:
    // and B:, and the third joins the rest.
    for (int drive = 1; drive <= 2 && r < removable.size(); drive++) place(drive, *removable[r++], true);
    std::vector<std::pair<const MountInfoEntry*, bool>> rest;
    for (; r < removable.size(); r++) rest.push_back({removable[r], true});
    for (const MountInfoEntry* m : fixed) rest.push_back({m, false});
    // Removable and fixed mounts were appended as two groups; sorting merges them. Mount points
    // are unique here, so the order is definite.
    std::sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a.first->MountPoint < b.first->MountPoint; });
    int drive = 4;
    for (const auto& [m, isRemovable] : rest) {
        // Mounts left over after Z: get no letter, and nothing is reported.
        if (drive > 26) break;
        place(drive++, *m, isRemovable);
    }
}

// On failure the entries before the bad one stay in the map, so the caller has to discard it.
bool ParseDriveList(const std::string& text, DriveMapEntry (&map)[27], std::string& error) {
    for (DriveMapEntry& e : map) e = DriveMapEntry{};
    bool any = false;
    size_t i = 0;
    // The end position itself is allowed, so "C=/a;" gives one last empty entry, which is skipped;
    // an empty text reaches the check after the loop.
    while (i <= text.size()) {
        size_t end = text.find(';', i);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(i, end - i);
        i = end + 1;
        size_t first = entry.find_first_not_of(" \t");
        if (first == std::string::npos) continue;  // an empty entry, as after a last ";"
        entry = entry.substr(first, entry.find_last_not_of(" \t") - first + 1);
        std::string named = "DORVA_DRIVES entry \"" + entry + "\": ";
        if (entry.size() < 3 || entry[1] != '=') {
            error = named + "expected a drive letter, \"=\" and a host directory";
            return false;
        }
        char letter = entry[0];
        if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z') {
            error = named + "\"" + std::string(1, entry[0]) + "\" is not a drive letter (A to Z)";
            return false;
        }
        int drive = letter - 'A' + 1;
        // The letter is already upper case, so "c=/a;C=/b" is refused as well.
        if (map[drive].Exists) {
            error = named + "drive " + std::string(1, letter) + ": is given twice";
            return false;
        }
        std::string dir = entry.substr(2);
        bool isRemovable = false;
        const std::string suffix = ":removable";
        // The suffix counts in any letter case and only at the very end: "/media/usb:Removable"
        // becomes "/media/usb", marked removable.
        if (dir.size() >= suffix.size()) {
            std::string tail = dir.substr(dir.size() - suffix.size());
            std::transform(tail.begin(), tail.end(), tail.begin(), [](char c) { return char(std::tolower(c)); });
            if (tail == suffix) {
                isRemovable = true;
                dir.resize(dir.size() - suffix.size());
            }
        }
        if (dir.empty() || dir[0] != '/') {
            error = named + "\"" + dir + "\" is not an absolute host directory";
            return false;
        }
        struct stat st;
        char real[PATH_MAX];
        if (::stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            error = named + "\"" + dir + "\" is not a directory";
            return false;
        }
        if (::stat(dir.c_str(), &st) != 0 || !::realpath(dir.c_str(), real)) {
            error = named + "no such directory \"" + dir + "\"";
            return false;
        }
        // The resolved path is stored, free of symlinks, ".." and a trailing slash, so roots can
        // be compared as plain text.
        map[drive].Exists = true;
        map[drive].Removable = isRemovable;
        map[drive].HostRoot = real;
        any = true;
    }
    if (!any) {
        error = "DORVA_DRIVES names no drive";
        return false;
    }
    return true;
}
