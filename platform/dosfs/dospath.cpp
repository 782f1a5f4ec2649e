// DOS paths: taken apart into a drive and names, and resolved name by name
// to the host directory nodes.
#include "platform/dosfs/dospath.h"

#include "platform/dosfs/currentdir.h"
#include "platform/dosfs/dirnodes.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/names83.h"
#include "platform/dosfs/nametables.h"

#include <string_view>

int SplitDosPath(const std::string& path, DosPathParts& parts) {
    InitCurrent();
    size_t i = 0;
    int drive;
    if (path.size() >= 2 && path[1] == ':') {
        char c = path[0];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') return DosInvalidDrive;
        drive = c - 'A' + 1;
        i = 2;
    } else {
        drive = CurrentDriveNumber();
    }
    if (!DriveMapOf(drive).Exists) return DosInvalidDrive;
    parts.Drive = drive;
    parts.Names.clear();
    auto addNames = [&parts](std::string_view text) {
        size_t k = 0;
        // The text is cut at either slash. The test is <= because a trailing slash leaves k equal
        // to the size: "A\" gives "A", then an empty name that is skipped, and then k passes the
        // end.
        while (k <= text.size()) {
            size_t end = text.find_first_of("\\/", k);
            if (end == std::string_view::npos) end = text.size();
            std::string name(text.substr(k, end - k));
            k = end + 1;
            if (name.empty() || name == ".") continue;
            if (name == "..") {
                if (!parts.Names.empty()) parts.Names.pop_back();
                continue;
            }
            for (char& c : name) {
                if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            }
            parts.Names.push_back(std::move(name));
        }
    };
    bool absolute = i < path.size() && (path[i] == '\\' || path[i] == '/');
    // The current directory goes through the same steps first, so a ".." in the path can climb out
    // of it. With "\DOS\SUB" current, "C:..\X" gives DOS, SUB, then drops SUB and adds X, leaving
    // DOS and X.
    if (!absolute) addNames(CurrentDirectoryText(drive));
    addNames(std::string_view(path).substr(i));
    return DosOk;
}

// Only the first count names are joined: DOS and SUB with a count of 1 give "\DOS".
std::string JoinDosPath(const std::vector<std::string>& names, size_t count) {
    if (count == 0) return "\\";
    std::string text;
    for (size_t i = 0; i < count; i++) text += "\\" + names[i];
    return text;
}

// Walks down from the drive's root one name at a time. A count of 0 gives the root itself, and dir
// is written only on success.
int ResolveDirectory(DriveAccess& access, const std::vector<std::string>& names, size_t count, uint32_t& dir) {
    uint32_t cur = access.RootDir;
    std::string host;
    for (size_t k = 0; k < count; k++) {
        uint64_t code;
        if (!PackDosName(names[k], code)) return DosPathNotFound;
        uint32_t child = ChildByCode(cur, code);
        // No node carries this code yet, so the host name is looked up in the directory, and the
        // node is given the code for later lookups.
        if (child == NoDir) {
            bool reserved;
            if (!HostNameIn(access, cur, code, host, reserved)) return DosPathNotFound;
            child = ChildDir(cur, host);
            SetDirCode(child, code);
        }
        cur = child;
    }
    dir = cur;
    return DosOk;
}
