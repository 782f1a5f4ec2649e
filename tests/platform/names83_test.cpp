// 8.3 names and aliases of host names, and the table that keeps them.
#include "platform/dosfs/names83.h"
#include "platform/host/scratchfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Names host names in one batch (as a first listing does: byte order
// decides) and gives back each one's DOS name, in the order given.
std::vector<std::string> NameBatch(NameTable& table, std::vector<std::string> hosts) {
    std::vector<std::string> sorted = hosts;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string_view> views(sorted.begin(), sorted.end());
    std::vector<uint64_t> codes;
    table.NameNew(views, codes);
    std::vector<std::string> names;
    for (const std::string& h : hosts) {
        uint64_t code = 0;
        names.push_back(table.DosCodeOf(h, code) ? UnpackDosName(code) : std::string("<none>"));
    }
    return names;
}

// Whether a DOS name of the table names the host entry.
bool Owns(const NameTable& table, const std::string& dos, const std::string& host) {
    uint64_t code = 0, hash = 0;
    if (!PackDosName(dos, code)) return false;
    NameTable::Owner owner = table.OwnerOf(code, hash);
    if (owner == NameTable::Owner::None) return false;
    if (owner == NameTable::Owner::Hashed) return hash == HostNameHash(host);
    return NameTable::OwnerName(code, owner) == host;
}

std::string OnlyName(const std::string& host) {
    NameTable table;
    return NameBatch(table, {host})[0];
}

TEST(Names83Test, HostNamesGetTheirNamesOrAliases) {
    const struct {
        const char* Host;
        const char* Dos;
    } cases[] = {
        {"Documents", "DOCUME~1"},
        {".git", "GIT~1"},
        {"package.json", "PACKAG~1.JSO"},
        {"x+y=z", "X_Y_Z~1"},
        {"readme.txt", "README.TXT"},
        {"README.TXT", "README.TXT"},
        {"Makefile", "MAKEFILE"},
        {"a", "A"},
        {"DOCUME~1", "DOCUME~1"},
        {"{x}.$$$", "{X}.$$$"},
        {"file.tar.gz", "FILETA~1.GZ"},
        {"a b.c", "AB~1.C"},
        {"abc.", "ABC~1"},
        {"...", "_~1"},
        {".bashrc", "BASHRC~1"},
        {"caf\xc3\xa9.txt", "CAF_~1.TXT"},  // one "_" for the whole UTF-8 character
        {"\xff\xfe", "__~1"},               // bytes that are no UTF-8: one "_" each
        {"a.b.c.d", "ABC~1.D"},
        {"x.html", "X~1.HTM"},
        {"toolongbase.c", "TOOLON~1.C"},
    };
    for (const auto& c : cases) EXPECT_EQ(OnlyName(c.Host), c.Dos) << c.Host;
}

TEST(Names83Test, ClashesGoByByteOrderOfHostNames) {
    NameTable table;
    // "README.TXT" sorts before "readme.txt" (upper-case letters first), so it keeps the name.
    std::vector<std::string> names = NameBatch(table, {"readme.txt", "README.TXT", "Readme.Txt"});
    EXPECT_EQ(names[1], "README.TXT");
    EXPECT_EQ(names[2], "README~1.TXT");
    EXPECT_EQ(names[0], "README~2.TXT");

    // An alias never takes a name that a host entry keeps, and vice versa.
    NameTable other;
    names = NameBatch(other, {"Documents", "DOCUME~1", "documentation"});
    EXPECT_EQ(names[1], "DOCUME~1");
    EXPECT_EQ(names[0], "DOCUME~2");
    EXPECT_EQ(names[2], "DOCUME~3");
}

