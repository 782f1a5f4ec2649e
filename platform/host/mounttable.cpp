/*
 * Turns mountinfo text into entries and answers questions about them: whether a mount is worth
 * showing, whether its disk is removable, whether its mount point still shows it, and which mount
 * holds a path. Parsing and classifying work on text alone, while the two probes ask the running
 * system through sysfs and stat. MountHolding relies on the list keeping the order of the text,
 * since the later entry wins a tie.
 */
#include "platform/host/mounttable.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// mountinfo writes blanks, tabs, line feeds and backslashes in names as
// octal escapes.
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); i++) {
        // Three digits must follow, the first at most 3 so that the value fits a byte: \040 gives
        // 0 * 64 + 4 * 8 + 0 = 32, a blank. Any other backslash is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char* p = field.c_str() + i + 1;
            if (p[0] >= '0' && p[0] <= '3' && p[1] >= '0' && p[1] <= '7' && p[2] >= '0' && p[2] <= '7') {
                out += char((p[0] - '0') * 64 + (p[1] - '0') * 8 + (p[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool ReadFlagFile(const std::string& path) {
    std::ifstream in(path);
    char c = 0;
    return in.get(c) && c == '1';
}

bool PathHolds(const std::string& dir, const std::string& path) {
    if (dir == "/") return !path.empty() && path[0] == '/';
    // The slash after the prefix keeps /mnt from holding /mntx. The root has its own case above
    // because its name already ends in that slash.
    return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/');
}

}  // namespace

std::vector<MountInfoEntry> ParseMountInfo(const std::string& text) {
    std::vector<MountInfoEntry> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream words(line);
        std::string word;
        while (words >> word) fields.push_back(word);
        size_t dash = 0;
        // A varying number of optional fields stands between the six fixed ones and the "-", so
        // type and source can only be found from the dash. Zero means that none was found.
        for (size_t i = 6; i < fields.size(); i++) {
            if (fields[i] == "-") {
                dash = i;
                break;
            }
        }
        if (dash == 0 || dash + 2 >= fields.size()) continue;
        MountInfoEntry m;
        char* end = nullptr;
        m.Id = std::strtoull(fields[0].c_str(), &end, 10);
        if (*end) continue;
        m.ParentId = std::strtoull(fields[1].c_str(), &end, 10);
        if (*end) continue;
        size_t colon = fields[2].find(':');
        if (colon == std::string::npos) continue;
        m.Major = unsigned(std::strtoul(fields[2].c_str(), &end, 10));
        // The number must end exactly at the colon: 8:1 passes, 8x:1 is skipped.
        if (end != fields[2].c_str() + colon) continue;
        m.Minor = unsigned(std::strtoul(fields[2].c_str() + colon + 1, &end, 10));
        if (*end) continue;
        m.Root = Unescape(fields[3]);
        m.MountPoint = Unescape(fields[4]);
        m.FsType = fields[dash + 1];
        m.Source = Unescape(fields[dash + 2]);
        if (m.MountPoint.empty() || m.MountPoint[0] != '/') continue;
        mounts.push_back(std::move(m));
    }
    return mounts;
}

bool IsNetworkFileSystem(const std::string& fsType) {
    static const char* const network[] = {"nfs",   "nfs4",       "cifs",      "smb3",          "smbfs",
                                          "ncpfs", "afs",        "9p",        "fuse.sshfs",    "sshfs",
                                          "ceph",  "glusterfs",  "lustre",    "fuse.glusterfs", "fuse.rclone",
                                          "davfs", "fuse.davfs2", "fuse.s3fs", "gpfs",          "fuse.smbnetfs"};
    for (const char* t : network) {
        if (fsType == t) return true;
    }
    return false;
}

bool IsBrowsableMount(const MountInfoEntry& m) {
    if (IsNetworkFileSystem(m.FsType)) return true;
    if (m.FsType == "zfs" || m.FsType == "virtiofs") return true;
    // Images of packages (snaps and the like) are not something to browse.
    if (m.FsType == "squashfs") return false;
    // A squashfs image is usually mounted from a /dev/loop device and would pass here, so its test
    // has to come first.
    return m.Source.rfind("/dev/", 0) == 0;
}

MountProbe HostMountProbe() {
    MountProbe probe;
    probe.IsRemovable = [](const MountInfoEntry& m) {
        std::string dev = "/sys/dev/block/" + std::to_string(m.Major) + ":" + std::to_string(m.Minor);
        char real[PATH_MAX];
        // The entry is a symbolic link; only its resolved path has the disk as the parent
        // directory of a partition (.../sda/sda1 becomes .../sda). A mount without a block device
        // has no entry and counts as not removable.
        if (!::realpath(dev.c_str(), real)) return false;
        std::string dir = real;
        // A partition answers with its disk's flag.
        struct stat st;
        if (::stat((dir + "/partition").c_str(), &st) == 0) dir = dir.substr(0, dir.rfind('/'));
        return ReadFlagFile(dir + "/removable");
    };
    probe.IsReachable = [](const MountInfoEntry& m) {
        struct stat st;
        // Under a covering mount, stat reports the device of the upper file system, which then
        // differs from the one in the entry.
        return ::stat(m.MountPoint.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == makedev(m.Major, m.Minor);
    };
    return probe;
}

const MountInfoEntry* MountHolding(const std::vector<MountInfoEntry>& mounts, const std::string& path, bool hasId,
                                   uint64_t mountId) {
    // An id that is not in the list falls through to the search by path.
    if (hasId) {
        for (const MountInfoEntry& m : mounts) {
            if (m.Id == mountId) return &m;
        }
    }
    const MountInfoEntry* best = nullptr;
    for (const MountInfoEntry& m : mounts) {
        if (!PathHolds(m.MountPoint, path)) continue;
        // Mount points holding the same path are nested, so the longest is the deepest: /home
        // beats / for /home/a. With equal lengths >= takes the later one, which lies on top. The
        // result points into the caller's vector and is valid only while that is unchanged.
        if (!best || m.MountPoint.size() >= best->MountPoint.size()) best = &m;
    }
    return best;
}
