// A saved scan's directory listed for a search.
#include "platform/dosfs/loadedfind.h"

#include "platform/dosfs/dostime.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/loadedscan.h"
#include "platform/dosfs/names83.h"

#include <sys/stat.h>

// Finds the directory by its DOS names, reads its entries back and converts each one. The list is
// cleared first, so either error return leaves it empty.
int LoadedSearchItems(int drive, const std::vector<std::string>& names, bool withDots,
                      std::vector<LoadedSearchItem>& items) {
    items.clear();
    uint32_t dir = LoadedDirOfNames(drive, names, names.size());
    if (dir == NoDir) return DosPathNotFound;
    std::vector<LoadedEntry> entries;
    if (!ListLoadedDir(dir, entries)) return DosAccessDenied;
    // Two more than the entries, for "." and "..".
    items.reserve(entries.size() + 2);
    if (withDots && !names.empty()) {
        int64_t t = 0;
        LoadedSearchItem dot;
        dot.IsDir = true;
        dot.HasMode = true;
        dot.Mode = S_IFDIR | 0755;
        dot.HasSize = true;
        dot.HasTime = LoadedDirTime(dir, t);
        dot.Time = dot.HasTime ? PackHostTime(time_t(t)) : 0;
        dot.Name = ".";
        items.push_back(dot);
        // The same record is pushed again with only its name changed, so both dot entries carry
        // the time of the listed directory.
        dot.Name = "..";
        items.push_back(dot);
    }
    for (const LoadedEntry& e : entries) {
        // One for which no 8.3 name was left is not listed, as on a host drive.
        if (!e.Code) continue;
        LoadedSearchItem item;
        item.Name = UnpackDosName(e.Code);
        item.Host = e.Host;
        item.IsDir = e.IsDir;
        item.HasMode = e.HasMode;
        item.Mode = e.Mode;
        item.HasTime = e.HasTime;
        item.Time = e.HasTime ? PackHostTime(time_t(e.Time)) : 0;
        // A directory's size counts as known and is 0, whatever the entry says; a file without a
        // recorded size keeps HasSize false, which tells it from an empty one.
        item.HasSize = e.IsDir || e.HasSize;
        item.Size = e.IsDir ? 0 : int64_t(e.Size);
        items.push_back(std::move(item));
    }
    return DosOk;
}