TEST(Names83Test, NumbersPastNineShortenTheBasis) {
    NameTable table;
    std::vector<std::string> hosts;
    for (int i = 1; i <= 12; i++) hosts.push_back("longname" + std::to_string(100 + i) + ".text");
    std::vector<std::string> names = NameBatch(table, hosts);
    EXPECT_EQ(names[0], "LONGNA~1.TEX");
    EXPECT_EQ(names[8], "LONGNA~9.TEX");
    EXPECT_EQ(names[9], "LONGN~10.TEX");
    EXPECT_EQ(names[11], "LONGN~12.TEX");
    EXPECT_EQ(AliasName("LONGNAME", "TEX", 123456), "L~123456.TEX");
    EXPECT_EQ(AliasName("LONGNAME", "", 1234567), "~1234567");
    EXPECT_EQ(AliasName("LONGNAME", "", 12345678), "");
}

TEST(Names83Test, NamesStayWithTheirHostEntriesAndStayReserved) {
    NameTable table;
    NameBatch(table, {"Documents", "readme.txt", "notes"});
    // Later entries are named after the first ones, whatever they are
    // called: nothing taken is given again.
    std::vector<std::string> later = NameBatch(table, {"Documentation", "README.TXT", "DOCUME~1"});
    EXPECT_EQ(later[2], "DOCUME~2");  // "DOCUME~1" sorts before "Documentation"
    EXPECT_EQ(later[0], "DOCUME~3");
    EXPECT_EQ(later[1], "README~1.TXT");

    EXPECT_TRUE(Owns(table, "docume~1", "Documents"));  // lookups are case-blind
    EXPECT_TRUE(Owns(table, "README.TXT", "readme.txt"));
    EXPECT_FALSE(Owns(table, "README.TXT", "README.TXT"));
    EXPECT_TRUE(Owns(table, "NOTES", "notes"));
    EXPECT_TRUE(Owns(table, "README~1.TXT", "README.TXT"));
    EXPECT_TRUE(Owns(table, "DOCUME~3", "Documentation"));
    uint64_t code = 0, hash = 0;
    ASSERT_TRUE(PackDosName("OTHER", code));
    EXPECT_EQ(table.OwnerOf(code, hash), NameTable::Owner::None);
    EXPECT_FALSE(table.IsTaken(code));
    EXPECT_EQ(table.Count(), 6u);
}

TEST(Names83Test, ManyAliasesOfOneBasisStayDistinct) {
    NameTable table;
    std::vector<std::string> hosts;
    for (int i = 0; i < 3000; i++) hosts.push_back("libsomething-" + std::to_string(i) + ".so");
    std::vector<std::string> names = NameBatch(table, hosts);
    std::vector<std::string> unique = names;
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
    uint64_t code = 0;
    for (const std::string& n : names) EXPECT_TRUE(PackDosName(n, code)) << n;
    for (size_t i = 0; i < hosts.size(); i++) EXPECT_TRUE(Owns(table, names[i], hosts[i])) << hosts[i];
}

// Aliases of bases that differ only past the characters an alias keeps
// share their numbers: "pic10_7" and "pic11_7" both make PIC1~nnn once
// the numbers have three digits. The table gives each the smallest number
// nobody holds, as a plain search from ~1 up does, however many bases
// share a prefix and whatever names that look like aliases stand between.
TEST(Names83Test, BasesSharingAPrefixGetTheSmallestFreeNumbers) {
    std::vector<std::string> hosts;
    for (int key = 10; key < 30; key++) {
        for (int i = 0; i < 150; i++) hosts.push_back("pic" + std::to_string(key) + "_" + std::to_string(i) + ".jpeg");
    }
    for (int i = 0; i < 40; i++) hosts.push_back("PIC1~" + std::to_string(100 + 3 * i) + ".JPE");
    for (int i = 0; i < 300; i++) hosts.push_back("report " + std::to_string(i % 7) + " part " + std::to_string(i));
    std::sort(hosts.begin(), hosts.end());
    std::vector<uint64_t> expected;
    std::vector<uint64_t> taken;  // sorted
    auto isTaken = [&](uint64_t c) { return std::binary_search(taken.begin(), taken.end(), c); };
    auto take = [&](uint64_t c) { taken.insert(std::lower_bound(taken.begin(), taken.end(), c), c); };
    for (const std::string& h : hosts) {
        uint64_t code = 0;
        if (!PackDosName(h, code) || isTaken(code)) {
            std::string base, ext;
            AliasBasis(h, base, ext);
            for (uint32_t n = 1;; n++) {
                std::string alias = AliasName(base, ext, n);
                ASSERT_FALSE(alias.empty()) << h;
                if (PackDosName(alias, code) && !isTaken(code)) break;
            }
        }
        take(code);
        expected.push_back(code);
    }
    NameTable table;
    std::vector<std::string_view> views(hosts.begin(), hosts.end());
    std::vector<uint64_t> codes;
    table.NameNew(views, codes);
    ASSERT_EQ(codes.size(), expected.size());
    for (size_t i = 0; i < codes.size(); i++) {
        ASSERT_EQ(UnpackDosName(codes[i]), UnpackDosName(expected[i])) << hosts[i];
    }
}

