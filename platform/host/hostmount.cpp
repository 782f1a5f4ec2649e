#include "platform/host/hostmount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

HostMount MountOfFd(int fd) {
    HostMount m;
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &sx) == 0) {
        m.Device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        if (sx.stx_mask & STATX_MNT_ID) {
            m.HasId = true;
            m.Id = sx.stx_mnt_id;
        }
        return m;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0) m.Device = st.st_dev;
    return m;
}

void LearnFileSystem(int fd, HostMount& mount) {
    // Those whose reading is known here: ext2/3/4 and tmpfs emit entries
    // until the buffer is full or the directory ends, and at the end the
    // last record's next position is the end's own (an error midway leaves
    // a short read too, and the next call gives the error, which ends a
    // reading as the end does; a signal for the thread cuts a call short
    // anywhere, never at the end's position); ext4's indexed directories
    // go in hash order, each position the hash of the entry there.
    constexpr long Ext = 0xEF53, Tmpfs = 0x01021994;
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return;
    mount.WholeReads = fs.f_type == Ext || fs.f_type == Tmpfs;
    mount.HashPositions = fs.f_type == Ext;
}

bool SameMount(const HostMount& a, const HostMount& b) {
    return (a.HasId && b.HasId) ? a.Id == b.Id : a.Device == b.Device;
}
