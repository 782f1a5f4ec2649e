#include "platform/dosfs/names83.h"

#include "platform/host/scratchfile.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace {

constexpr std::string_view Extra83 = "!#$%&'()-@^_`{}~";
constexpr uint64_t LowerOwner = uint64_t(1) << 63;
constexpr uint64_t Radix = 53;  // 52 characters and "none"

// 1..52 for a character of an 8.3 name (letters case-blind), 0 for any other.
int Digit83(unsigned char c) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
    if (c >= '0' && c <= '9') return c - '0' + 27;
    size_t at = Extra83.find(char(c));
    if (c != 0 && at != std::string_view::npos) return int(at) + 37;
    return 0;
}

char Char83(int digit) {
    if (digit <= 26) return char('A' + digit - 1);
    if (digit <= 36) return char('0' + digit - 27);
    return Extra83[size_t(digit - 37)];
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

uint64_t MixCode(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Which owner a kept name has, seen from a host name whose upper-case form
// is valid: 0 the name itself, 1 its lower-case form, -1 mixed case.
int OwnerKind(std::string_view host) {
    bool lower = false, upper = false;
    for (char c : host) {
        if (c >= 'a' && c <= 'z') lower = true;
        if (c >= 'A' && c <= 'Z') upper = true;
    }
    if (!lower) return 0;
    if (!upper) return 1;
    return -1;
}

// One converted character of an alias: ASCII upper-cased and kept when it
// belongs to the 8.3 set, anything else (a whole UTF-8 sequence counts as
// one character) as "_". Blanks and dots are the caller's business. Gives
// how many bytes of s it took.
size_t AliasCharAt(std::string_view s, size_t i, char& out) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        out = Digit83(c) ? UpperAscii(char(c)) : '_';
        return 1;
    }
    size_t len = (c >= 0xF0 && c < 0xF8) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC2 && c < 0xE0) ? 2 : 1;
    if (c >= 0xF8) len = 1;
    if (i + len > s.size()) len = 1;
    for (size_t k = 1; k < len; k++) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
            len = 1;
            break;
        }
    }
    out = '_';
    return len;
}

size_t TakeAliasChar(std::string_view s, size_t i, std::string& out) {
    char c;
    size_t len = AliasCharAt(s, i, c);
    out += c;
    return len;
}

// Where the base of a host name's alias basis starts and where its last dot
// is (the end of the name when there is none), as AliasBasis takes them.
void BasisBounds(std::string_view host, size_t& start, size_t& lastDot) {
    start = 0;
    while (start < host.size() && host[start] == '.') start++;
    lastDot = host.rfind('.');
    if (lastDot == std::string_view::npos || lastDot < start) lastDot = host.size();
}

// The first character of a host name's alias basis and its extension. Two
// names of different groups never take the same 8.3 name: a kept name and
// every alias below ~1000000 begin with the basis's first character and
// end in its extension.
uint32_t AliasGroupOf(std::string_view host) {
    size_t start, lastDot;
    BasisBounds(host, start, lastDot);
    char first = 0;
    for (size_t i = start; i < lastDot && !first;) {
        if (host[i] == ' ' || host[i] == '.') {
            i++;
            continue;
        }
        i += AliasCharAt(host, i, first);
    }
    uint32_t key = uint8_t(first ? first : '_');
    int taken = 0;
    for (size_t i = lastDot + 1; i < host.size() && taken < 3;) {
        if (host[i] == ' ') {
            i++;
            continue;
        }
        char c;
        i += AliasCharAt(host, i, c);
        key |= uint32_t(uint8_t(c)) << (8 * ++taken);
    }
    return key;
}

size_t CapacityFor(size_t count) {
    size_t cap = 4;
    while (cap * 3 < count * 4 + 4) cap *= 2;
    return cap;
}

