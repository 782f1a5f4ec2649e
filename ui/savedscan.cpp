#include "ui/savedscan.h"

#include "ui/frame.h"
#include "ui/messagebox.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/drivemap.h"

bool RefuseOnSavedScan(int drive) {
    if (!DriveIsLoaded(drive)) return false;
    const std::string letter(1, static_cast<char>('A' + drive - 1));
    MessageBox("Sorry, but drive " + letter + ": is a saved scan:", "its files cannot be changed or viewed.", false);
    SetMainArea();
    return true;
}

bool RefuseOnSavedScanPath(const std::string& dosPath) {
    int drive = DosCurrentDrive();
    if (dosPath.size() >= 2 && dosPath[1] == ':') {
        const char c = dosPath[0];
        if (c >= 'A' && c <= 'Z') drive = c - 'A' + 1;
        if (c >= 'a' && c <= 'z') drive = c - 'a' + 1;
    }
    return RefuseOnSavedScan(drive);
}
