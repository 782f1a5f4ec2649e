#include "platform/dosfs/driveexport.h"

#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/readahead.h"
#include "platform/host/exporttree.h"
#include "platform/host/hostfd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

bool ExportDriveScan(int drive, const std::string& hostFile, const char* version, std::string& error) {
    const DriveMapEntry& entry = DriveMapOf(drive);
    if (!entry.Exists) {
        error = "no such drive";
        return false;
    }
    HostFd file;
    int fd = 1;
    if (hostFile != "-") {
        // The user named the file: it is made, or emptied and written.
        file = HostFd(::open(hostFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
        if (!file) {
            error = hostFile + ": " + std::strerror(errno);
            return false;
        }
        fd = file.Get();
    }
    ExportCount count;
    // As many threads as the scan reads ahead with (DORVA_READAHEAD).
    if (!ExportHostTree(entry.HostRoot, fd, true, version, count, error, ReadAheadWorkers())) {
        if (hostFile != "-") error = hostFile + ": " + error;
        return false;
    }
    return true;
}