// How many entries of a directory hold each valid 8.3 name as their own:
// open addressing over the codes, for one directory at a time.
class CodeCounts {
public:
    explicit CodeCounts(size_t entries) : Slots(CapacityFor(entries * 2 + 2)) {}
    void Add(uint64_t code) { Slot(code).second++; }
    uint32_t Count(uint64_t code) { return Slot(code).second; }

private:
    std::pair<uint64_t, uint32_t>& Slot(uint64_t code) {
        size_t mask = Slots.size() - 1;
        size_t i = MixCode(code) & mask;
        while (Slots[i].first != code && Slots[i].first != 0) i = (i + 1) & mask;
        Slots[i].first = code;
        return Slots[i];
    }
    std::vector<std::pair<uint64_t, uint32_t>> Slots;
};

}  // namespace

bool PackDosName(std::string_view name, uint64_t& code) {
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    int digits[11] = {};
    for (size_t i = 0; i < base.size(); i++) {
        if (!(digits[i] = Digit83(static_cast<unsigned char>(base[i])))) return false;
    }
    for (size_t i = 0; i < ext.size(); i++) {
        if (!(digits[8 + i] = Digit83(static_cast<unsigned char>(ext[i])))) return false;
    }
    uint64_t value = uint64_t(digits[0] - 1);
    for (int i = 1; i < 11; i++) value = value * Radix + uint64_t(digits[i]);
    code = value + 1;
    return true;
}

size_t UnpackDosNameInto(uint64_t code, char (&name)[12]) {
    // Eleven digits of base 53, the first 1-based: cut in three by 53^5 so
    // that ten of them come from two independent runs of 32-bit divisions
    // (a listing and the report's walk unpack every name).
    constexpr uint64_t Fifth = Radix * Radix * Radix * Radix * Radix;
    uint64_t value = code - 1;
    uint32_t low = uint32_t(value % Fifth);
    uint64_t rest = value / Fifth;
    uint32_t middle = uint32_t(rest % Fifth);
    int digits[11];
    digits[0] = int(rest / Fifth) + 1;
    for (int i = 10; i >= 6; i--) {
        digits[i] = int(low % uint32_t(Radix));
        low /= uint32_t(Radix);
    }
    for (int i = 5; i >= 1; i--) {
        digits[i] = int(middle % uint32_t(Radix));
        middle /= uint32_t(Radix);
    }
    size_t n = 0;
    for (int i = 0; i < 8 && digits[i]; i++) name[n++] = Char83(digits[i]);
    if (digits[8]) {
        name[n++] = '.';
        for (int i = 8; i < 11 && digits[i]; i++) name[n++] = Char83(digits[i]);
    }
    return n;
}

std::string UnpackDosName(uint64_t code) {
    char name[12];
    return std::string(name, UnpackDosNameInto(code, name));
}

void AliasBasis(std::string_view host, std::string& base, std::string& ext) {
    base.clear();
    ext.clear();
    size_t start, lastDot;
    BasisBounds(host, start, lastDot);
    for (size_t i = start; i < lastDot;) {
        if (host[i] == ' ' || host[i] == '.') {
            i++;
            continue;
        }
        i += TakeAliasChar(host, i, base);
    }
    for (size_t i = lastDot + 1; i < host.size() && ext.size() < 3;) {
        if (host[i] == ' ') {
            i++;
            continue;
        }
        i += TakeAliasChar(host, i, ext);
    }
    // A name of nothing but dots and blanks still needs a basis.
    if (base.empty()) base.assign(1, '_');
}

std::string AliasName(const std::string& base, const std::string& ext, uint32_t n) {
    std::string number(1, '~');
    number += std::to_string(n);
    if (number.size() > 8) return {};
    std::string name = base.substr(0, std::min<size_t>(base.size(), std::min<size_t>(6, 8 - number.size())));
    name += number;
    if (!ext.empty()) name += "." + ext;
    return name;
}

uint64_t HostNameHash(std::string_view host) { return std::hash<std::string_view>{}(host); }

bool NameTable::FindKept(uint64_t code, bool& lowerOwner) const {
    if (Kept.empty()) return false;
    size_t mask = Kept.size() - 1;
    for (size_t i = MixCode(code) & mask;; i = (i + 1) & mask) {
        uint64_t slot = Kept[i];
        if (slot == 0) return false;
        if ((slot & ~LowerOwner) == code) {
            lowerOwner = (slot & LowerOwner) != 0;
            return true;
        }
    }
}

