// DOS file services on named entries: attributes, erase, the current
// directory, open files and the printer ports, space, host paths.
#include "platform/dosfs/dosfiles.h"

#include "platform/dosfs/currentdir.h"
#include "platform/dosfs/dirnodes.h"
#include "platform/dosfs/dosfind.h"
#include "platform/dosfs/dospath.h"
#include "platform/dosfs/dosstate.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/entrytarget.h"
#include "platform/dosfs/loadedfind.h"
#include "platform/dosfs/loadedscan.h"
#include "platform/host/hostfd.h"
#include "platform/dosfs/nametables.h"
#include "platform/dosfs/openbeneath.h"
#include "platform/dosfs/dosdevices.h"
#include "platform/host/printerport.h"
#include "platform/dosfs/recentlistings.h"
#include "platform/host/hostdir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The reason a result code gives when nothing more was said.
void ExplainCode(int rc) {
    if (rc == DosOk || !LastFailure().empty()) return;
    switch (rc) {
        case DosFileNotFound:
            LastFailure() = "No such file";
            break;
        case DosPathNotFound:
            LastFailure() = "No such directory";
            break;
        case DosInvalidDrive:
            LastFailure() = "No such drive";
            break;
        default:
            LastFailure() = "Access denied";
            break;
    }
}

bool ReadOnlyMode(mode_t mode) { return !S_ISLNK(mode) && !(mode & S_IWUSR); }

// Removes the name only: the file itself, which other names may reach, is
// neither opened nor changed.
int EraseEntry(const std::string& path, bool evenReadOnly) {
    LastFailure().clear();
    EntryTarget t;
    int rc = LocateExistingEntry(path, t, true);
    if (rc == DosOk && S_ISDIR(t.Entry.Mode)) rc = Refuse(DosAccessDenied, "It is a directory");
    if (rc == DosOk && !evenReadOnly && ReadOnlyMode(t.Entry.Mode)) rc = Refuse(DosAccessDenied, "The file is read-only");
    if (rc == DosOk && ::unlinkat(t.DirFd.Get(), t.Entry.Host.c_str(), 0) != 0) {
        int error = errno;
        rc = RefuseErase(error == ENOENT ? DosFileNotFound : DosAccessDenied, error);
    }
    ExplainCode(rc);
    return rc;
}

// The host name a new entry gets. False for a name that is not 8.3.
bool NewHostName(const EntryTarget& t, std::string& host) {
    if (!t.Entry.Code) return false;
    host = HostNameForNew(t.Dir, t.Entry);
    return true;
}

// ---- open files ----

enum class FileKind { Closed, File, Pipe, Text, Null };

struct OpenFile {
    FileKind Kind = FileKind::Closed;
    int Fd = -1;
    pid_t Child = -1;
    std::string Text;  // a symlink reads as its target
    size_t TextAt = 0;
};

std::vector<OpenFile>& Files() {
    static std::vector<OpenFile> files;
    return files;
}

int NewHandle(OpenFile file) {
    std::vector<OpenFile>& files = Files();
    for (size_t i = 0; i < files.size(); i++) {
        if (files[i].Kind == FileKind::Closed) {
            files[i] = std::move(file);
            return int(i);
        }
    }
    files.push_back(std::move(file));
    return int(files.size() - 1);
}

// A handle for a host file descriptor (a file or a printer device).
int NewFileHandle(int fd) {
    OpenFile f;
    f.Kind = FileKind::File;
    f.Fd = fd;
    return NewHandle(std::move(f));
}

OpenFile* FileOf(int handle) {
    std::vector<OpenFile>& files = Files();
    if (handle < 0 || size_t(handle) >= files.size() || files[size_t(handle)].Kind == FileKind::Closed) return nullptr;
    return &files[size_t(handle)];
}

// A handle for an open printer port.
int OpenPrinterHandle(int port, int& handle) {
    PrinterStream p;
    int rc = OpenPrinter(port, p);
    if (rc != DosOk) return rc;
    if (p.Child < 0) {
        handle = NewFileHandle(p.Fd);
        return DosOk;
    }
    OpenFile f;
    f.Kind = FileKind::Pipe;
    f.Fd = p.Fd;
    f.Child = p.Child;
    handle = NewHandle(std::move(f));
    return DosOk;
}