TEST(Names83Test, ARemovedOwnersAliasCanBeHandedToANewEntry) {
    NameTable table;
    NameBatch(table, {"Documents", "readme.txt"});
    uint64_t code = 0;
    ASSERT_TRUE(PackDosName("DOCUME~1", code));
    table.Rebind(code, "DOCUME~1");
    EXPECT_TRUE(Owns(table, "DOCUME~1", "DOCUME~1"));
    uint64_t again = 0;
    ASSERT_TRUE(table.DosCodeOf("DOCUME~1", again));
    EXPECT_EQ(again, code);
    EXPECT_FALSE(table.DosCodeOf("Documents", again));
    EXPECT_TRUE(Owns(table, "README.TXT", "readme.txt"));
}

uint64_t PackedOf(const std::string& name) {
    uint64_t code = 0;
    EXPECT_TRUE(PackDosName(name, code)) << name;
    return code;
}

// Every host name's DOS name, and who owns a name no entry has now.
std::vector<std::string> NamesOf(const NameTable& table, const std::vector<std::string>& hosts) {
    std::vector<std::string> names;
    for (const std::string& h : hosts) {
        uint64_t code = 0;
        names.push_back(table.DosCodeOf(h, code) ? UnpackDosName(code) : std::string("<none>"));
    }
    return names;
}

std::vector<std::string> LongNames(int from, int to) {
    std::vector<std::string> hosts;
    for (int i = from; i < to; i++) hosts.push_back("Long name " + std::to_string(i) + ".txt");
    return hosts;
}

