// Reading one directory for the report's tree.
#include "platform/host/treeread.h"

#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/names83.h"

#include <algorithm>
#include <cstring>

void TreeResult::Clear() {
    Readable = false;
    Bytes = 0;
    Files = 0;
    Subdirs.clear();
    Hosts.clear();
    SelfHost.clear();
    SelfIno = 0;
    SelfDevice = 0;
}

namespace {

// A DOS name as 12 bytes padded with zeros: compared byte by byte it sorts
// as the names do by character code, a prefix first.
std::array<char, 12> KeyOf(uint64_t code) {
    std::array<char, 12> k{};
    std::string name = UnpackDosName(code);
    std::memcpy(k.data(), name.data(), std::min(name.size(), k.size()));
    return k;
}

}  // namespace

// The entries' sizes are added a getdents call at a time; their names are
// kept only once a subdirectory has turned up (a directory of files alone
// needs none). The first call's are kept in any case; when the first
// subdirectory comes after it, the directory is read again from its start
// with every name kept.
bool TreeReader::ReadEntries(int fd, const HostMount& mount, TreeResult& out) {
    bool keep = false;
    for (;;) {
        out.Bytes = 0;
        out.Files = 0;
        Entries.clear();
        Dirs.clear();
        bool restart = false, failed = false, first = true;
        size_t from;
        while (!restart && Dir.ReadMore(fd, keep || first, from, failed)) {
            Dir.EachRecord(from, [&](size_t nameAt, const char* name, uint8_t type) {
                if (restart) return;
                HostEntry e;
                if (!HostDirReader::StatEntry(fd, name, type, mount, HostDirReader::SizesOnly, e)) return;
                if (e.IsDir && !keep) {
                    keep = true;
                    restart = !first;
                    if (restart) return;
                }
                if (e.IsDir) {
                    Entries.push_back(Kept{uint32_t(nameAt), e.NameLength, true, uint32_t(Dirs.size())});
                    Dirs.push_back(e);
                    return;
                }
                out.Files++;
                out.Bytes = AddSizes(out.Bytes, e.Size);
                if (keep || first) Entries.push_back(Kept{uint32_t(nameAt), e.NameLength, false, 0});
            });
            if (first && !keep) Entries.clear();
            first = false;
        }
        if (failed && first) return false;
        if (!restart) return true;
        Dir.Rewind(fd);
    }
}

void TreeReader::Read(int fd, const HostMount& mount, TreeResult& out) {
    out.Clear();
    Dir.Begin();
    if (!ReadEntries(fd, mount, out)) return;
    out.Readable = true;
    if (Dirs.empty()) return;
    size_t n = Entries.size();
    Hosts.resize(n);
    IsDir.resize(n);
    for (size_t i = 0; i < n; i++) {
        const Kept& k = Entries[i];
        Hosts[i] = Dir.NameAt(k.NameAt, k.NameLength);
        IsDir[i] = k.IsDir;
    }
    NameSubdirectories(Hosts, IsDir, Codes);
    Order.clear();
    for (size_t i = 0; i < n; i++) {
        if (IsDir[i] && Codes[i]) Order.push_back(i);
    }
    Keys.resize(n);
    for (size_t i : Order) Keys[i] = KeyOf(Codes[i]);
    std::sort(Order.begin(), Order.end(), [&](size_t x, size_t y) { return Keys[x] < Keys[y]; });
    out.Subdirs.reserve(Order.size());
    for (size_t i : Order) {
        const HostEntry& e = Dirs[Entries[i].Dir];
        TreeSubdir s;
        s.Code = Codes[i];
        s.Ino = e.Ino;
        s.Device = e.Device;
        s.HostAt = uint32_t(out.Hosts.size());
        s.HostLength = uint16_t(Hosts[i].size());
        s.MountPoint = e.MountPoint;
        out.Hosts += Hosts[i];
        out.Subdirs.push_back(s);
    }
    // A very large directory leaves no large buffers behind: each worker
    // has its own, and most directories are small.
    if (Entries.capacity() > 4096) {
        Entries = {};
        Dirs = {};
        Hosts = {};
        IsDir = {};
        Codes = {};
        Order = {};
        Keys = {};
        Dir.Trim();
    }
}
