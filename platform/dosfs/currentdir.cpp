// The current drive and directories.
#include "platform/dosfs/currentdir.h"

#include "platform/dosfs/dirnodes.h"
#include "platform/dosfs/dosstate.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/drivemap.h"
#include "platform/host/hostfd.h"
#include "platform/dosfs/nametables.h"
#include "platform/dosfs/openbeneath.h"

#include <climits>
#include <unistd.h>
#include <vector>

void InitCurrent() {
    DosState& s = State();
    if (s.CurrentKnown) return;
    // Set before the work, so that an early return below leaves the defaults in force and is not
    // tried again.
    s.CurrentKnown = true;
    for (std::string& dir : s.CurrentDir) dir.assign(1, '\\');
    s.CurrentDrive = 0;
    // The first existing drive from C up; failing that A, then B, and C even when no drive exists.
    for (int d = 1; d <= 26 && !s.CurrentDrive; d++) {
        if (d >= 3 && DriveMapOf(d).Exists) s.CurrentDrive = d;
    }
    if (!s.CurrentDrive) s.CurrentDrive = DriveMapOf(1).Exists ? 1 : DriveMapOf(2).Exists ? 2 : 3;

    std::vector<char> buffer(PATH_MAX);
    if (!::getcwd(buffer.data(), buffer.size())) return;
    std::string cwd = buffer.data();
    int best = 0;
    size_t bestLength = 0;
    for (int d = 1; d <= 26; d++) {
        const DriveMapEntry& e = DriveMapOf(d);
        if (!e.Exists) continue;
        const std::string& root = e.HostRoot;
        // The added slash keeps /srv/database out of a drive rooted at /srv/data; the root "/"
        // already ends in one.
        bool inside = root == "/" || cwd == root || cwd.compare(0, root.size() + 1, root + "/") == 0;
        // The deepest root wins; of equal roots, the lowest drive letter.
        if (inside && (best == 0 || root.size() > bestLength)) {
            best = d;
            bestLength = root.size();
        }
    }
    if (!best) return;
    s.CurrentDrive = best;
    DriveAccess a;
    if (OpenDrive(best, a) != DosOk) return;
    // For /srv/data/a/b on a drive rooted at /srv/data this is /a/b, whose leading slash gives an
    // empty piece that the loop skips.
    std::string rest = bestLength < cwd.size() ? cwd.substr(bestLength) : std::string();
    uint32_t dir = a.RootDir;
    std::string dos;
    size_t i = 0;
    while (i < rest.size()) {
        size_t next = rest.find('/', i);
        if (next == std::string::npos) next = rest.size();
        std::string host = rest.substr(i, next - i);
        i = next + 1;
        if (host.empty()) continue;
        std::string name;
        // A part without a DOS name, or one that cannot be opened, ends the walk, and the
        // directories reached above it become the current one.
        if (!DosNameOfHostEntry(a, dir, host, name)) break;
        uint32_t child = ChildDir(dir, host);
        HostFd fd;
        if (OpenDirectory(a, child, false, fd) != OpenOutcome::Done) break;
        dir = child;
        dos += "\\" + name;
    }
    if (!dos.empty()) s.CurrentDir[best] = dos;
}

int CurrentDriveNumber() {
    InitCurrent();
    return State().CurrentDrive;
}

const std::string& CurrentDirectoryText(int drive) {
    InitCurrent();
    static const std::string root = "\\";
    if (drive < 1 || drive > 26) return root;
    return State().CurrentDir[drive];
}

// InitCurrent comes first, or the next call to read the drive or directory would overwrite what is
// set here. The drive must be 1 to 26, as it indexes CurrentDir.
void SetCurrent(int drive, const std::string& dosPath) {
    InitCurrent();
    State().CurrentDrive = drive;
    State().CurrentDir[drive] = dosPath;
}
