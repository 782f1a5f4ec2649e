// Inside the DOS file services: each drive's held root, and opening its
// directories beneath it. Not for use above platform/.
//
// Each drive's root is opened once, the first time the drive is used,
// through no symlink, and that descriptor is held for the run. Every later
// open goes from it, beneath it, by host names: no symlink is followed, no
// mount is crossed, and a directory that is a mount point (known from its
// name's mount id when its parent was read) is never opened at all.
#pragma once

#include "platform/dosfs/dostypes.h"
#include "platform/host/hostfd.h"
#include "platform/host/hostdir.h"

#include <cstdint>
#include <sys/types.h>

// A drive as one operation uses it: its held root and the mount that every
// directory of the drive must be on.
struct DriveAccess {
    int Drive = 0;
    int Root = -1;  // O_PATH, held by the services for the run
    uint32_t RootDir = NoDir;
    HostMount Mount;
    dev_t RootDevice = 0;
    uint64_t RootIno = 0;
};

// 0 done, 15 no such drive, 21 the root cannot be reached (media gone, the
// root removed, or a symlink where the root was when it was first opened).
int OpenDrive(int drive, DriveAccess& access);

enum class OpenOutcome { Done, NotFound, MountPoint, Denied };

// Opens a node's directory from the drive's held root: for reading its
// entries when `listing`, else O_PATH. A mount point is not opened: it
// gives MountPoint and no descriptor.
OpenOutcome OpenDirectory(DriveAccess& access, uint32_t dir, bool listing, HostFd& fd);
// Whether the directory open on fd is the one the node was listed as
// (device, inode and, where known, its stamp: a directory made since the
// listing that got the old inode number back is another). A node never
// listed takes fd's identity.
bool IsListedDirectory(uint32_t dir, int fd);

// Device, inode and stamp (StampOfStatx) of an open descriptor; false when
// statx fails.
bool StampedIdentityOfFd(int fd, dev_t& device, uint64_t& ino, uint64_t& stamp);
// Whether what a descriptor is now is the identity recorded: a stamp not
// recorded (0) is not compared.
bool SameStampedIdentity(dev_t device, uint64_t ino, uint64_t stamp, dev_t nowDevice, uint64_t nowIno,
                         uint64_t nowStamp);
