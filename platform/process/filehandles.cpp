#include "platform/process/filehandles.h"

#include "platform/console/console.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dosnewfile.h"
#include "platform/dosfs/dostypes.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

enum class Kind { Closed, Console, File, NewFile, Duplicate, Device };

struct Handle {
    Kind What = Kind::Closed;
    int FileHandle = -1;  // File: the file services' handle
    int Fd = -1;          // Duplicate: a host descriptor of its own
    std::string Device;   // Device: its name
    DosNewFile Made;      // NewFile: the file made new and its directory
};

struct Device {
    std::string Name;
    bool Ready = true;
    bool Remote = false;
};

constexpr size_t FirstFree = 5;

std::vector<Handle>& Table() {
    static std::vector<Handle> table = [] {
        std::vector<Handle> t(FirstFree);
        t[StdOutHandle].What = Kind::Console;
        t[StdErrHandle].What = Kind::Console;
        return t;
    }();
    return table;
}

std::vector<Device>& Devices() {
    static std::vector<Device> devices;
    return devices;
}

Handle* Find(uint16_t handle) {
    std::vector<Handle>& t = Table();
    if (handle >= t.size() || t[handle].What == Kind::Closed) return nullptr;
    return &t[handle];
}

uint16_t Add(Handle h) {
    std::vector<Handle>& t = Table();
    for (size_t i = FirstFree; i < t.size(); i++) {
        if (t[i].What == Kind::Closed) {
            t[i] = std::move(h);
            return uint16_t(i);
        }
    }
    t.push_back(std::move(h));
    return uint16_t(t.size() - 1);
}

// The device name in a path: its last part without the extension, upper case.
std::string DeviceName(const std::string& path) {
    size_t cut = path.find_last_of("\\/:");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    name = name.substr(0, name.find('.'));
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return name;
}

Device* DeviceOf(const std::string& name) {
    for (Device& d : Devices()) {
        if (d.Name == name) return &d;
    }
    return nullptr;
}

// The host descriptor of a file or duplicate handle, -1 otherwise.
int HostFd(const Handle& h) {
    if (h.What == Kind::File) return DosHostDescriptor(h.FileHandle);
    if (h.What == Kind::NewFile) return h.Made.Fd;
    if (h.What == Kind::Duplicate) return h.Fd;
    return -1;
}

}  // namespace

int DosHandleCreateNew(const std::string& path, DosReplaceable mayReplace, uint16_t& handle) {
    Handle h;
    h.What = Kind::NewFile;
    int rc = DosCreateNewFile(path, mayReplace, h.Made);
    if (rc != DosOk) return rc;
    handle = Add(std::move(h));
    return DosOk;
}

int DosHandleOpen(const std::string& path, uint8_t mode, uint16_t& handle) {
    if (DeviceOf(DeviceName(path))) {
        Handle h;
        h.What = Kind::Device;
        h.Device = DeviceName(path);
        handle = Add(std::move(h));
        return DosOk;
    }
    int file = -1;
    int rc = DosOpen(path, mode & 3, file);
    if (rc != DosOk) return rc;
    Handle h;
    h.What = Kind::File;
    h.FileHandle = file;
    handle = Add(std::move(h));
    return DosOk;
}

int DosHandleClose(uint16_t handle) {
    Handle* h = Find(handle);
    if (!h || handle < FirstFree) return DosInvalidHandle;
    int rc = DosOk;
    if (h->What == Kind::File) rc = DosClose(h->FileHandle);
    if (h->What == Kind::Duplicate) ::close(h->Fd);
    if (h->What == Kind::NewFile) {
        ::close(h->Made.Fd);
        ::close(h->Made.DirFd);
    }
    *h = Handle{};
    return rc;
}

