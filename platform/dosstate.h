// Inside the DOS file services: how DOS paths reach host directories.
// Not for use above platform/.
//
// Every host directory the services have reached is a node of one tree of
// host paths (node 0 is "/"); a node keeps the 8.3 names handed out in its
// directory. Drives are nodes of that tree, so two drives that show the
// same host directory show it with the same names. A DOS path resolves by
// looking each component up in its parent's names: no directory is read
// again once its names are known, except to name entries that are new.
#pragma once

#include "platform/names83.h"

#include <cstdint>
#include <ctime>
#include <memory>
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

constexpr uint32_t NoDir = 0xFFFFFFFFu;

// A drive opened for one operation: its root descriptor and the mount that
// every directory of the drive must be on.
struct DriveAccess {
    int Drive = 0;
    HostFd Root;  // O_PATH
    uint32_t RootDir = NoDir;
    bool HasMountId = false;
    uint64_t MountId = 0;
    dev_t Device = 0;
};

// 0 done, 15 no such drive, 21 the root cannot be reached (media gone).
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
};

// Resolves a directory path. 0 and the node, or 3.
int ResolveDirectory(DriveAccess& access, const std::vector<std::string>& names, size_t count, uint32_t& dir);
// Opens a node's directory on the drive: for reading its entries when
// `listing`, else O_PATH. A directory on another mount is a MountPoint
// (the descriptor is still given, for its time and for changing into it).
OpenOutcome OpenDirectory(DriveAccess& access, uint32_t dir, bool listing, HostFd& fd);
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
};
// Reads a directory's entries in host order, each with its DOS name.
// A mount point lists as empty. Outcome as OpenDirectory; the directory's
// own modification time in `dirTime`.
OpenOutcome ListDirectory(DriveAccess& access, uint32_t dir, std::vector<ListedEntry>& entries, time_t& dirTime);

uint32_t ChildDir(uint32_t parent, std::string_view host);
uint32_t DirForHostPath(const std::string& absolute);  // node of an absolute host path
std::string HostPathOf(uint32_t dir);                  // absolute
// The names from a drive's root to a node, as host names.
bool HostNamesBelow(uint32_t root, uint32_t dir, std::vector<const std::string*>& names);
// Forgets the names of a directory that the services removed.
void ForgetDirectory(uint32_t dir);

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

// Called when the drive map is reset: everything above is forgotten, and
// the drive queries' answers too.
void ResetDosState();
void ResetDriveQueries();