// A parked table answers, once back, as it did; names handed out between
// two parkings are written again (in its old place while they fit, else at
// the end of the file); a file that refuses leaves the table in memory.
TEST(Names83Test, AParkedTableComesBackTheSame) {
    int fd = MakeScratchFile("dorva-test-park");
    ASSERT_GE(fd, 0);
    NameTable table;
    std::vector<std::string> hosts = LongNames(0, 3000);
    hosts.push_back("readme.txt");
    hosts.push_back("NOTES");
    NameBatch(table, hosts);
    const std::vector<std::string> first = NamesOf(table, hosts);
    const size_t bytes = table.Bytes();
    off_t end = 0;
    ASSERT_TRUE(table.Park(fd, end));
    EXPECT_TRUE(table.IsParked());
    EXPECT_LT(table.Bytes(), 1024u);
    EXPECT_GT(end, 0);
    ASSERT_TRUE(table.Unpark(fd));
    EXPECT_EQ(NamesOf(table, hosts), first);
    EXPECT_EQ(table.Bytes(), bytes);

    // Unchanged: parked again without writing (the file's end stays).
    const off_t once = end;
    ASSERT_TRUE(table.Park(fd, end));
    EXPECT_EQ(end, once);
    ASSERT_TRUE(table.Unpark(fd));

    // A few names more fit the room the table had: written there again.
    std::vector<std::string> more = NameBatch(table, {"Long name 0.txt~", "later.txt"});
    ASSERT_TRUE(table.Park(fd, end));
    EXPECT_EQ(end, once);
    ASSERT_TRUE(table.Unpark(fd));
    EXPECT_EQ(NamesOf(table, hosts), first);
    EXPECT_EQ(NamesOf(table, {"Long name 0.txt~", "later.txt"}), more);

    // Thousands more outgrow it: written at the end.
    std::vector<std::string> many = LongNames(3000, 6000);
    std::vector<std::string> manyNames = NameBatch(table, many);
    ASSERT_TRUE(table.Park(fd, end));
    EXPECT_GT(end, once);
    ASSERT_TRUE(table.Unpark(fd));
    EXPECT_EQ(NamesOf(table, hosts), first);
    EXPECT_EQ(NamesOf(table, many), manyNames);
    ::close(fd);

    // A file that takes nothing (a pipe has no positions): the table
    // stays, whole.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    end = 0;
    NameBatch(table, {"one more name.txt"});
    EXPECT_FALSE(table.Park(pipeEnds[1], end));
    EXPECT_FALSE(table.IsParked());
    EXPECT_EQ(NamesOf(table, hosts), first);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// Whether a name is its host name's own (no hash kept) is told from the
// two alone, as the table tells it: upper- and lower-case owners, mixed
// case, aliases, a name given before the table (a subdirectory's) and one
// handed to a new entry.
TEST(Names83Test, AnOwnNameIsToldWithoutTheTable) {
    NameTable table;
    table.Seed(PackedOf("DOCUME~1"), "Documents");
    table.Seed(PackedOf("BIN"), "bin");
    const std::vector<std::string> hosts = {"README.TXT", "readme.txt", "Readme.txt", "notes", "NOTES", "Notes",
                                            "Long name.txt", "A~1", "a~1", ".profile", "x.y.z", "DOCUME~1",
                                            "bin", "BIN", "e\xcc\x81.txt"};
    NameBatch(table, hosts);
    std::vector<std::string> all = hosts;
    all.push_back("Documents");
    table.Rebind(PackedOf("NOTES~1"), "moved");
    all.push_back("moved");
    for (const std::string& host : all) {
        uint64_t code = 0, hash = 0;
        if (!table.DosCodeOf(host, code)) continue;
        EXPECT_EQ(NameTable::IsOwnName(host, code), table.OwnerOf(code, hash) != NameTable::Owner::Hashed)
            << host << " as " << UnpackDosName(code);
    }
}

TEST(Names83Test, PackedNamesRoundTripAndRejectWhatIsNot83) {
    for (const char* name : {"A", "ABCDEFGH.XYZ", "~", "0.1", "!#$%&'()", "-@^_`{}~.~~~", "Z.Z"}) {
        uint64_t code = 0;
        ASSERT_TRUE(PackDosName(name, code)) << name;
        EXPECT_NE(code, 0u);
        EXPECT_LT(code, uint64_t(1) << 63);
        EXPECT_EQ(UnpackDosName(code), name);
    }
    // Every length of base and extension, every character in every place.
    const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~";
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
    for (int i = 0; i < 20000; i++) {
        std::string name(1 + next() % 8, ' ');
        for (char& c : name) c = chars[next() % chars.size()];
        if (size_t ext = next() % 4) {
            name += '.';
            for (size_t k = 0; k < ext; k++) name += chars[next() % chars.size()];
        }
        uint64_t code = 0;
        ASSERT_TRUE(PackDosName(name, code)) << name;
        char room[12];
        ASSERT_EQ(std::string_view(room, UnpackDosNameInto(code, room)), name);
        ASSERT_EQ(UnpackDosName(code), name);
    }
    uint64_t lower = 0, upper = 0;
    ASSERT_TRUE(PackDosName("readme.txt", lower));
    ASSERT_TRUE(PackDosName("README.TXT", upper));
    EXPECT_EQ(lower, upper);
    for (const char* name : {"", ".", "..", "ABCDEFGHI", "A.ABCD", "A.", ".A", "A.B.C", "A B", "A+B", "\xc3\xa9", "*.*",
                             "A?"}) {
        uint64_t code = 0;
        EXPECT_FALSE(PackDosName(name, code)) << name;
    }
}

}  // namespace

