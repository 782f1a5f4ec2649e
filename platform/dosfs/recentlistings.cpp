// The memory of the last two directories listed.
#include "platform/dosfs/recentlistings.h"

#include "platform/dosfs/dosstate.h"
#include "platform/host/hostdir.h"
#include "platform/host/parallelsort.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Gives the entry from the listing held for the directory, by binary search on Code, or null. The
// pointers lead into the shared state, so they hold only until that listing is changed or
// replaced.
const ListedName* RecentlyListed(uint32_t dir, uint64_t code, const RecentListing** from = nullptr) {
    for (const RecentListing& r : State().Recently) {
        if (r.Dir != dir) continue;
        auto it = std::lower_bound(r.Names.begin(), r.Names.end(), code,
                                   [](const ListedName& n, uint64_t c) { return n.Code < c; });
        if (it != r.Names.end() && it->Code == code) {
            if (from) *from = &r;
            return &*it;
        }
        return nullptr;
    }
    return nullptr;
}

// A record's code and place, sorted instead of the records themselves.
struct CodeAt {
    uint64_t Code;
    uint32_t At;
    bool operator<(const CodeAt& o) const { return Code < o.Code; }
};

// Empties a listing and gives its memory back. Assigning an empty one
// would not: a string moved from one short enough for its own storage
// keeps the buffer it had, and a huge directory's alias names stayed so.
void Clear(RecentListing& r) {
    r.Dir = NoDir;
    std::vector<ListedName>().swap(r.Names);
    std::string().swap(r.Hosts);
}

void Replace(RecentListing& to, RecentListing&& from) {
    Clear(to);
    to = std::move(from);
}

}  // namespace

void RememberListing(uint32_t dir, const std::vector<ListedEntry>& entries) {
    DosState& s = State();
    RecentListing listing;
    listing.Dir = dir;
    listing.Names.reserve(entries.size());
    for (const ListedEntry& e : entries) {
        if (!e.Code) continue;
        ListedName n{e.Code, e.Ino, uint64_t(e.Device), e.Stamp, 0, 0, uint16_t(e.Mode & S_IFMT)};
        // Only an alias (or a mixed-case owner) keeps the hash of its host
        // name in the table: its host name is kept here.
        if (!NameTable::IsOwnName(e.Host, e.Code)) {
            n.HostAt = uint32_t(listing.Hosts.size());
            n.HostLength = uint16_t(e.Host.size());
            listing.Hosts += e.Host;
        }
        listing.Names.push_back(n);
    }
    // By code, for the lookups: the codes and places are sorted, on every
    // core for a huge directory, and the records put in their order.
    std::vector<CodeAt> order;
    order.reserve(listing.Names.size());
    for (size_t i = 0; i < listing.Names.size(); i++) order.push_back(CodeAt{listing.Names[i].Code, uint32_t(i)});
    ParallelSort(order);
    std::vector<ListedName> sorted;
    sorted.reserve(order.size());
    for (const CodeAt& c : order) sorted.push_back(listing.Names[c.At]);
    listing.Names.swap(sorted);
    if (s.Recently[0].Dir != dir) Replace(s.Recently[1], std::move(s.Recently[0]));
    Replace(s.Recently[0], std::move(listing));
}

bool RecentName(uint32_t dir, uint64_t code, std::string& host) {
    const RecentListing* r = nullptr;
    const ListedName* n = RecentlyListed(dir, code, &r);
    if (!n || n->HostLength == 0) return false;
    host = r->Hosts.substr(n->HostAt, n->HostLength);
    return true;
}

bool IsListedEntry(uint32_t dir, const EntryInfo& now) {
    const ListedName* n = RecentlyListed(dir, now.Code);
    if (!n) return true;
    if (n->Device != uint64_t(now.Device) || n->Ino != now.Ino) return false;
    // A type or stamp of 0 was not taken by the listing, so it is not compared; device and inode
    // must match in any case.
    if (n->Type && n->Type != uint16_t(now.Mode & S_IFMT)) return false;
    return !n->Stamp || n->Stamp == now.Stamp;
}

void NoteMadeEntry(uint32_t dir, uint64_t code, int fd) {
    struct statx sx;
    if (!code || ::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_BTIME | STATX_CTIME, &sx) != 0) return;
    ListedName made{code, sx.stx_ino, uint64_t(makedev(sx.stx_dev_major, sx.stx_dev_minor)), StampOfOpen(fd, sx), 0, 0,
                    uint16_t(sx.stx_mode & S_IFMT)};
    DosState& s = State();
    if (s.Recently[0].Dir != dir && s.Recently[1].Dir != dir) {
        // Nothing of the directory listed lately: the made entry alone is.
        Replace(s.Recently[1], std::move(s.Recently[0]));
        Clear(s.Recently[0]);
        s.Recently[0].Dir = dir;
    }
    for (RecentListing& r : s.Recently) {
        if (r.Dir != dir) continue;
        auto it = std::lower_bound(r.Names.begin(), r.Names.end(), code,
                                   [](const ListedName& n, uint64_t c) { return n.Code < c; });
        if (it != r.Names.end() && it->Code == code) {
            // The host name kept for an alias stays where it was.
            made.HostAt = it->HostAt;
            made.HostLength = it->HostLength;
            *it = made;
        } else {
            r.Names.insert(it, made);
        }
    }
}

void ForgetListings(uint32_t dir) {
    for (RecentListing& r : State().Recently) {
        if (r.Dir == dir) Clear(r);
    }
}

void ForgetRecentListings() {
    for (RecentListing& r : State().Recently) Clear(r);
}