void NameTable::AddKept(uint64_t code, bool lowerOwner) {
    ChangedSincePark = true;
    if ((size_t(KeptCount) + 1) * 4 > Kept.size() * 3) {
        std::vector<uint64_t> old;
        old.swap(Kept);
        Kept.assign(CapacityFor(KeptCount + 1), 0);
        size_t mask = Kept.size() - 1;
        for (uint64_t slot : old) {
            if (!slot) continue;
            size_t i = MixCode(slot & ~LowerOwner) & mask;
            while (Kept[i]) i = (i + 1) & mask;
            Kept[i] = slot;
        }
    }
    size_t mask = Kept.size() - 1;
    size_t i = MixCode(code) & mask;
    while (Kept[i]) i = (i + 1) & mask;
    Kept[i] = code | (lowerOwner ? LowerOwner : 0);
    KeptCount++;
}

const NameTable::Alias* NameTable::FindAliasByCode(uint64_t code) const {
    size_t slots = AliasSlots();
    if (!slots) return nullptr;
    const uint32_t* byCode = AliasIndex.data() + slots;
    for (size_t i = MixCode(code) & (slots - 1);; i = (i + 1) & (slots - 1)) {
        uint32_t slot = byCode[i];
        if (!slot) return nullptr;
        if (Aliases[slot - 1].Code == code) return &Aliases[slot - 1];
    }
}

const NameTable::Alias* NameTable::FindAliasByHash(uint64_t hostHash) const {
    size_t slots = AliasSlots();
    if (!slots) return nullptr;
    for (size_t i = MixCode(hostHash) & (slots - 1);; i = (i + 1) & (slots - 1)) {
        uint32_t slot = AliasIndex[i];
        if (!slot) return nullptr;
        if (Aliases[slot - 1].HostHash == hostHash) return &Aliases[slot - 1];
    }
}

void NameTable::IndexAliases(size_t capacity) {
    AliasIndex.assign(capacity * 2, 0);
    size_t mask = capacity - 1;
    uint32_t* byCode = AliasIndex.data() + capacity;
    for (size_t k = 0; k < Aliases.size(); k++) {
        size_t i = MixCode(Aliases[k].HostHash) & mask;
        while (AliasIndex[i]) i = (i + 1) & mask;
        AliasIndex[i] = uint32_t(k + 1);
        i = MixCode(Aliases[k].Code) & mask;
        while (byCode[i]) i = (i + 1) & mask;
        byCode[i] = uint32_t(k + 1);
    }
}

void NameTable::AddAlias(uint64_t code, uint64_t hostHash) {
    ChangedSincePark = true;
    Aliases.push_back(Alias{code, hostHash});
    if (Aliases.size() * 4 > AliasSlots() * 3) {
        IndexAliases(CapacityFor(Aliases.size()));
        return;
    }
    size_t slots = AliasSlots();
    size_t mask = slots - 1;
    uint32_t id = uint32_t(Aliases.size());
    size_t i = MixCode(hostHash) & mask;
    while (AliasIndex[i]) i = (i + 1) & mask;
    AliasIndex[i] = id;
    uint32_t* byCode = AliasIndex.data() + slots;
    i = MixCode(code) & mask;
    while (byCode[i]) i = (i + 1) & mask;
    byCode[i] = id;
}

bool NameTable::IsTaken(uint64_t code) const {
    bool lower;
    return FindKept(code, lower) || FindAliasByCode(code);
}

bool NameTable::DosCodeOf(std::string_view host, uint64_t& code) const {
    uint64_t c;
    if (PackDosName(host, c)) {
        int kind = OwnerKind(host);
        bool lower;
        if (kind >= 0 && FindKept(c, lower) && lower == (kind == 1)) {
            code = c;
            return true;
        }
    }
    if (const Alias* a = FindAliasByHash(HostNameHash(host))) {
        code = a->Code;
        return true;
    }
    return false;
}

NameTable::Owner NameTable::OwnerOf(uint64_t code, uint64_t& hostHash) const {
    bool lower;
    if (FindKept(code, lower)) return lower ? Owner::Lower : Owner::Upper;
    if (const Alias* a = FindAliasByCode(code)) {
        hostHash = a->HostHash;
        return Owner::Hashed;
    }
    return Owner::None;
}

