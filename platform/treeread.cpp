// Reading one directory for the report's tree.
#include "platform/treeread.h"

#include "platform/names83.h"

#include <algorithm>
#include <cstring>

// Turns one open directory into file and byte totals and a list of subdirectories sorted by DOS
// name. Read totals the non-directories, has the directories coded, then sorts indices rather than
// entries, so the parallel arrays stay aligned. Host names are joined in one string that the
// records point into.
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
struct NameKey {
    // A 12-character name leaves no terminating zero, so keys must be compared by size, not as C
    // strings.
    char Bytes[12];
};

NameKey KeyOf(uint64_t code) {
    NameKey k;
    std::memset(k.Bytes, 0, sizeof k.Bytes);
    if (code) {
        std::string name = UnpackDosName(code);
        std::memcpy(k.Bytes, name.data(), std::min(name.size(), sizeof k.Bytes));
    }
    return k;
}

}  // namespace

void TreeReader::Read(int fd, const HostMount& mount, TreeResult& out) {
    out.Clear();
    // On failure the result stays cleared; an empty directory differs by having Readable true.
    if (!Dir.Read(fd, mount, HostDirReader::SizesOnly)) return;
    out.Readable = true;
    size_t n = Dir.Entries.size();
    Hosts.resize(n);
    IsDir.resize(n);
    size_t dirs = 0;
    for (size_t i = 0; i < n; i++) {
        const HostEntry& e = Dir.Entries[i];
        Hosts[i] = Dir.NameOf(e);
        IsDir[i] = e.IsDir;
        if (e.IsDir) {
            dirs++;
        } else {
            out.Files++;
            out.Bytes = AddBytes(out.Bytes, e.Size);
        }
    }
    if (dirs == 0) return;
    NameSubdirectories(Hosts, IsDir, Codes);
    Order.clear();
    for (size_t i = 0; i < n; i++) {
        // A directory whose code is 0 gets no record.
        if (IsDir[i] && Codes[i]) Order.push_back(i);
    }
    // Indexed by entry, not sorted position, because Order holds entry indices.
    std::vector<NameKey> keys(n);
    for (size_t i : Order) keys[i] = KeyOf(Codes[i]);
    std::sort(Order.begin(), Order.end(),
              [&](size_t x, size_t y) { return std::memcmp(keys[x].Bytes, keys[y].Bytes, sizeof keys[x].Bytes) < 0; });
    out.Subdirs.reserve(Order.size());
    for (size_t i : Order) {
        const HostEntry& e = Dir.Entries[i];
        TreeSubdir s;
        s.Code = Codes[i];
        s.Ino = e.Ino;
        s.Device = e.Device;
        // Taken before the append: after a 3-byte first name, the second starts at 3.
        s.HostAt = uint32_t(out.Hosts.size());
        s.HostLength = e.NameLength;
        s.MountPoint = e.MountPoint;
        out.Hosts += Hosts[i];
        out.Subdirs.push_back(s);
    }
}
