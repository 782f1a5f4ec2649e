// The name state written out in one stream: a header (mark, data bytes,
// checksum) and the parts as plain arrays, in pieces of 64 KB, so putting
// it away costs no second copy in memory.
#include "platform/dosfs/statestore.h"

#include "platform/dosfs/statedata.h"
#include "platform/dosfs/names83.h"
#include "platform/dosfs/parkedtables.h"
#include "platform/host/checksum.h"
#include "platform/host/exitchain.h"
#include "platform/host/hostfd.h"
#include "platform/host/scratchfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <type_traits>
#include <utility>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

// The private parts of a name table, for the store.
struct NameTableStore {
    static std::vector<uint64_t>& Kept(NameTable& t) { return t.Kept; }
    static uint32_t& KeptCount(NameTable& t) { return t.KeptCount; }
    static std::vector<NameTable::Alias>& Aliases(NameTable& t) { return t.Aliases; }
    static std::vector<uint32_t>& AliasIndex(NameTable& t) { return t.AliasIndex; }
};

namespace {

// The checksum starts from this value too, in Writer and in Reader alike.
constexpr uint64_t StoreMark = 0x31534D414E56524FULL;  // "ORVNAMS1"
constexpr size_t PieceBytes = 64 * 1024;
// The data begins at byte 24, behind the three header words.
constexpr off_t DataAt = 3 * sizeof(uint64_t);

struct Writer {
    int Fd;
    std::unique_ptr<char[]> Piece = std::make_unique<char[]>(PieceBytes);
    size_t Used = 0;
    uint64_t Total = 0;
    uint64_t Sum = StoreMark;
    bool Ok = true;

    void Flush() {
        if (!Used || !Ok) return;
        Sum = FoldChecksum(Sum, Piece.get(), Used);
        Ok = WriteWholeAt(Fd, Piece.get(), Used, DataAt + off_t(Total));
        Total += Used;
        Used = 0;
    }
    void Bytes(const void* data, size_t n) {
        const char* p = static_cast<const char*>(data);
        while (n > 0 && Ok) {
            size_t take = std::min(n, PieceBytes - Used);
            std::memcpy(Piece.get() + Used, p, take);
            Used += take;
            p += take;
            n -= take;
            if (Used == PieceBytes) Flush();
        }
    }
    template <typename T>
    void Value(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        Bytes(&v, sizeof v);
    }
    template <typename T>
    void Array(const std::vector<T>& v) {
        Value(uint64_t(v.size()));
        Bytes(v.data(), v.size() * sizeof(T));
    }
    bool Finish() {
        Flush();
        uint64_t header[3] = {StoreMark, Total, Sum};
        return Ok && WriteWholeAt(Fd, header, sizeof header, 0);
    }
};

struct Reader {
    int Fd;
    std::unique_ptr<char[]> Piece = std::make_unique<char[]>(PieceBytes);
    size_t At = 0, Have = 0;
    uint64_t Read = 0;  // data bytes taken into pieces so far
    uint64_t Size = 0;
    uint64_t Sum = StoreMark;
    bool Ok = true;