bool NameTable::IsOwnName(std::string_view host, uint64_t code) {
    uint64_t own;
    return PackDosName(host, own) && own == code && OwnerKind(host) >= 0;
}

std::string NameTable::OwnerName(uint64_t code, Owner owner) {
    std::string host = UnpackDosName(code);
    if (owner == Owner::Lower) std::transform(host.begin(), host.end(), host.begin(), LowerAscii);
    return host;
}

void NameTable::NameNew(const std::vector<std::string_view>& hosts, std::vector<uint64_t>& codes) {
    codes.assign(hosts.size(), 0);
    Aliases.reserve(Aliases.size() + hosts.size());
    // Where the search for a free ~N goes on. An alias keeps fewer of its
    // basis's characters as N gets more digits, so bases that differ only
    // further on share the aliases of those numbers: the search is kept
    // per number of digits, kept characters and extension. The numbers
    // below it were all taken when it got there, and names are never freed.
    std::unordered_map<std::string, uint32_t> nextNumber;
    std::string key;
    std::string base, ext;
    for (size_t k = 0; k < hosts.size(); k++) {
        std::string_view host = hosts[k];
        uint64_t code;
        if (PackDosName(host, code) && !IsTaken(code)) {
            int kind = OwnerKind(host);
            if (kind >= 0) {
                AddKept(code, kind == 1);
            } else {
                AddAlias(code, HostNameHash(host));
            }
            codes[k] = code;
            continue;
        }
        AliasBasis(host, base, ext);
        // Numbers of 1 to 7 digits; past them the entry stays unnamed.
        uint32_t first = 1, last = 9;
        for (size_t digits = 1; digits <= 7 && !codes[k]; digits++, first = last + 1, last = last * 10 + 9) {
            key.assign(1, char('0' + digits));
            key.append(base, 0, std::min<size_t>(6, 7 - digits));
            key += '.';
            key += ext;
            uint32_t& n = nextNumber.try_emplace(key, first).first->second;
            for (; n <= last; n++) {
                if (PackDosName(AliasName(base, ext, n), code) && !IsTaken(code)) {
                    AddAlias(code, HostNameHash(host));
                    codes[k] = code;
                    n++;
                    break;
                }
            }
        }
    }
    // Most directories are named in one go: keep no spare room.
    if (Aliases.capacity() > Aliases.size()) Aliases.shrink_to_fit();
}

void NameTable::Rebind(uint64_t code, std::string_view host) {
    ChangedSincePark = true;
    for (Alias& a : Aliases) {
        if (a.Code == code) a.HostHash = HostNameHash(host);
    }
    if (AliasSlots()) IndexAliases(AliasSlots());
}

size_t NameTable::Bytes() const {
    return sizeof(*this) + Kept.capacity() * sizeof(uint64_t) + Aliases.capacity() * sizeof(Alias) +
           AliasIndex.capacity() * sizeof(uint32_t);
}

bool NameTable::Park(int fd, off_t& end) {
    if (Parked) return true;
    const size_t sizes[3] = {Kept.size(), Aliases.size(), AliasIndex.size()};
    const size_t bytes = sizes[0] * sizeof(uint64_t) + sizes[1] * sizeof(Alias) + sizes[2] * sizeof(uint32_t);
    if (ChangedSincePark || ParkedAt < 0) {
        off_t at = ParkedAt >= 0 && bytes <= ParkedRoom ? ParkedAt : end;
        off_t kept = at, aliases = kept + off_t(sizes[0] * sizeof(uint64_t)),
              index = aliases + off_t(sizes[1] * sizeof(Alias));
        if (!WriteWholeAt(fd, Kept.data(), sizes[0] * sizeof(uint64_t), kept) ||
            !WriteWholeAt(fd, Aliases.data(), sizes[1] * sizeof(Alias), aliases) ||
            !WriteWholeAt(fd, AliasIndex.data(), sizes[2] * sizeof(uint32_t), index)) {
            return false;
        }
        if (at == end) {
            // Room for a quarter more: names handed out later (a few files
            // made meanwhile) are written in place again.
            ParkedRoom = bytes + bytes / 4;
            end += off_t(ParkedRoom);
        }
        ParkedAt = at;
        ChangedSincePark = false;
    }
    for (int i = 0; i < 3; i++) ParkedSizes[i] = sizes[i];
    std::vector<uint64_t>().swap(Kept);
    std::vector<Alias>().swap(Aliases);
    std::vector<uint32_t>().swap(AliasIndex);
    Parked = true;
    return true;
}

