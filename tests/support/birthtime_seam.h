// A file system that keeps no birth time but a generation number per
// inode (as ext2/3 and ext4 with small inodes do), for the tests of what
// tells a directory made again under an old inode number there: while
// armed, every statx call (on any thread) answers without STATX_BTIME, and
// FS_IOC_GETVERSION answers each inode's generation from this seam's table
// (1 for an inode not set; EBADF on an O_PATH descriptor, as the kernel).
//
// The program calls statx and ioctl by the C library's names; this seam's
// definitions take their place in the tests that arm it (linked in only
// with them), and pass every other call on to the kernel.
#pragma once

#include <cstdint>
#include <string>

void HideBirthTimes();
// Disarms it and forgets the generations set.
void ShowBirthTimes();
// The generation FS_IOC_GETVERSION gives from now on for the inode at
// path, as for a directory made again under its number.
void SetGeneration(const std::string& path, uint32_t generation);
// The FS_IOC_GETVERSION calls answered since it was armed.
int GenerationsAsked();
