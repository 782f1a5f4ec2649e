// Inside the DOS file services: how DOS paths reach host directories.
// Not for use above platform/.
//
// Every host directory the services have reached is a node of one tree of
// host paths (node 0 is "/"); drives are nodes of that tree, so two drives
// that show the same host directory show it with the same names. A node
// keeps the DOS name its directory got in its parent, and the device and
// inode the directory had when its parent was last read: a command that
// changes the disk acts only on the entry that was listed.
//
// Each drive's root is opened once, the first time the drive is used,
// through no symlink, and that descriptor is held for the run. Every later
// open goes from it, beneath it, by host names: no symlink is followed, no
// mount is crossed, and a directory that is a mount point (known from its
// name's mount id when its parent was read) is never opened at all.
#pragma once

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/names83.h"
#include "platform/host/hostdir.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// An owned host file descriptor.
class HostFd {
public:
    HostFd() = default;
    explicit HostFd(int fd) : Value(fd) {}
    ~HostFd();
    HostFd(HostFd&& other) noexcept : Value(other.Value) { other.Value = -1; }
    HostFd& operator=(HostFd&& other) noexcept;
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;
    int Get() const { return Value; }
    int Release() {
        int v = Value;
        Value = -1;
        return v;
    }
    explicit operator bool() const { return Value >= 0; }

private:
    int Value = -1;
};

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

// A DOS path taken apart: the drive and the names from its root, upper
// case, "." and ".." applied (".." stops at the root), relative paths
// joined to the drive's current directory.
struct DosPathParts {
    int Drive = 0;
    std::vector<std::string> Names;
};
// 0, 15 (no such drive) or 3 (empty or malformed).
int SplitDosPath(const std::string& path, DosPathParts& parts);
std::string JoinDosPath(const std::vector<std::string>& names, size_t count);  // "\" or "\A\B"

enum class OpenOutcome { Done, NotFound, MountPoint, Denied };

// The entry that a name of a directory stands for.
struct EntryInfo {
    std::string Host;
    uint64_t Code = 0;      // the DOS name packed; 0 when it is no 8.3 name
    bool Reserved = false;  // the name was handed out (its entry may be gone)
    mode_t Mode = 0;
    int64_t Size = 0;
    time_t ModTime = 0;
    dev_t Device = 0;
    uint64_t Ino = 0;
};

// Resolves a directory path. 0 and the node, or 3.
int ResolveDirectory(DriveAccess& access, const std::vector<std::string>& names, size_t count, uint32_t& dir);
// Opens a node's directory from the drive's held root: for reading its
// entries when `listing`, else O_PATH. A mount point is not opened: it
// gives MountPoint and no descriptor.
OpenOutcome OpenDirectory(DriveAccess& access, uint32_t dir, bool listing, HostFd& fd);
// Whether the directory open on fd is the one the node was listed as
// (device and inode). A node never listed takes fd's identity.
bool IsListedDirectory(uint32_t dir, int fd);
// Whether an entry of a directory (by its DOS name, with the device and
// inode it has now) is the one the last listing of the directory showed.
// True when no listing showed that name.
bool IsListedEntry(uint32_t dir, uint64_t code, dev_t device, uint64_t ino);
// An entry the services made: what a later check compares with.
void NoteMadeEntry(uint32_t dir, uint64_t code, int fd);

// Finds a DOS name in a directory (naming new entries once when it is not
// known yet) and fills the entry's host name and lstat. False when no entry
// has it; `Code` and `Reserved` still tell about the name.
bool FindEntry(DriveAccess& access, uint32_t dir, int dirFd, const std::string& dosName, EntryInfo& entry);
// The host name for an entry the services create under a DOS name that
// FindEntry did not find, and naming it after it was made.
std::string HostNameForNew(uint32_t dir, const EntryInfo& missing);
void NameCreatedEntry(uint32_t dir, const EntryInfo& missing, const std::string& host, bool isDirectory);
// The DOS name of a host entry of a directory, naming new entries once.
bool DosNameOfHostEntry(DriveAccess& access, uint32_t dir, const std::string& host, std::string& dosName);

// One entry as a listing gives it.
struct ListedEntry {
    std::string Host;
    uint64_t Code = 0;
    mode_t Mode = 0;
    int64_t Size = 0;
    time_t ModTime = 0;
    dev_t Device = 0;
    uint64_t Ino = 0;
    bool MountPoint = false;
};
// Reads a directory's entries in host order, each with its DOS name.
// A mount point lists as empty. Outcome as OpenDirectory; the directory's
// own modification time in `dirTime`.
OpenOutcome ListDirectory(DriveAccess& access, uint32_t dir, std::vector<ListedEntry>& entries, time_t& dirTime);

// Nodes: found or made by host name below a parent.
uint32_t ChildDir(uint32_t parent, std::string_view host);
uint32_t DirForHostPath(const std::string& absolute);  // node of an absolute host path
std::string HostPathOf(uint32_t dir);                  // absolute
// Forgets the names of a directory that the services removed.
void ForgetDirectory(uint32_t dir);

// What the tree reading for the report (dostree.cpp) needs of the nodes.
struct DirNodeView {
    uint32_t Parent = NoDir;
    std::string_view Host;
    uint64_t Code = 0;
    dev_t Device = 0;
    uint64_t Ino = 0;
    bool Listed = false;  // the identity is known
    bool MountPoint = false;
};
DirNodeView ViewOfDir(uint32_t dir);
uint32_t ChildByCode(uint32_t parent, uint64_t code);
// Gives a subdirectory of a directory just read its DOS name and what the
// read saw of it.
void SetListedDir(uint32_t node, uint64_t code, dev_t device, uint64_t ino, bool mountPoint);
// Whether names were handed out in the directory beyond its subdirectories
// (then only its name table can name new entries).
bool HasNameTable(uint32_t dir);
// The DOS name the directory's name table gives a host name; false when it
// has none (or the directory has no table).
bool TableNameOf(uint32_t dir, std::string_view host, uint64_t& code);
// Names the subdirectories of a directory through its name table, as a
// listing would: the node and DOS name of every subdirectory found now.
OpenOutcome NameSubdirectoriesOf(DriveAccess& access, uint32_t dir, std::vector<std::pair<uint32_t, uint64_t>>& subdirs);

// Current drive and directories.
int CurrentDriveNumber();
const std::string& CurrentDirectoryText(int drive);  // "\" or "\A\B"
void SetCurrent(int drive, const std::string& dosPath);

// Packing a host time.
uint32_t PackHostTime(time_t t);
// The DOS attribute byte of a host entry (lstat mode).
uint8_t AttributesOfHostEntry(const std::string& host, mode_t mode);

// Memory held by the name state (all directories), and how many
// directories and names it holds.
size_t NameStateBytes(size_t& directories, size_t& names);

// Called when the drive map is reset: everything above is forgotten (the
// held roots are closed), and the drive queries' answers too.
void ResetDosState();
void ResetDriveQueries();
