// The drive table, from the DOS drive queries.
#include "drives/drivetable.h"

#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/drivequery.h"


DriveTable GlobalDriveTable;

namespace {

constexpr size_t MappedFromMax = 40;

// A name handed back by DOS ends at its first zero; longer ones are cut.
std::string NameUpToZero(const std::string& name) {
    std::string s = name.substr(0, name.find('\0'));
    return s.substr(0, MappedFromMax);
}

}  // namespace

int BuildDriveTable(DriveTable& table) {
    int count = 0;
    for (int d = 1; d <= 26; d++) {
        DriveEntry& e = table.Entry[d];
        e.Exists = false;
        e.SavedScan.clear();
        // A saved scan is a fixed drive of its own, whatever the disk the
        // scan was once made of.
        if (DriveIsLoaded(d)) {
            count++;
            e.Exists = true;
            e.Removable = false;
            e.SavedScan = DriveMapOf(d).SavedScan;
            continue;
        }
        // Only the result word counts: error 1 answers as a fixed drive.
        int answer = DosIoctlRemovable(d);
        if (answer == 0 || answer == 1) {
            count++;
            e.Exists = true;
            e.Removable = answer == 0;
        }
    }
    return count;
}

void FindSubstitutedDrives(DriveTable& table) {
    for (int d = 1; d <= 26; d++) {
        DriveEntry& e = table.Entry[d];
        e.Mapped = false;
        e.MappedFrom.clear();
        // Floppies are never asked: that would spin up an empty drive. A
        // saved scan is not asked either: its root is no place on the host.
        if (!e.Exists || e.Removable || !e.SavedScan.empty()) continue;
        std::string root = std::string(1, static_cast<char>('A' + d - 1)) + ":\\";
        std::string canonical;
        if (DosTrueName(root, canonical) == 3) continue;
        e.MappedFrom = NameUpToZero(canonical);
        e.Mapped = e.MappedFrom != root;
    }
}

void FindNetworkDrives(DriveTable& table) {
    for (int index = 0;; index++) {
        DosRedirection r;
        if (!DosRedirectionEntry(index, r) || r.Status != 0) break;
        if (r.DeviceType != 4 || r.LocalName.empty()) continue;
        int d = static_cast<unsigned char>(r.LocalName[0]) - 'A' + 1;
        if (d < 1 || d > 26 || !table.Entry[d].SavedScan.empty()) continue;
        table.Entry[d].Mapped = true;
        table.Entry[d].MappedFrom = NameUpToZero(r.NetworkName);
    }
}
