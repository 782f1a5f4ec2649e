// Find-first / find-next over host directories through the drive map.
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dosfind.h"
#include "platform/dosfs/dostime.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/treeremove.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs a search to its end and copies out what each step found. With firstRc the caller gets the
// result of DosFindFirst and can tell a failed search from an empty one.
std::vector<DosSearchEntry> List(const std::string& pattern, uint8_t mask = AttrAll, int* firstRc = nullptr) {
    std::vector<DosSearchEntry> found;
    DosSearch s;
    int rc = DosFindFirst(pattern, mask, s);
    if (firstRc) *firstRc = rc;
    for (; rc == DosOk; rc = DosFindNext(s)) found.push_back(s.Found);
    // A search that found something, or whose caller passed no firstRc, must end with
    // DosNoMoreFiles. With firstRc and nothing found, the check compares the code with itself and
    // passes, which leaves the judgement to the caller.
    EXPECT_EQ(rc, found.empty() && firstRc ? *firstRc : DosNoMoreFiles) << pattern;
    return found;
}

std::vector<std::string> Names(const std::vector<DosSearchEntry>& entries) {
    std::vector<std::string> names;
    for (const DosSearchEntry& e : entries) names.push_back(e.Name);
    return names;
}

// A set drops order and duplicates; tests that care about those use Names or the size of the list.
std::set<std::string> NameSet(const std::string& pattern, uint8_t mask = AttrAll) {
    std::vector<std::string> names = Names(List(pattern, mask));
    return std::set<std::string>(names.begin(), names.end());
}

// The pointer leads into the caller's vector and is valid as long as that vector is. Null means
// the name is not listed.
const DosSearchEntry* Entry(const std::vector<DosSearchEntry>& entries, const std::string& name) {
    for (const DosSearchEntry& e : entries) {
        if (e.Name == name) return &e;
    }
    return nullptr;
}

uint32_t Packed(int year, int month, int day, int hour, int minute, int second) {
    return PackDateTime(DosDateTime{year, month, day, hour, minute, second});
}

// Sets the time of a link itself, not of its target. A failed ASSERT leaves just this helper, and
// the calling test goes on with the failure recorded.
void SetModTime(const std::string& path, time_t t) {
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class DosFindTest : public ::testing::Test {
protected:
    TempTree Tree;
    // Working directories play no part here: the tests give full paths with a drive letter.
    void SetUp() override { UseDrives("C=" + Tree.Root()); }
    void TearDown() override {
        ::unsetenv("DORVA_DRIVES");
        ResetDriveMap();
    }
};

TEST_F(DosFindTest, RootHasNoDotEntriesAndSubdirectoriesStartWithThem) {
    Tree.Dir("sub/inner");
    Tree.File("a.txt", 10);
    Tree.File(".profile", 3);
    Tree.File("sub/b.dat", 7);
    std::vector<DosSearchEntry> root = List("C:\\*.*");
    // The leading dot of .profile is dropped and the rest gets a numbered alias; the dot shows
    // again as the hidden attribute below.
    EXPECT_EQ(NameSet("C:\\*.*"), (std::set<std::string>{"SUB", "A.TXT", "PROFIL~1"}));
    ASSERT_EQ(root.size(), 3u);
    EXPECT_EQ(Entry(root, "SUB")->Attr, AttrDirectory);
    EXPECT_EQ(Entry(root, "SUB")->Size, 0);
    EXPECT_EQ(Entry(root, "A.TXT")->Attr, AttrArchive);
    EXPECT_EQ(Entry(root, "A.TXT")->Size, 10);
    EXPECT_EQ(Entry(root, "PROFIL~1")->Attr, AttrArchive | AttrHidden);

    std::vector<DosSearchEntry> sub = List("C:\\SUB\\*.*");
    // Four entries are ".", "..", INNER and B.DAT. The first two must come in front, so they are
    // checked by position and the others by name.
    ASSERT_EQ(Names(sub).size(), 4u);
    EXPECT_EQ(sub[0].Name, ".");
    EXPECT_EQ(sub[1].Name, "..");
    EXPECT_EQ(sub[0].Attr, AttrDirectory);
    EXPECT_EQ(sub[1].Attr, AttrDirectory);
    EXPECT_EQ(sub[0].Size, 0);
    EXPECT_EQ(Entry(sub, "B.DAT")->Size, 7);
    EXPECT_EQ(Entry(sub, "INNER")->Attr, AttrDirectory);
}

TEST_F(DosFindTest, EntriesComeInHostOrder) {
    // These names all fit 8.3, so upper-casing the host name gives the DOS name and no alias
    // disturbs the comparison.
    for (const char* name : {"zeta", "alpha", "mid", "Beta", "zz.top", "a1"}) Tree.File(name, 1);
    std::vector<std::string> hostOrder;
    DIR* d = ::opendir(Tree.Root().c_str());
    ASSERT_NE(d, nullptr);
    // Reads the directory directly for the expected order; it is left unchanged until the search,
    // and the search must not sort it.
    while (struct dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") {
            // toupper is undefined for negative values, which a plain char can hold.
            for (char& c : n) c = char(std::toupper(static_cast<unsigned char>(c)));
            hostOrder.push_back(n);
        }
    }
    ::closedir(d);
    EXPECT_EQ(Names(List("C:\\*.*")), hostOrder);
}

