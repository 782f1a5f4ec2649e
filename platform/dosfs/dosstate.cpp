// The state behind DOS paths, brought back when it was put away.
#include "platform/dosfs/dosstate.h"

#include "platform/dosfs/statestore.h"

DosState& State() {
    DosState& s = StateInPlace();
    if (s.Store) [[unlikely]] BringDosNamesBack();
    return s;
}

size_t NameStateBytes(size_t& directories, size_t& names) {
    const DosState& s = State();
    directories = s.Dirs.size();
    names = s.CodedCount;
    size_t bytes = s.Dirs.size() * sizeof(HostDirNode) + (s.ByName.capacity() + s.ByCode.capacity()) * sizeof(uint32_t) +
                   s.NameBlocks.size() * NameBlockBytes;
    for (const auto& [dir, table] : s.Tables) {
        names += table->Count();
        bytes += table->Bytes() + sizeof(dir) + 2 * sizeof(void*);
    }
    for (const RecentListing& r : s.Recently) bytes += r.Names.capacity() * sizeof(ListedName) + r.Hosts.capacity();
    return bytes;
}