// A handle for the device NUL: writes go nowhere, reads find the end.
int NewNullHandle() {
    OpenFile f;
    f.Kind = FileKind::Null;
    return NewHandle(std::move(f));
}

// Whether the entry under the name now is still the one found.
bool StillTheEntry(const EntryTarget& t) {
    struct statx sx;
    if (::statx(t.DirFd.Get(), t.Entry.Host.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_INO | STATX_BTIME | STATX_CTIME, &sx) != 0) {
        return false;
    }
    return makedev(sx.stx_dev_major, sx.stx_dev_minor) == t.Entry.Device && sx.stx_ino == t.Entry.Ino &&
           StampOfEntry(t.DirFd.Get(), t.Entry.Host.c_str(), sx, t.Access.Mount) == t.Entry.Stamp;
}

// An existing file is never written into: a new one is made beside it
// under a name of its own and renamed over it, beneath the held directory.
// The old file loses this name only; another name of it (a hard link that
// may lie outside the drive) reaches it as it was.
int ReplaceFile(const EntryTarget& t, int& fd) {
    if (!S_ISREG(t.Entry.Mode)) return Refuse(DosAccessDenied, "It is not a plain file");
    if (ReadOnlyMode(t.Entry.Mode)) return Refuse(DosAccessDenied, "The file is read-only");
    const int dir = t.DirFd.Get();
    std::string temp;
    for (int attempt = 0; fd < 0 && attempt < 100; attempt++) {
        temp = ".dorva-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".new";
        fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return RefuseByHost(DosAccessDenied, errno);
    }
    if (fd < 0) return Refuse(DosAccessDenied, "No free name for the new file");
    // The old file's permission bits, so a private report stays private.
    ::fchmod(fd, t.Entry.Mode & 0777);
    int rc = DosOk;
    if (!StillTheEntry(t)) {
        rc = Refuse(DosAccessDenied, "It changed since the listing");
    } else if (::renameat(dir, temp.c_str(), dir, t.Entry.Host.c_str()) != 0) {
        rc = RefuseByHost(DosAccessDenied, errno);
    }
    if (rc != DosOk) {
        ::unlinkat(dir, temp.c_str(), 0);
        ::close(fd);
        fd = -1;
        return rc;
    }
    NoteMadeEntry(t.Dir, t.Entry.Code, fd);
    return DosOk;
}

int CreateNewFile(const EntryTarget& t, int& fd) {
    std::string host;
    if (!NewHostName(t, host)) return Refuse(DosPathNotFound, "Not a DOS file name");
    fd = ::openat(t.DirFd.Get(), host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return RefuseByHost(DosAccessDenied, errno);
    NameCreatedEntry(t.Dir, t.Entry, host, false);
    NoteMadeEntry(t.Dir, t.Entry.Code, fd);
    return DosOk;
}

}  // namespace

int DosGetAttributes(const std::string& path, uint8_t& attr) {
    EntryTarget t;
    int rc = LocateEntry(path, t, false);
    if (rc != DosOk) return rc;
    if (t.IsRoot) {
        attr = AttrDirectory;
        return DosOk;
    }
    if (!t.Found) return DosFileNotFound;
    attr = AttributesOfHostEntry(t.Entry.Host, t.Entry.Mode);
    return DosOk;
}

int DosErase(const std::string& path) { return EraseEntry(path, false); }

int DosEraseEvenReadOnly(const std::string& path) { return EraseEntry(path, true); }

std::string DosLastFailure() { return LastFailure(); }

int DosChangeDirectory(const std::string& path) {
    DosPathParts parts;
    int rc = SplitDosPath(path, parts);
    if (rc != DosOk) return rc;
    DriveAccess access;
    rc = OpenDrive(parts.Drive, access);
    if (rc != DosOk) return rc;
    uint32_t dir;
    if (ResolveDirectory(access, parts.Names, parts.Names.size(), dir) != DosOk) return DosPathNotFound;
    HostFd fd;
    // A mount point shows as an empty directory of this drive; the host
    // cannot stand in it without entering the other mount, so it is refused.
    if (OpenDirectory(access, dir, false, fd) != OpenOutcome::Done) return DosPathNotFound;
    if (!IsListedDirectory(dir, fd.Get())) return DosAccessDenied;
    // The host follows, so that a command run from here starts here; by
    // descriptor, so that depth does not matter.
    if (::fchdir(fd.Get()) != 0) return DosAccessDenied;
    SetCurrent(parts.Drive, JoinDosPath(parts.Names, parts.Names.size()));
    return DosOk;
}

