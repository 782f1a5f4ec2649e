// The drive map: DORVA_DRIVES when set, else the host's mount table.
#include "platform/dosfs/drivemap.h"

#include "platform/dosfs/driveletters.h"
#include "platform/dosfs/drivemapstate.h"
#include "platform/host/cp437.h"
#include "platform/host/hostdir.h"
#include "platform/host/hostfd.h"
#include "platform/host/textescape.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds the drive map once and answers lookups from it. LoadDriveMap reads the mount table and
// fills the letters from DORVA_DRIVES or from the mounts; MapHostDirectory may then add single
// directories. Both work on the one state behind DriveMapInPlace, whose stored mount table also
// supplies the network names of directories mapped later.
std::string ReadWholeFile(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A drive given by DORVA_DRIVES on a network file system answers with the
// share and the directories below it.
std::string NetworkNameOfDirectory(const std::vector<MountInfoEntry>& mounts, const std::string& dir) {
    // Opened only to learn which mount holds the directory; O_PATH needs no read permission on it.
    HostFd fd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    HostMount mount;
    if (fd) mount = MountOfFd(fd.Get());
    const MountInfoEntry* m = MountHolding(mounts, dir, mount.HasId, mount.Id);
    if (!m || !IsNetworkFileSystem(m->FsType)) return {};
    std::string name = NetworkNameOf(*m);
    if (dir.size() > m->MountPoint.size() && dir.compare(0, m->MountPoint.size(), m->MountPoint) == 0) {
        // Skips the mount point and its slash; "/" is itself the slash, hence 1. For "/mnt/nas"
        // and "/mnt/nas/pub/a" the rest is "pub/a", which adds "\PUB\A".
        std::string rest = dir.substr(m->MountPoint == "/" ? 1 : m->MountPoint.size() + 1);
        std::string part;
        for (size_t i = 0; i <= rest.size(); i++) {
            if (i == rest.size() || rest[i] == '/') {
                if (!part.empty()) {
                    std::string upper = Utf8ToCp437(part, '_');
                    for (char& c : upper) {
                        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
                    }
                    name += "\\" + upper;
                }
                part.clear();
            } else {
                part += rest[i];
            }
        }
    }
    return name;
}

}  // namespace

bool LoadDriveMap(std::string& error) {
    DriveMapState& s = DriveMapInPlace();
    if (s.Loaded) return true;
    // Read before the choice below, since both branches need the mounts.
    s.Mounts = ParseMountInfo(ReadWholeFile("/proc/self/mountinfo"));
    const char* given = std::getenv("DORVA_DRIVES");
    if (given && *given) {
        if (!ParseDriveList(given, s.Map, error)) {
            // The message quotes the user's entry, which may hold anything.
            error = EscapeControlBytes(error);
            // Drops the entries parsed before the bad one. Loaded stays false, so a further call
            // tries again.
            for (DriveMapEntry& e : s.Map) e = DriveMapEntry{};
            return false;
        }
        for (int d = 1; d <= 26; d++) {
            if (s.Map[d].Exists) s.Map[d].NetworkName = NetworkNameOfDirectory(s.Mounts, s.Map[d].HostRoot);
        }
    } else {
        DrivesFromMounts(s.Mounts, HostMountProbe(), s.Map);
    }
    s.Loaded = true;
    return true;
}

int MapHostDirectory(const std::string& dir, std::string& error, std::string& cause) {
    error.clear();
    cause.clear();
    DriveMapState& s = DriveMapInPlace();
    struct stat st;
    char real[PATH_MAX];
    if (dir.empty()) {
        cause = std::strerror(ENOENT);
        return 0;
    }
    if (::stat(dir.c_str(), &st) != 0) {
        cause = std::strerror(errno);
        return 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        cause = std::strerror(ENOTDIR);
        return 0;
    }
    if (!::realpath(dir.c_str(), real)) {
        cause = std::strerror(errno);
        return 0;
    }
    // Roots are compared as text, which works because both sides are resolved paths. If several
    // drives share a root, the lowest letter wins.
    for (int d = 1; d <= 26; d++) {
        if (s.Map[d].Exists && s.Map[d].HostRoot == real) return d;
    }
    // Starts at D:, so A: to C: are not handed out even when free.
    for (int d = 4; d <= 26; d++) {
        if (s.Map[d].Exists) continue;
        s.Map[d].Exists = true;
        s.Map[d].HostRoot = real;
        s.Map[d].NetworkName = NetworkNameOfDirectory(s.Mounts, real);
        return d;
    }
    // Only this failure sets the error text and leaves the cause empty, which lets the caller tell
    // it from a bad directory.
    error = "no drive letter is free for \"" + EscapeControlBytes(dir) + "\" (D: to Z: are all in use)";
    return 0;
}

const DriveMapEntry& DriveMapOf(int drive) {
    // Static, so the reference returned for a number out of range stays valid.
    static const DriveMapEntry none;
    if (drive < 1 || drive > 26) return none;
    return DriveMapInPlace().Map[drive];
}

const std::vector<MountInfoEntry>& LoadedMounts() { return DriveMapInPlace().Mounts; }

bool DriveIsLoaded(int drive) { return !DriveMapOf(drive).SavedScan.empty(); }