    uint64_t Left() const { return Size - Read + (Have - At); }
    void Bytes(void* data, size_t n) {
        char* p = static_cast<char*>(data);
        while (n > 0 && Ok) {
            if (At == Have) {
                size_t next = size_t(std::min<uint64_t>(PieceBytes, Size - Read));
                if (next == 0 || !ReadWholeAt(Fd, Piece.get(), next, DataAt + off_t(Read))) {
                    Ok = false;
                    return;
                }
                Sum = FoldChecksum(Sum, Piece.get(), next);
                Read += next;
                At = 0;
                Have = next;
            }
            size_t take = std::min(n, Have - At);
            std::memcpy(p, Piece.get() + At, take);
            At += take;
            p += take;
            n -= take;
        }
    }
    template <typename T>
    T Value() {
        static_assert(std::is_trivially_copyable_v<T>);
        T v{};
        Bytes(&v, sizeof v);
        return v;
    }
    // A count of items of `size` bytes that the rest of the store can hold.
    uint64_t Count(size_t size) {
        uint64_t n = Value<uint64_t>();
        if (Ok && n > Left() / size) Ok = false;
        return Ok ? n : 0;
    }
    template <typename T>
    void Array(std::vector<T>& v) {
        v.resize(size_t(Count(sizeof(T))));
        Bytes(v.data(), v.size() * sizeof(T));
    }
};

void WriteState(Writer& w, const DosState& s) {
    w.Value(uint64_t(s.Dirs.size()));
    for (const HostDirNode& n : s.Dirs) w.Value(n);
    w.Value(uint64_t(s.NameBlocks.size()));
    w.Value(uint64_t(s.NameBlockUsed));
    for (size_t b = 0; b < s.NameBlocks.size(); b++) {
        w.Bytes(s.NameBlocks[b].get(), b + 1 < s.NameBlocks.size() ? NameBlockBytes : s.NameBlockUsed);
    }
    w.Array(s.ByName);
    w.Array(s.ByCode);
    w.Value(uint64_t(s.CodedCount));
    // The indexes as they are: the nodes from these on are placed at the
    // next look-up.
    w.Value(uint64_t(s.NamesPlaced));
    w.Value(uint64_t(s.CodesPlaced));
    // By directory, so that the same state always makes the same store.
    std::vector<std::pair<uint32_t, NameTable*>> tables;
    tables.reserve(s.Tables.size());
    for (const auto& [dir, table] : s.Tables) tables.push_back({dir, table.get()});
    std::sort(tables.begin(), tables.end());
    w.Value(uint64_t(tables.size()));
    for (const auto& [dir, table] : tables) {
        NameTable& t = *table;
        w.Value(dir);
        w.Value(NameTableStore::KeptCount(t));
        w.Array(NameTableStore::Kept(t));
        w.Array(NameTableStore::Aliases(t));
        w.Array(NameTableStore::AliasIndex(t));
    }
    for (const RecentListing& r : s.Recently) {
        w.Value(r.Dir);
        w.Array(r.Names);
        w.Value(uint64_t(r.Hosts.size()));
        w.Bytes(r.Hosts.data(), r.Hosts.size());
    }
}

bool ReadState(Reader& r, DosState& s) {
    uint64_t dirs = r.Count(sizeof(HostDirNode));
    for (uint64_t i = 0; i < dirs && r.Ok; i++) s.Dirs.push_back(r.Value<HostDirNode>());
    uint64_t blocks = r.Count(1);
    uint64_t used = r.Value<uint64_t>();
    if (used > NameBlockBytes || blocks > r.Left() / NameBlockBytes + 1) return false;
    s.NameBlockUsed = size_t(used);
    for (uint64_t b = 0; b < blocks && r.Ok; b++) {
        s.NameBlocks.push_back(std::make_unique<char[]>(NameBlockBytes));
        r.Bytes(s.NameBlocks.back().get(), b + 1 < blocks ? NameBlockBytes : s.NameBlockUsed);
    }
    r.Array(s.ByName);
    r.Array(s.ByCode);
    s.CodedCount = size_t(r.Value<uint64_t>());
    uint64_t namesPlaced = r.Value<uint64_t>();
    uint64_t codesPlaced = r.Value<uint64_t>();
    if (namesPlaced < 1 || namesPlaced > s.Dirs.size() || codesPlaced < 1 || codesPlaced > s.Dirs.size()) return false;
    s.NamesPlaced = uint32_t(namesPlaced);
    s.CodesPlaced = uint32_t(codesPlaced);
    uint64_t tables = r.Count(sizeof(uint32_t));
    for (uint64_t i = 0; i < tables && r.Ok; i++) {
        uint32_t dir = r.Value<uint32_t>();
        auto table = std::make_unique<NameTable>();
        NameTableStore::KeptCount(*table) = r.Value<uint32_t>();
        r.Array(NameTableStore::Kept(*table));
        r.Array(NameTableStore::Aliases(*table));
        r.Array(NameTableStore::AliasIndex(*table));
        s.Tables[dir] = std::move(table);
    }
    for (RecentListing& listing : s.Recently) {
        listing.Dir = r.Value<uint32_t>();
        r.Array(listing.Names);
        listing.Hosts.resize(size_t(r.Count(1)));
        r.Bytes(listing.Hosts.data(), listing.Hosts.size());
    }
    return r.Ok && r.Left() == 0 && !s.Dirs.empty();
}

// Frees the parts that grow with the drive, and their capacity.
void FreeNames(DosState& s) {
    std::deque<HostDirNode>().swap(s.Dirs);
    std::vector<std::unique_ptr<char[]>>().swap(s.NameBlocks);
    s.NameBlockUsed = NameBlockBytes;
    std::vector<uint32_t>().swap(s.ByName);
    std::vector<uint32_t>().swap(s.ByCode);
    s.CodedCount = 0;
    s.NamesPlaced = s.CodesPlaced = 1;
    decltype(s.Tables)().swap(s.Tables);
    // Swapped, not assigned: a string assigned a short one keeps its buffer.
    for (RecentListing& r : s.Recently) {
        r.Dir = NoDir;
        std::vector<ListedName>().swap(r.Names);
        std::string().swap(r.Hosts);
    }
    s.Reader = HostDirReader{};  // a buffer grown for the largest directory read
}

void GiveMemoryBack() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace

bool PutDosNamesAway() {
    DosState& s = StateInPlace();
    if (s.Store) return true;
    HostFd store(MakeScratchFile("dorva-names"));
    if (!store) return false;
    // Parked name tables are written with the rest, as they are.
    UnparkNameTables();
    bool stored;
    {
        Writer w{store.Get()};
        WriteState(w, s);
        stored = w.Finish();
    }
    if (!stored) return false;
    s.Store = std::move(store);
    FreeNames(s);
    GiveMemoryBack();
    return true;
}

void BringDosNamesBack() {
    DosState& s = StateInPlace();
    if (!s.Store) return;
    HostFd store = std::move(s.Store);
    const int fd = store.Get();
    bool whole;
    {
        uint64_t header[3] = {};
        Reader r{fd};
        struct stat st;
        whole = ::fstat(fd, &st) == 0 && ReadWholeAt(fd, header, sizeof header, 0) && header[0] == StoreMark &&
                header[1] == uint64_t(st.st_size - DataAt);
        r.Size = header[1];
        whole = whole && ReadState(r, s) && r.Sum == header[2];
    }
    store = HostFd();
    if (!whole) {
        // The names handed out are lost: nothing may act on them any more.
        // The exit chain gives the terminal back first, so the one line
        // that says why stands on the screen the user is given back.
        s = DosState();
        RunExitHandlers();
        std::fputs("DORVA: the DOS names could not be restored; the program ends.\n", stderr);
        std::fflush(stderr);
        TerminateProgram(1);
    }
    // A huge directory's table goes back where it waited before.
    ParkLargeNameTables();
}