TEST_F(DosFindTest, AMissingOrUnreachablePathFailsAtOnce) {
    Tree.File("a.txt", 1);
    Tree.Dir("sub");
    // A file used as a directory and a part longer than eight characters count as a missing path;
    // an unmapped letter has its own code.
    const struct {
        const char* Pattern;
        int Rc;
    } cases[] = {
        {"C:\\NOPE\\*.*", DosPathNotFound},
        {"C:\\SUB\\NOPE\\*.*", DosPathNotFound},
        {"C:\\A.TXT\\*.*", DosPathNotFound},
        {"C:\\TOOLONGNAME\\*.*", DosPathNotFound},
        {"Q:\\*.*", DosInvalidDrive},
    };
    for (const auto& c : cases) {
        int rc = -1;
        EXPECT_TRUE(List(c.Pattern, AttrAll, &rc).empty()) << c.Pattern;
        EXPECT_EQ(rc, c.Rc) << c.Pattern;
    }
    // A directory that went away after it was read no longer lists.
    EXPECT_EQ(List("C:\\SUB\\*.*").size(), 2u);
    // Removed through the host after a successful listing, so an answer from remembered entries
    // would be wrong here.
    ASSERT_EQ(::rmdir((Tree.Root() + "/sub").c_str()), 0);
    int rc = -1;
    EXPECT_TRUE(List("C:\\SUB\\*.*", AttrAll, &rc).empty());
    EXPECT_EQ(rc, DosPathNotFound);
}

TEST_F(DosFindTest, TheMaskHoldsBackHiddenSystemAndDirectoryEntries) {
    Tree.File("plain.txt", 1);
    Tree.File("ro.txt", 1);
    Tree.Chmod("ro.txt", 0444);
    Tree.File(".secret", 1);
    Tree.Dir("dir");
    Tree.Dir(".cache");
    // A mask of 0 still shows RO.TXT: read-only and archive never hold an entry back, while hidden
    // and directory entries have to be asked for.
    EXPECT_EQ(NameSet("C:\\*.*", 0), (std::set<std::string>{"PLAIN.TXT", "RO.TXT"}));
    EXPECT_EQ(NameSet("C:\\*.*", AttrReadOnly | AttrArchive), (std::set<std::string>{"PLAIN.TXT", "RO.TXT"}));
    EXPECT_EQ(NameSet("C:\\*.*", AttrHidden), (std::set<std::string>{"PLAIN.TXT", "RO.TXT", "SECRET~1"}));
    // .cache is both hidden and a directory, so one of the two bits is not enough to show it.
    EXPECT_EQ(NameSet("C:\\*.*", AttrDirectory), (std::set<std::string>{"PLAIN.TXT", "RO.TXT", "DIR"}));
    EXPECT_EQ(NameSet("C:\\*.*", AttrAll),
              (std::set<std::string>{"PLAIN.TXT", "RO.TXT", "SECRET~1", "DIR", "CACHE~1"}));
    std::vector<DosSearchEntry> all = List("C:\\*.*");
    EXPECT_EQ(Entry(all, "RO.TXT")->Attr, AttrArchive | AttrReadOnly);
    EXPECT_EQ(Entry(all, "CACHE~1")->Attr, AttrDirectory | AttrHidden);
    // "." and ".." are directories too.
    EXPECT_EQ(NameSet("C:\\DIR\\*.*", 0), std::set<std::string>{});
    EXPECT_EQ(NameSet("C:\\DIR\\*.*", AttrDirectory), (std::set<std::string>{".", ".."}));
}