int DosCurrentDrive() { return CurrentDriveNumber(); }

std::string DosCurrentDirectoryOf(int drive) {
    if (drive == 0) drive = CurrentDriveNumber();
    return CurrentDirectoryText(drive);
}

int DosOpen(const std::string& path, int mode, int& handle) {
    handle = -1;
    if (mode < DosReadOnly || mode > DosReadWrite) return DosAccessDenied;
    DosDevice device = DeviceOfName(path);
    if (device != DosDevice::None) {
        // Devices are only written to; no name of a device is a file.
        if (mode == DosReadOnly || device == DosDevice::Unreachable) return DosAccessDenied;
        if (device == DosDevice::Null) {
            handle = NewNullHandle();
            return DosOk;
        }
        return OpenPrinterHandle(device == DosDevice::Lpt1 ? 1 : 2, handle);
    }
    bool writing = mode != DosReadOnly;
    EntryTarget t;
    int rc = LocateExistingEntry(path, t, writing);
    if (rc != DosOk) return rc;
    if (S_ISDIR(t.Entry.Mode)) return DosAccessDenied;
    if (S_ISLNK(t.Entry.Mode)) {
        // Links are not followed: a link is a file holding its target.
        if (writing) return DosAccessDenied;
        std::string target(size_t(t.Entry.Size) + 1, '\0');
        ssize_t n = ::readlinkat(t.DirFd.Get(), t.Entry.Host.c_str(), target.data(), target.size());
        if (n < 0) return DosAccessDenied;
        target.resize(size_t(n));
        OpenFile f;
        f.Kind = FileKind::Text;
        f.Text = std::move(target);
        handle = NewHandle(std::move(f));
        return DosOk;
    }
    if (writing && ReadOnlyMode(t.Entry.Mode)) return DosAccessDenied;
    // A write through one name would change what every other name of the
    // file reaches, wherever those lie.
    if (writing && t.Entry.Links > 1) return DosAccessDenied;
    int flags = mode == DosReadOnly ? O_RDONLY : mode == DosWriteOnly ? O_WRONLY : O_RDWR;
    // Not blocking: a pipe in the tree must not hang the program.
    int fd = ::openat(t.DirFd.Get(), t.Entry.Host.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return DosAccessDenied;
    if (writing && !IsEntryFd(t, fd)) {
        ::close(fd);
        return DosAccessDenied;
    }
    handle = NewFileHandle(fd);
    return DosOk;
}

int DosCreate(const std::string& path, int& handle) {
    handle = -1;
    LastFailure().clear();
    DosDevice device = DeviceOfName(path);
    if (device == DosDevice::Null) {
        handle = NewNullHandle();
        return DosOk;
    }
    if (device == DosDevice::Unreachable) return Refuse(DosAccessDenied, "No such device");
    if (device != DosDevice::None) return OpenPrinterHandle(device == DosDevice::Lpt1 ? 1 : 2, handle);
    EntryTarget t;
    int rc = LocateEntry(path, t, true);
    if (rc == DosOk && (t.IsRoot || t.ParentIsMountPoint)) rc = Refuse(DosAccessDenied, "No file can be made there");
    int fd = -1;
    if (rc == DosOk) rc = t.Found ? ReplaceFile(t, fd) : CreateNewFile(t, fd);
    ExplainCode(rc);
    if (rc != DosOk) return rc;
    handle = NewFileHandle(fd);
    return DosOk;
}

int DosRead(int handle, void* buffer, size_t count, size_t& got) {
    got = 0;
    OpenFile* f = FileOf(handle);
    if (!f) return DosInvalidHandle;
    if (f->Kind == FileKind::Text) {
        size_t n = std::min(count, f->Text.size() - f->TextAt);
        f->Text.copy(static_cast<char*>(buffer), n, f->TextAt);
        f->TextAt += n;
        got = n;
        return DosOk;
    }
    if (f->Kind == FileKind::Null) return DosOk;
    if (f->Kind == FileKind::Pipe) return DosAccessDenied;
    for (;;) {
        ssize_t n = ::read(f->Fd, buffer, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) n = 0;  // nothing waiting in a pipe: its end, for now
        if (n < 0) return DosAccessDenied;
        got = size_t(n);
        return DosOk;
    }
}

int DosWrite(int handle, const void* buffer, size_t count) {
    OpenFile* f = FileOf(handle);
    if (!f) return DosInvalidHandle;
    if (f->Kind == FileKind::Text) return DosAccessDenied;
    if (f->Kind == FileKind::Null) return DosOk;
    const char* data = static_cast<const char*>(buffer);
    if (f->Kind == FileKind::Pipe) return WritePrinter(PrinterStream{f->Fd, f->Child}, data, count);
    return WriteAll(f->Fd, data, count);
}

int DosClose(int handle) {
    OpenFile* f = FileOf(handle);
    if (!f) return DosInvalidHandle;
    int rc = DosOk;
    if (f->Kind == FileKind::Pipe) {
        PrinterStream p{f->Fd, f->Child};
        rc = ClosePrinter(p);
    } else if (f->Fd >= 0) {
        ::close(f->Fd);
    }
    *f = OpenFile{};
    return rc;
}

int64_t DosFreeSpace(int drive) {
    DriveAccess access;
    if (OpenDrive(drive, access) != DosOk) return -1;
    struct statvfs vfs;
    if (::fstatvfs(access.Root, &vfs) != 0) return -1;
    return int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
}

int64_t DosTotalSpace(int drive) {
    DriveAccess access;
    if (OpenDrive(drive, access) != DosOk) return -1;
    struct statvfs vfs;
    if (::fstatvfs(access.Root, &vfs) != 0) return -1;
    return int64_t(vfs.f_blocks) * int64_t(vfs.f_frsize);
}

namespace {

// Whether a host path, walked from "/" now and through no symlink, ends at
// the entry given: a path handed to the host must not lead anywhere else
// than where the services would go.
bool HostPathLeadsTo(const std::string& path, dev_t device, uint64_t ino) {
    HostFd cur(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    size_t i = 0;
    while (cur && i < path.size()) {
        size_t next = path.find('/', i);
        if (next == std::string::npos) next = path.size();
        if (next > i) {
            std::string name = path.substr(i, next - i);
            cur = HostFd(::openat(cur.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        }
        i = next + 1;
    }
    dev_t d;
    uint64_t n;
    return cur && IdentityOfFd(cur.Get(), d, n) && d == device && n == ino;
}

}  // namespace

std::string DosHostPath(const std::string& path) {
    EntryTarget t;
    if (LocateEntry(path, t, false) != DosOk) return {};
    if (t.IsRoot) {
        const std::string& root = DriveMapOf(t.Parts.Drive).HostRoot;
        return HostPathLeadsTo(root, t.Access.RootDevice, t.Access.RootIno) ? root : std::string();
    }
    if (!t.Found) return {};
    std::string dir = HostPathOf(t.Dir);
    std::string host = (dir == "/" ? "" : dir) + "/" + t.Entry.Host;
    return HostPathLeadsTo(host, t.Entry.Device, t.Entry.Ino) ? host : std::string();
}


std::string DosShownPath(const std::string& path) {
    DosPathParts parts;
    if (SplitDosPath(path, parts) != DosOk) return {};
    if (!DriveIsLoaded(parts.Drive)) return DosHostPath(path);
    uint32_t dir = LoadedDirOfNames(parts.Drive, parts.Names, parts.Names.size());
    if (dir != NoDir) return LoadedHostPath(dir);
    if (parts.Names.empty()) return {};
    // A file: its directory's path and the name the scan gives it.
    std::vector<std::string> up(parts.Names.begin(), parts.Names.end() - 1);
    std::vector<LoadedSearchItem> items;
    if (LoadedSearchItems(parts.Drive, up, false, items) != DosOk) return {};
    std::string dirPath = LoadedHostPath(LoadedDirOfNames(parts.Drive, up, up.size()));
    for (const LoadedSearchItem& e : items) {
        if (e.Name == parts.Names.back()) return (dirPath == "/" ? "" : dirPath) + "/" + e.Host;
    }
    return {};
}
