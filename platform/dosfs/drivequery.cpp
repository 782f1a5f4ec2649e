// The DOS drive queries, answered from the drive map and the mount table.
#include "platform/dosfs/drivequery.h"

#include "platform/dosfs/dirnodes.h"
#include "platform/dosfs/dospath.h"
#include "platform/dosfs/dosstate.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/drivemap.h"
#include "platform/host/hostfd.h"
#include "platform/host/mounttable.h"
#include "platform/dosfs/nametables.h"
#include "platform/dosfs/openbeneath.h"

#include <algorithm>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Where a drive's root lies on its file system: the device and the path
// from the file system's own root, so that bind mounts compare too.
struct FsPlace {
    bool Known = false;
    dev_t Device = 0;
    std::vector<std::string> Path;
};

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t next = path.find('/', i);
        if (next == std::string::npos) next = path.size();
        if (next > i) parts.push_back(path.substr(i, next - i));
        i = next + 1;
    }
    return parts;
}

FsPlace PlaceOf(int drive) {
    FsPlace place;
    DriveAccess access;
    if (OpenDrive(drive, access) != DosOk) return place;
    const std::string& root = DriveMapOf(drive).HostRoot;
    const MountInfoEntry* m = MountHolding(LoadedMounts(), root, access.Mount.HasId, access.Mount.Id);
    place.Known = true;
    if (!m) {
        place.Device = access.Mount.Device;
        place.Path = Components(root);
        return place;
    }
    place.Device = makedev(m->Major, m->Minor);
    place.Path = Components(m->Root);
    std::vector<std::string> below = Components(root);
    size_t skip = Components(m->MountPoint).size();
    for (size_t i = skip; i < below.size(); i++) place.Path.push_back(below[i]);
    return place;
}

// The DOS path in `outer` of the directory `rel` below its root, by the
// 8.3 names find-first shows there; empty when the way crosses a mount or
// does not end at `target` (device and inode).
std::string DosPathWithin(int outer, const std::vector<std::string>& rel, const struct stat& target) {
    DriveAccess access;
    if (OpenDrive(outer, access) != DosOk) return {};
    uint32_t dir = access.RootDir;
    std::string path(1, char('A' + outer - 1));
    path += ':';
    for (const std::string& host : rel) {
        std::string name;
        if (!DosNameOfHostEntry(access, dir, host, name)) return {};
        uint32_t child = ChildDir(dir, host);
        HostFd fd;
        if (OpenDirectory(access, child, false, fd) != OpenOutcome::Done) return {};
        dir = child;
        path += "\\" + name;
        if (&host == &rel.back()) {
            struct stat st;
            if (::fstat(fd.Get(), &st) != 0 || st.st_dev != target.st_dev || st.st_ino != target.st_ino) return {};
        }
    }
    return path;
}

std::string RootNameOf(int drive) {
    std::string plain = std::string(1, char('A' + drive - 1)) + ":\\";
    FsPlace place = PlaceOf(drive);
    if (!place.Known) return plain;
    struct stat target;
    DriveAccess access;
    if (OpenDrive(drive, access) != DosOk || ::fstat(access.Root, &target) != 0) return plain;
    // The drives whose root holds this one on the same file system. As DOS
    // names a substituted drive by the real drive below it, the outermost
    // one that reaches it is taken first.
    std::vector<std::pair<size_t, int>> outers;
    for (int d = 1; d <= 26; d++) {
        if (d == drive || !DriveMapOf(d).Exists) continue;
        FsPlace other = PlaceOf(d);
        if (!other.Known || other.Device != place.Device || other.Path.size() >= place.Path.size()) continue;
        if (!std::equal(other.Path.begin(), other.Path.end(), place.Path.begin())) continue;
        outers.push_back({other.Path.size(), d});
    }
    std::sort(outers.begin(), outers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [depth, outer] : outers) {
        std::vector<std::string> rel(place.Path.begin() + long(depth), place.Path.end());
        std::string name = DosPathWithin(outer, rel, target);
        if (!name.empty()) return name;
    }
    return plain;
}

}  // namespace

int DosIoctlRemovable(int drive) {
    const DriveMapEntry& e = DriveMapOf(drive);
    if (!e.Exists) return 0x0F;
    return e.Removable ? 0 : 1;
}

int DosTrueName(const std::string& path, std::string& canonical) {
    DosPathParts parts;
    int rc = SplitDosPath(path, parts);
    if (rc != DosOk) return rc == DosInvalidDrive ? DosInvalidDrive : DosPathNotFound;
    // Asked once per drive: the answer stays what it was for the run.
    std::string& root = State().TrueRoot[parts.Drive];
    if (root.empty()) root = RootNameOf(parts.Drive);
    canonical = root;
    for (const std::string& name : parts.Names) {
        if (canonical.back() != '\\') canonical += '\\';
        canonical += name;
    }
    return DosOk;
}

bool DosRedirectionEntry(int index, DosRedirection& entry) {
    int seen = 0;
    for (int d = 1; d <= 26; d++) {
        const DriveMapEntry& e = DriveMapOf(d);
        if (!e.Exists || e.NetworkName.empty()) continue;
        if (seen++ < index) continue;
        entry.Status = 0;
        entry.DeviceType = 4;
        entry.LocalName = std::string(1, char('A' + d - 1)) + ":";
        entry.NetworkName = e.NetworkName;
        return true;
    }
    return false;
}

uint8_t DosNetworkInstallCheck() {
    for (int d = 1; d <= 26; d++) {
        if (DriveMapOf(d).Exists && !DriveMapOf(d).NetworkName.empty()) return 0xFF;
    }
    return 0;
}