bool NameTable::Unpark(int fd) {
    if (!Parked) return true;
    Kept.resize(ParkedSizes[0]);
    Aliases.resize(ParkedSizes[1]);
    AliasIndex.resize(ParkedSizes[2]);
    off_t kept = ParkedAt, aliases = kept + off_t(Kept.size() * sizeof(uint64_t)),
          index = aliases + off_t(Aliases.size() * sizeof(Alias));
    if (!ReadWholeAt(fd, Kept.data(), Kept.size() * sizeof(uint64_t), kept) ||
        !ReadWholeAt(fd, Aliases.data(), Aliases.size() * sizeof(Alias), aliases) ||
        !ReadWholeAt(fd, AliasIndex.data(), AliasIndex.size() * sizeof(uint32_t), index)) {
        return false;
    }
    Parked = false;
    return true;
}

void NameTable::ForgetParkedCopy() {
    if (Parked) return;
    ParkedAt = -1;
    ParkedRoom = 0;
    ChangedSincePark = true;
}

void NameTable::Seed(uint64_t code, std::string_view host) {
    if (IsTaken(code)) return;
    uint64_t own;
    int kind = PackDosName(host, own) && own == code ? OwnerKind(host) : -1;
    if (kind >= 0) {
        AddKept(code, kind == 1);
    } else {
        AddAlias(code, HostNameHash(host));
    }
}

void NameSubdirectories(const std::vector<std::string_view>& hosts, const std::vector<uint8_t>& isDir,
                        std::vector<uint64_t>& codes) {
    size_t n = hosts.size();
    codes.assign(n, 0);
    if (std::find(isDir.begin(), isDir.end(), uint8_t(1)) == isDir.end()) return;
    // An entry whose own upper-case name is valid, holds no "~" (no alias
    // looks like it) and is nobody else's keeps it, whatever the order.
    std::vector<uint64_t> own(n, 0);
    CodeCounts counts(n);
    for (size_t i = 0; i < n; i++) {
        if (PackDosName(hosts[i], own[i])) counts.Add(own[i]);
    }
    auto keepsOwn = [&](size_t i) {
        return own[i] && hosts[i].find('~') == std::string_view::npos && counts.Count(own[i]) == 1;
    };
    std::vector<uint32_t> groups;
    for (size_t i = 0; i < n; i++) {
        if (!isDir[i]) continue;
        if (keepsOwn(i)) {
            codes[i] = own[i];
        } else {
            groups.push_back(AliasGroupOf(hosts[i]));
        }
    }
    if (groups.empty()) return;
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    // Every other entry of those groups competes with the subdirectories for
    // its names: they are named together, in byte order, as the whole
    // directory would be. Past a million of them aliases lose their basis
    // characters and the groups meet, so then all of them are named.
    std::vector<size_t> rivals;
    std::vector<size_t> unkept;
    for (size_t i = 0; i < n; i++) {
        if (keepsOwn(i)) continue;
        unkept.push_back(i);
        if (std::binary_search(groups.begin(), groups.end(), AliasGroupOf(hosts[i]))) rivals.push_back(i);
    }
    if (rivals.size() >= 999999) rivals = std::move(unkept);
    std::sort(rivals.begin(), rivals.end(), [&](size_t x, size_t y) { return hosts[x] < hosts[y]; });
    std::vector<std::string_view> names;
    names.reserve(rivals.size());
    for (size_t i : rivals) names.push_back(hosts[i]);
    NameTable table;
    std::vector<uint64_t> given;
    table.NameNew(names, given);
    for (size_t k = 0; k < rivals.size(); k++) {
        if (isDir[rivals[k]]) codes[rivals[k]] = given[k];
    }
}