namespace {

// What naming the whole directory at once gives each subdirectory: the
// rule that NameSubdirectories must match without naming every file.
std::vector<uint64_t> SubdirectoryNamesOfWholeDirectory(const std::vector<std::string>& hosts,
                                                        const std::vector<uint8_t>& isDir) {
    NameTable table;
    NameBatch(table, hosts);
    std::vector<uint64_t> codes(hosts.size(), 0);
    for (size_t i = 0; i < hosts.size(); i++) {
        if (isDir[i]) table.DosCodeOf(hosts[i], codes[i]);
    }
    return codes;
}

std::string Differences(const std::vector<std::string>& hosts, const std::vector<uint8_t>& isDir) {
    std::vector<std::string_view> views(hosts.begin(), hosts.end());
    std::vector<uint64_t> got;
    NameSubdirectories(views, isDir, got);
    std::vector<uint64_t> want = SubdirectoryNamesOfWholeDirectory(hosts, isDir);
    std::string out;
    for (size_t i = 0; i < hosts.size(); i++) {
        if (!isDir[i] || got[i] == want[i]) continue;
        out += "'" + hosts[i] + "': " + (got[i] ? UnpackDosName(got[i]) : "none") + " instead of " +
               (want[i] ? UnpackDosName(want[i]) : "none") + "\n";
    }
    return out;
}

}  // namespace

TEST(Names83Test, SubdirectoriesGetTheNamesNamingEveryEntryWouldGive) {
    // Files that compete with subdirectories for a name: case variants,
    // names that look like aliases, aliases of one basis past ~9, names of
    // other groups that must not matter, UTF-8 and leading dots.
    struct Case {
        const char* Name;
        std::vector<std::string> Files, Dirs;
    };
    const Case cases[] = {
        {"case variants", {"README", "Readme"}, {"readme", "docs"}},
        {"a file takes the dir's name first", {"DOCS"}, {"docs"}},
        {"alias-like names", {"DOCUME~1", "docume~2"}, {"Documents", "Documentary"}},
        {"mixed case valid names", {"Makefile"}, {"MAKEFILE", "makefile"}},
        {"leading dots and blanks", {".config", " config"}, {"config", ".Config"}},
        {"utf-8", {"Ärger", "Über alles"}, {"Ärger dir", "über"}},
        {"unrelated groups", {"zebra stripes", "another long name.txt"}, {"x86_64-linux-gnu", "python3.11"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> hosts;
        std::vector<uint8_t> isDir;
        for (const std::string& f : c.Files) {
            hosts.push_back(f);
            isDir.push_back(0);
        }
        for (const std::string& d : c.Dirs) {
            hosts.push_back(d);
            isDir.push_back(1);
        }
        EXPECT_EQ(Differences(hosts, isDir), "") << c.Name;
    }
    // Many entries of few groups, in a random mix of files and directories:
    // numbers past ~9 and ~99 shorten the basis, so groups meet there.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    const char* bases[] = {"Project", "project", "PROJEC", "Proj~1", "p", "Photos 20", "photo", "Photo~12"};
    const char* exts[] = {"", ".txt", ".TXT", ".tar.gz", ".c"};
    for (int round = 0; round < 20; round++) {
        std::vector<std::string> hosts;
        std::vector<uint8_t> isDir;
        std::vector<std::string> seen;
        for (int k = 0; k < 300; k++) {
            std::string h = std::string(bases[next() % 8]) + (next() % 3 ? std::to_string(next() % 150) : "") +
                            exts[next() % 5];
            if (std::find(seen.begin(), seen.end(), h) != seen.end()) continue;
            seen.push_back(h);
            hosts.push_back(h);
            isDir.push_back(next() % 4 == 0);
        }
        EXPECT_EQ(Differences(hosts, isDir), "") << "round " << round;
    }
}