int DosHandleRead(uint16_t handle, void* buffer, size_t count, size_t& got) {
    got = 0;
    Handle* h = Find(handle);
    if (!h || h->What == Kind::Console) return DosInvalidHandle;
    if (h->What == Kind::Device) return DosOk;
    if (h->What == Kind::File) return DosRead(h->FileHandle, buffer, count, got);
    for (;;) {
        ssize_t n = ::read(HostFd(*h), buffer, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return DosAccessDenied;
        got = size_t(n);
        return DosOk;
    }
}

int DosHandleWrite(uint16_t handle, const void* buffer, size_t count, size_t& written) {
    written = 0;
    Handle* h = Find(handle);
    if (!h) return DosInvalidHandle;
    switch (h->What) {
        case Kind::Console:
            // Shown at once, as text written to the screen is on DOS.
            ConWrite(std::string(static_cast<const char*>(buffer), count));
            ConPresent();
            written = count;
            return DosOk;
        case Kind::Device:
            written = count;
            return DosOk;
        case Kind::File: {
            int rc = DosWrite(h->FileHandle, buffer, count);
            if (rc == DosOk) written = count;
            return rc;
        }
        default:
            break;
    }
    const char* data = static_cast<const char*>(buffer);
    while (written < count) {
        ssize_t n = ::write(HostFd(*h), data + written, count - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return written ? DosOk : DosWriteFault;
        written += size_t(n);
    }
    return DosOk;
}

int DosHandleSeek(uint16_t handle, int64_t offset, int from, int64_t& position) {
    Handle* h = Find(handle);
    if (!h) return DosInvalidHandle;
    int fd = HostFd(*h);
    if (fd < 0) {
        position = 0;
        return DosOk;  // devices and the console have no position
    }
    int whence = from == 0 ? SEEK_SET : from == 1 ? SEEK_CUR : from == 2 ? SEEK_END : -1;
    if (whence < 0) return 1;  // invalid function
    off_t at = ::lseek(fd, off_t(offset), whence);
    if (at < 0) return DosAccessDenied;
    position = int64_t(at);
    return DosOk;
}

int DosHandleDuplicate(uint16_t handle, uint16_t& duplicate) {
    Handle* h = Find(handle);
    if (!h) return DosInvalidHandle;
    if (h->What == Kind::Console || h->What == Kind::Device) {
        Handle copy = *h;
        duplicate = Add(std::move(copy));
        return DosOk;
    }
    int fd = ::fcntl(HostFd(*h), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return 4;  // too many open files
    Handle d;
    d.What = Kind::Duplicate;
    d.Fd = fd;
    duplicate = Add(std::move(d));
    return DosOk;
}

int DosIoctlDeviceInfo(uint16_t handle, uint16_t& info) {
    Handle* h = Find(handle);
    if (!h) return DosInvalidHandle;
    // A device: bit 7, with "is console output" for the console. A file:
    // the drive number (0 = A) in the low bits, bit 7 clear.
    if (h->What == Kind::Console) {
        info = 0x80 | 0x02;
    } else if (h->What == Kind::Device) {
        info = 0x80;
    } else {
        info = uint16_t((DosCurrentDrive() - 1) & 0x3F);
    }
    return DosOk;
}

int DosIoctlOutputStatus(uint16_t handle, uint8_t& status) {
    Handle* h = Find(handle);
    if (!h) return DosInvalidHandle;
    Device* d = h->What == Kind::Device ? DeviceOf(h->Device) : nullptr;
    status = (!d || d->Ready) ? 0xFF : 0x00;
    return DosOk;
}

int DosIoctlHandleRemote(uint16_t handle, uint16_t& flags) {
    Handle* h = Find(handle);
    if (!h) return DosInvalidHandle;
    Device* d = h->What == Kind::Device ? DeviceOf(h->Device) : nullptr;
    flags = (d && d->Remote) ? 0x8000 : 0;
    return DosOk;
}

void DosInstallCharacterDevice(const std::string& name, bool ready, bool remote) {
    DosRemoveCharacterDevice(name);
    Devices().push_back(Device{DeviceName(name), ready, remote});
}

void DosRemoveCharacterDevice(const std::string& name) {
    std::vector<Device>& d = Devices();
    for (size_t i = 0; i < d.size(); i++) {
        if (d[i].Name == DeviceName(name)) {
            d.erase(d.begin() + long(i));
            return;
        }
    }
}

int DosHandleMakePrivate(uint16_t handle) {
    Handle* h = Find(handle);
    if (!h) return DosInvalidHandle;
    int fd = HostFd(*h);
    if (fd < 0) return DosAccessDenied;
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) return DosAccessDenied;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return DosAccessDenied;
    return DosOk;
}

const DosNewFile* DosHandleNewFile(uint16_t handle) {
    Handle* h = Find(handle);
    return h && h->What == Kind::NewFile ? &h->Made : nullptr;
}

int DosHandleCloseAndErase(uint16_t handle) {
    Handle* h = Find(handle);
    if (!h) return DosInvalidHandle;
    if (h->What != Kind::NewFile) {
        DosHandleClose(handle);
        return DosFileNotFound;
    }
    int rc = DosCloseAndEraseNewFile(h->Made);
    *h = Handle{};
    return rc;
}