TEST_F(DosFindTest, WildcardsMatchTheEightAndThreeFields) {
    for (const char* name : {"one.txt", "two.txt", "three.doc", "noext", "ab.c"}) Tree.File(name, 1);
    const struct {
        const char* Pattern;
        std::set<std::string> Names;
    } cases[] = {
        {"C:\\*.*", {"ONE.TXT", "TWO.TXT", "THREE.DOC", "NOEXT", "AB.C"}},
        {"C:\\*.txt", {"ONE.TXT", "TWO.TXT"}},
        {"C:\\T*.*", {"TWO.TXT", "THREE.DOC"}},
        {"C:\\?NE.*", {"ONE.TXT"}},
        {"C:\\???.*", {"ONE.TXT", "TWO.TXT", "AB.C"}},
        {"C:\\*", {"NOEXT"}},
        {"C:\\*.", {"NOEXT"}},
        {"C:\\NOEXT.*", {"NOEXT"}},
        {"C:\\AB.C", {"AB.C"}},
        {"C:\\*.?", {"NOEXT", "AB.C"}},
        {"C:\\X*.*", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(NameSet(c.Pattern), c.Names) << c.Pattern;
    int rc = -1;
    List("C:\\X*.*", AttrAll, &rc);
    // The directory exists and merely holds no match, so this is the end of a search and not a
    // missing path.
    EXPECT_EQ(rc, DosNoMoreFiles);
}

TEST_F(DosFindTest, SizesAreSixtyFourBitAndTimesArePackedAndClamped) {
    std::string big = Tree.File("big.img", 0);
    // 5 GiB is 5368709120 bytes, more than 32 bits can hold. Extending with truncate leaves a
    // hole, so the file needs hardly any disk space.
    ASSERT_EQ(::truncate(big.c_str(), int64_t(5) << 30), 0);
    std::string old = Tree.File("old.txt", 1);
    std::string future = Tree.File("future.txt", 1);
    std::string known = Tree.File("known.txt", 1);
    SetModTime(old, 157766400);        // 1975
    SetModTime(future, 5680281600LL);  // 2150
    struct tm tm = {};
    tm.tm_year = 2001 - 1900;
    // Months count from 0 in struct tm, so 1 is February.
    tm.tm_mon = 1;
    tm.tm_mday = 3;
    tm.tm_hour = 4;
    tm.tm_min = 5;
    tm.tm_sec = 7;
    tm.tm_isdst = -1;
    // mktime reads the fields as local time, and a tm_isdst of -1 lets it work out daylight
    // saving. The expected value below therefore holds in any time zone whose clocks showed that
    // time.
    SetModTime(known, ::mktime(&tm));
    std::vector<DosSearchEntry> all = List("C:\\*.*");
    EXPECT_EQ(Entry(all, "BIG.IMG")->Size, int64_t(5) << 30);
    // A time before 1980 becomes the first moment the format can hold.
    EXPECT_EQ(Entry(all, "OLD.TXT")->Time, Packed(1980, 1, 1, 0, 0, 0));
    // The year field is 0, month 1 shifted by 21 is 0x200000 and day 1 shifted by 16 is 0x10000.
    EXPECT_EQ(Entry(all, "OLD.TXT")->Time, 0x00210000u);
    // The year has seven bits, so the last one is 1980 + 127 = 2107. Seconds are stored halved,
    // which makes 58 the largest value here.
    EXPECT_EQ(Entry(all, "FUTURE.TXT")->Time, Packed(2107, 12, 31, 23, 59, 58));
    // The year is 2001 - 1980 = 21, and 7 seconds are stored as 7 / 2 = 3, so the odd second is
    // lost.
    EXPECT_EQ(Entry(all, "KNOWN.TXT")->Time, (21u << 25) | (2u << 21) | (3u << 16) | (4u << 11) | (5u << 5) | 3u);
}

TEST_F(DosFindTest, SymlinksAreListedAsFilesAndNeverFollowed) {
    Tree.Dir("real/deep");
    Tree.File("real/deep/x.txt", 5);
    Tree.Link("todir", "real");
    Tree.Link("dangling", "/nonexistent/target");
    std::vector<DosSearchEntry> all = List("C:\\*.*");
    ASSERT_NE(Entry(all, "TODIR"), nullptr);
    EXPECT_EQ(Entry(all, "TODIR")->Attr & AttrDirectory, 0);
    EXPECT_EQ(Entry(all, "TODIR")->Size, 4);  // strlen("real")
    // The size is the length of the target's name, so it is known even when the target does not
    // exist.
    EXPECT_EQ(Entry(all, "DANGLING")->Size, int64_t(std::string("/nonexistent/target").size()));
    int rc = -1;
    // REAL can be listed, but a path that goes through the link to it cannot.
    EXPECT_TRUE(List("C:\\TODIR\\*.*", AttrAll, &rc).empty());
    EXPECT_EQ(rc, DosPathNotFound);
    EXPECT_EQ(List("C:\\REAL\\DEEP\\*.*").size(), 3u);
}

TEST_F(DosFindTest, LookupIsCaseBlindAndDotDotStopsAtTheRoot) {
    Tree.Dir("Documents/Letters");
    Tree.File("Documents/Letters/to.txt", 2);
    Tree.File("top.txt", 1);
    // Documents has nine letters, one too many, and needs an alias. Letters has seven and keeps
    // its name.
    EXPECT_EQ(NameSet("C:\\*.*"), (std::set<std::string>{"DOCUME~1", "TOP.TXT"}));
    EXPECT_EQ(NameSet("c:\\docume~1\\letters\\*.*"), (std::set<std::string>{".", "..", "TO.TXT"}));
    EXPECT_EQ(NameSet("C:\\..\\..\\*.*"), NameSet("C:\\*.*"));
    // Goes into DOCUME~1, up to the root, stays there on the second "..", enters DOCUME~1 again,
    // stays on "." and ends in LETTERS.
    EXPECT_EQ(NameSet("C:\\DOCUME~1\\..\\..\\DOCUME~1\\.\\LETTERS\\*.*"), (std::set<std::string>{".", "..", "TO.TXT"}));
    EXPECT_EQ(NameSet("C:/DOCUME~1/LETTERS/*.*"), (std::set<std::string>{".", "..", "TO.TXT"}));
}

TEST_F(DosFindTest, NamesStayWithTheirEntriesWhateverIsCreatedOrDeleted) {
    Tree.Dir("Documents");
    Tree.File("readme.txt", 1);
    // This first listing ties DOCUME~1 to Documents and README.TXT to readme.txt; the rest of the
    // test relies on it.
    EXPECT_EQ(NameSet("C:\\*.*"), (std::set<std::string>{"DOCUME~1", "README.TXT"}));
    ASSERT_EQ(::rmdir((Tree.Root() + "/Documents").c_str()), 0);
    Tree.Dir("Documentary");
    Tree.File("DOCUME~1", 1);
    // A different file from readme.txt, as the host tells case apart. Both want the same DOS name.
    Tree.File("README.TXT", 1);
    // The names once given stay reserved: the new entries get fresh ones.
    EXPECT_EQ(NameSet("C:\\*.*"), (std::set<std::string>{"DOCUME~2", "DOCUME~3", "README.TXT", "README~1.TXT"}));
    // Made again under its old host name, the directory gets back the alias reserved for it.
    Tree.Dir("Documents");
    EXPECT_EQ(NameSet("C:\\*.*"), (std::set<std::string>{"DOCUME~1", "DOCUME~2", "DOCUME~3", "README.TXT", "README~1.TXT"}));
    EXPECT_EQ(DosHostPath("C:\\DOCUME~1"), Tree.Root() + "/Documents");
    // The names given out win over equal host names: the host's DOCUME~1 is reached as DOCUME~2,
    // because DOCUME~1 already means Documents.
    EXPECT_EQ(DosHostPath("C:\\DOCUME~2"), Tree.Root() + "/DOCUME~1");
    EXPECT_EQ(DosHostPath("C:\\DOCUME~3"), Tree.Root() + "/Documentary");
    EXPECT_EQ(DosHostPath("C:\\README.TXT"), Tree.Root() + "/readme.txt");
    EXPECT_EQ(DosHostPath("C:\\README~1.TXT"), Tree.Root() + "/README.TXT");
}

// A directory large enough for its name table to leave memory when its
// listing is given back: the names keep naming the same entries when they
// come back, whatever was made or removed while they were away.
TEST_F(DosFindTest, NamesOfALargeDirectoryStayWithTheirEntriesWhileItsTableIsAway) {
    // The count has to stay high enough for the name table to be put away; with a small directory
    // the test would pass without trying that.
    constexpr int Files = 5000;
    Tree.Dir("big");
    const std::string big = Tree.Root() + "/big/";
    for (int i = 0; i < Files; i++) Tree.File("big/Long name " + std::to_string(i) + ".txt", 1);
    Tree.File("big/readme.txt", 1);
    // Every DOS name of the listing and the host entry it names now.
    auto named = [&]() {
        std::map<std::string, std::string> hosts;
        for (const std::string& name : Names(List("C:\\BIG\\*.*"))) {
            if (name != "." && name != "..") hosts[name] = DosHostPath("C:\\BIG\\" + name);
        }
        return hosts;
    };
    const std::map<std::string, std::string> first = named();
    // The one extra entry is readme.txt, whose name needs no alias.
    ASSERT_EQ(first.size(), size_t(Files + 1));
    // Gives the listing back, so the changes that follow happen while the table is away.
    DosReleaseListings();

    // Two entries go and three come, one sorting before every other and
    // one taking the host name of a gone entry's alias.
    const std::string gone = "Long name 17.txt";
    std::string goneAlias;
    // The alias is looked up by host path, because the number given to this entry is not fixed by
    // the test.
    for (const auto& [dos, host] : first) {
        if (host == big + gone) goneAlias = dos;
    }
    ASSERT_FALSE(goneAlias.empty());
    ASSERT_EQ(::unlink((big + gone).c_str()), 0);
    ASSERT_EQ(::unlink((big + "Long name 4000.txt").c_str()), 0);
    Tree.File("big/A long name.txt", 1);
    Tree.File("big/Long name 0.txt.old", 1);
    // A host file spelled like the alias of the gone entry; it must not be mistaken for that entry
    // or inherit its name.
    Tree.File("big/" + goneAlias, 1);
    // The first round lists after the changes; the second checks that the names handed out in the
    // first survive being put away as well.
    for (int round = 0; round < 2; round++) {
        const std::map<std::string, std::string> now = named();
        // 5001 entries less two and plus three make 5002.
        EXPECT_EQ(now.size(), size_t(Files + 2));
        for (const auto& [dos, host] : first) {
            if (host == big + gone || host == big + "Long name 4000.txt") {
                EXPECT_EQ(now.count(dos), 0u) << dos << " of a gone entry listed";
            } else {
                auto it = now.find(dos);
                // Has to be an ASSERT, as the next line would otherwise read through the end
                // iterator.
                ASSERT_NE(it, now.end()) << dos << " (" << host << ") lost its name, round " << round;
                EXPECT_EQ(it->second, host) << dos << ", round " << round;
            }
        }
        // The new entries have names nobody had.
        for (const auto& [dos, host] : now) {
            if (host == big + "A long name.txt" || host == big + "Long name 0.txt.old" || host == big + goneAlias) {
                EXPECT_EQ(first.count(dos), 0u) << host << " got " << dos << ", round " << round;
            }
        }
        // Once more, after the new names were handed out and put away.
        DosReleaseListings();
    }
}

// Removes a tree of any depth through descriptors.
void RemoveDeep(int parent, const char* name) {
    // Opening one name relative to its parent keeps the path short however deep the tree is.
    // O_NOFOLLOW keeps the removal from leaving the tree through a link.
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
        // The stream takes over fd, so closedir closes it as well.
        DIR* d = ::fdopendir(fd);
        // The names are collected first, because deleting entries while readdir runs could upset
        // the reading.
        std::vector<std::string> names;
        while (struct dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        for (const std::string& n : names) {
            // Without AT_REMOVEDIR the call fails on a directory, and that failure is what leads
            // one level down.
            if (::unlinkat(::dirfd(d), n.c_str(), 0) != 0) RemoveDeep(::dirfd(d), n.c_str());
        }
        ::closedir(d);
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

TEST_F(DosFindTest, ATreeDeeperThanPathMaxListsAndErases) {
    // A part has 29 characters, a digit and a slash, so 200 levels make about 6200 characters,
    // well over the 4096 of PATH_MAX.
    const int levels = 200;
    const std::string name = "a-directory-name-of-thirty-ch";  // 29 + one digit
    {
        int fd = ::open(Tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < levels; i++) {
            std::string n = name + std::to_string(i % 10);
            ASSERT_EQ(::mkdirat(fd, n.c_str(), 0755), 0) << i;
            int next = ::openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            // Steps down by descriptor with one level open at a time, since a full path would soon
            // be too long for a host call.
            fd = next;
            ASSERT_GE(fd, 0);
        }
        int file = ::openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::write(file, "xyz", 3), 3);
        ::close(file);
        ::close(fd);
    }
    // Removes what is left if an ASSERT ends the test early. It runs before the fixture's tree is
    // destroyed, whose own removal then need not cope with such depth.
    struct Cleanup {
        std::string Root;
        ~Cleanup() {
            int fd = ::open(Root.c_str(), O_RDONLY | O_DIRECTORY);
            // Names that do not exist are tried too; their failed calls are ignored.
            for (int i = 0; i < 10; i++) RemoveDeep(fd, ("a-directory-name-of-thirty-ch" + std::to_string(i)).c_str());
            ::close(fd);
        }
    } cleanup{Tree.Root()};

    std::string path = "C:";
    for (int i = 0; i < levels; i++) {
        std::vector<DosSearchEntry> entries = List(path + "\\*.*");
        std::vector<std::string> dirs;
        for (const DosSearchEntry& e : entries) {
            if ((e.Attr & AttrDirectory) && e.Name != "." && e.Name != "..") dirs.push_back(e.Name);
        }
        ASSERT_EQ(dirs.size(), 1u) << "level " << i;
        // The long name is alone in its directory, so the alias has the number 1 at each level.
        EXPECT_EQ(dirs[0], "A-DIRE~1");
        path += "\\" + dirs[0];
    }
    // A host path this long cannot be handed to a system call in one piece, so the create and the
    // erases below have to work without that.
    EXPECT_GT(DosHostPath(path).size(), size_t(PATH_MAX));
    std::vector<DosSearchEntry> bottom = List(path + "\\*.*");
    ASSERT_NE(Entry(bottom, "BOTTOM.TXT"), nullptr);
    EXPECT_EQ(Entry(bottom, "BOTTOM.TXT")->Size, 3);

    int handle = -1;
    ASSERT_EQ(DosCreate(path + "\\NEW.TXT", handle), DosOk);
    EXPECT_EQ(DosWrite(handle, "12345", 5), DosOk);
    EXPECT_EQ(DosClose(handle), DosOk);
    EXPECT_EQ(Entry(List(path + "\\*.*"), "NEW.TXT")->Size, 5);

    EXPECT_EQ(DosErase(path + "\\BOTTOM.TXT"), DosOk);
    EXPECT_EQ(DosErase(path + "\\NEW.TXT"), DosOk);
    // The chain goes as the kill takes a subtree the report listed.
    std::vector<ListedTreeDir> chain{{-1, ""}};
    // Entry 0 is the top directory, and each further one names the entry before it as its parent.
    // With levels at 200 the list has entries 0 to 199, one for each directory.
    for (int i = 1; i < levels; i++) chain.push_back({i - 1, "A-DIRE~1"});
    TreeRemoval left;
    DosRemoveListedTree("C:\\A-DIRE~1", chain, [](void*) {}, nullptr, left);
    EXPECT_EQ(left.FilesLeft + left.DirsLeft, 0u) << left.FirstReason;
    EXPECT_TRUE(List("C:\\*.*", AttrAll).empty());
}

TEST_F(DosFindTest, AMountPointInsideTheDriveIsAnEmptyDirectory) {
    // Lives inside the test body, so it is gone before the fixture's tree is removed.
    PrivateMounts mounts;
    std::string mnt = Tree.Dir("mnt");
    Tree.Dir("other/inner");
    if (!mounts.Ready || !mounts.Mount("none", mnt, "tmpfs", 0)) GTEST_SKIP() << "cannot mount here";
    // A bind mount has the same device number as the rest of the tree, so comparing device numbers
    // alone would not reveal it.
    ASSERT_TRUE(mounts.Mount((Tree.Root() + "/other").c_str(), Tree.Dir("bound"), nullptr, MS_BIND));
    // Lies on the mounted file system; the checks below look for it to tell whether something
    // crossed the mount.
    ASSERT_EQ(::mkdir((mnt + "/inside").c_str(), 0755), 0);
    UseDrives("C=" + Tree.Root());
    std::vector<DosSearchEntry> root = List("C:\\*.*");
    ASSERT_NE(Entry(root, "MNT"), nullptr);
    EXPECT_EQ(Entry(root, "MNT")->Attr, AttrDirectory);
    EXPECT_EQ(Names(List("C:\\MNT\\*.*")), (std::vector<std::string>{".", ".."}));
    // A bind mount of the same file system is a mount too.
    EXPECT_EQ(Names(List("C:\\BOUND\\*.*")), (std::vector<std::string>{".", ".."}));
    int rc = -1;
    // Naming an entry beyond the mount directly does not reach it either.
    List("C:\\MNT\\INSIDE\\*.*", AttrAll, &rc);
    EXPECT_EQ(rc, DosPathNotFound);
    // The kill's removal passes it over: what is mounted there stays.
    TreeRemoval left;
    DosRemoveListedTree("C:\\MNT", {{-1, ""}}, [](void*) {}, nullptr, left);
    // The one directory left is the mount point itself.
    EXPECT_EQ(left.DirsLeft, 1u);
    struct stat st;
    EXPECT_EQ(::stat((mnt + "/inside").c_str(), &st), 0);
    int handle = -1;
    EXPECT_NE(DosCreate("C:\\MNT\\NEW", handle), DosOk);
    // The same directory as a drive of its own shows what it holds.
    UseDrives("C=" + Tree.Root() + ";D=" + mnt);
    // The mount that is passed over inside C: is the root of D:, so it is read normally. As a root
    // it has no dot entries.
    EXPECT_EQ(Names(List("D:\\*.*")), (std::vector<std::string>{"INSIDE"}));
}

}  // namespace
