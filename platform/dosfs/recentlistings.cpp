// The memory of the last two directories listed.
#include "platform/dosfs/recentlistings.h"

#include "platform/dosfs/dosstate.h"
#include "platform/host/hostdir.h"

#include <algorithm>

namespace {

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

}  // namespace

void RememberListing(uint32_t dir, const std::vector<ListedEntry>& entries, const NameTable& table) {
    DosState& s = State();
    RecentListing listing;
    listing.Dir = dir;
    listing.Names.reserve(entries.size());
    for (const ListedEntry& e : entries) {
        if (!e.Code) continue;
        ListedName n{e.Code, e.Ino, uint64_t(e.Device), 0, 0};
        uint64_t hash;
        if (table.OwnerOf(e.Code, hash) == NameTable::Owner::Hashed) {
            n.HostAt = uint32_t(listing.Hosts.size());
            n.HostLength = uint32_t(e.Host.size());
            listing.Hosts += e.Host;
        }
        listing.Names.push_back(n);
    }
    std::sort(listing.Names.begin(), listing.Names.end(),
              [](const ListedName& x, const ListedName& y) { return x.Code < y.Code; });
    if (s.Recently[0].Dir != dir) s.Recently[1] = std::move(s.Recently[0]);
    s.Recently[0] = std::move(listing);
}

bool RecentName(uint32_t dir, uint64_t code, std::string& host) {
    const RecentListing* r = nullptr;
    const ListedName* n = RecentlyListed(dir, code, &r);
    if (!n || n->HostLength == 0) return false;
    host = r->Hosts.substr(n->HostAt, n->HostLength);
    return true;
}

bool IsListedEntry(uint32_t dir, uint64_t code, dev_t device, uint64_t ino) {
    const ListedName* n = RecentlyListed(dir, code);
    return !n || (n->Device == uint64_t(device) && n->Ino == ino);
}

void NoteMadeEntry(uint32_t dir, uint64_t code, int fd) {
    dev_t device;
    uint64_t ino;
    if (!code || !IdentityOfFd(fd, device, ino)) return;
    DosState& s = State();
    if (s.Recently[0].Dir != dir && s.Recently[1].Dir != dir) {
        // Nothing of the directory listed lately: the made entry alone is.
        s.Recently[1] = std::move(s.Recently[0]);
        s.Recently[0] = RecentListing{};
        s.Recently[0].Dir = dir;
    }
    for (RecentListing& r : s.Recently) {
        if (r.Dir != dir) continue;
        auto it = std::lower_bound(r.Names.begin(), r.Names.end(), code,
                                   [](const ListedName& n, uint64_t c) { return n.Code < c; });
        if (it != r.Names.end() && it->Code == code) {
            it->Device = uint64_t(device);
            it->Ino = ino;
        } else {
            r.Names.insert(it, ListedName{code, ino, uint64_t(device), 0, 0});
        }
    }
}

void ForgetListings(uint32_t dir) {
    for (RecentListing& r : State().Recently) {
        if (r.Dir == dir) r = RecentListing{};
    }
}
