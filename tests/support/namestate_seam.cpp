/*
 * Estimates the name state's memory from its containers' sizes and capacities; allocator overhead
 * is not counted.
 */
#include "support/namestate_seam.h"

#include "platform/dosfs/dosstate.h"

size_t DosNameStateBytes(size_t& directories, size_t& names) {
    const DosState& s = State();
    directories = s.Dirs.size();
    names = s.CodedCount;
    size_t bytes = s.Dirs.size() * sizeof(HostDirNode) + (s.ByName.capacity() + s.ByCode.capacity()) * sizeof(uint32_t) +
                   s.NameBlocks.size() * NameBlockBytes;
    for (const auto& [dir, table] : s.Tables) {
        names += table->Count();
        // The map entry holding the table is approximated as its key and two pointers.
        bytes += table->Bytes() + sizeof(dir) + 2 * sizeof(void*);
    }
    for (const RecentListing& r : s.Recently) bytes += r.Names.capacity() * sizeof(ListedName) + r.Hosts.capacity();
    return bytes;
}
