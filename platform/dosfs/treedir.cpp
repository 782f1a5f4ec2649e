#include "platform/dosfs/treedir.h"

#include "platform/dosfs/names83.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

// A DOS name as 12 bytes padded with zeros: compared byte by byte (as
// unsigned characters) it sorts as the names do by character code, a
// prefix first.
using NameKey = std::array<unsigned char, 12>;

NameKey KeyOf(uint64_t code) {
    char name[12];
    size_t length = UnpackDosNameInto(code, name);
    NameKey k{};
    std::memcpy(k.data(), name, length);
    return k;
}

}  // namespace

std::string TreeDir::NameOf(const TreeSubdir& s) const { return UnpackDosName(s.Code); }

std::string_view TreeDir::NameOf(const TreeSubdir& s, char (&room)[12]) {
    return std::string_view(room, UnpackDosNameInto(s.Code, room));
}

void TreeDir::Clear() {
    Bytes = 0;
    Files = 0;
    Subdirs.clear();
    Hosts.clear();
    Linked.clear();
    ReadError = 0;
    ReadInPart = false;
}

void TreeDir::Empty() {
    constexpr size_t MostKeptSubdirs = 1024;
    constexpr size_t MostKeptHostBytes = 64 * 1024;
    constexpr size_t MostKeptLinked = 1024;
    if (Subdirs.capacity() > MostKeptSubdirs || Hosts.capacity() > MostKeptHostBytes ||
        Linked.capacity() > MostKeptLinked) {
        *this = TreeDir();
        return;
    }
    Clear();
}

void SortByDosName(std::vector<TreeSubdir>& subdirs) {
    size_t n = subdirs.size();
    if (n < 2) return;
    // By key, then by place: the order is total, and equal names keep theirs.
    std::vector<std::pair<NameKey, uint32_t>> keyed(n);
    for (size_t i = 0; i < n; i++) keyed[i] = {KeyOf(subdirs[i].Code), uint32_t(i)};
    if (std::is_sorted(keyed.begin(), keyed.end())) return;
    std::sort(keyed.begin(), keyed.end());
    std::vector<TreeSubdir> sorted;
    sorted.reserve(n);
    for (const auto& [key, i] : keyed) sorted.push_back(subdirs[i]);
    subdirs = std::move(sorted);
}
