// A saved scan loaded as a drive: what is refused (and where the message
// says it is), what the other tools' files load as, and the loaded drive
// as the report's walk and a listing see it.
#include "platform/dosfs/dosfind.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dostree.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/hostnamefind.h"
#include "platform/dosfs/loadedscan.h"
#include "platform/host/sizecount.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The text is put on disk because the loader takes a path and the messages it gives name that
// path. Tree is declared before Path, so the directory is there before the constructor's body asks
// for its root.
struct LoadedFile {
    explicit LoadedFile(const std::string& text) {
        Path = Tree.Root() + "/scan.json";
        // Opened as binary and written by length, so that a NUL or a byte that is not UTF-8
        // reaches the loader unchanged.
        FILE* f = std::fopen(Path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    TempTree Tree;
    std::string Path;
};

// Loads `text` as a saved scan on a fresh drive map (C: only).
LoadOutcome Load(const std::string& text, int& drive, std::string& error, size_t limit = SIZE_MAX) {
    // The last file written stays in place after Load returns and goes only at the next call,
    // since a listing of the loaded drive reads the file again. A test must therefore be done with
    // one loaded drive before it calls Load for another.
    static LoadedFile* file = nullptr;
    delete file;
    file = new LoadedFile(text);
    // Dropping the drives of the call before leaves C: as the only one in use, so each successful
    // load gets D:, which is drive 4. The tests rely on that number and on paths that begin with
    // "D:".
    ResetDriveMap();
    UseDrives("C=" + file->Tree.Root());
    return LoadSavedScan(file->Path, limit, drive, error);
}

// Opens the outer array and leaves it open: the caller adds the tree and the last "]". Offsets in
// the tests count from this text's length, so its wording can change without touching them.
std::string Header() { return "[1,2,{\"progname\":\"t\",\"progver\":\"1\",\"timestamp\":1},\n"; }

TEST(SavedLoadTest, RefusesBadInputNamingTheByteAndTheCause) {
    const std::string h = Header();
    // The offset of the tree's first byte. The opening `[{"name":"/r"},` takes 15 bytes, so the
    // next entry starts at `at + 15`. A bad name is reported at its entry's start, a bad number at
    // the number itself: `{"name":"a","asize":` is 20 bytes more, which gives `at + 35`.
    const size_t at = h.size();
    std::string deepOpen, deepClose;
    struct Case {
        std::string Text;
        // Counted from 0 over the whole file, header included. For a file that ends early it is
        // the file's length, one past the last byte.
        size_t Offset;
        // Only the start of what follows the offset in the message; the message may go on after
        // it.
        std::string Cause;
    } cases[] = {
        {"", 0, "the file is empty"},
        {"hello", 0, "not JSON"},
        {"{\"a\":1}", 0, "not a saved scan: the file is no JSON array"},
        {"[\"x\"]", 1, "not a saved scan: no version number first"},
        {"[2,0,{},[{\"name\":\"/r\"}]]", 1, "major version 2 (only version 1 is read)"},
        {"[1,2,[],[{\"name\":\"/r\"}]]", 5, "not a saved scan: no metadata object"},
        {"[1,2,{},{\"name\":\"/r\"}]", 8, "not a saved scan: the tree is no directory"},
        // Truncated: inside the tree, inside a string, after a comma.
        {h + "[{\"name\":\"/r\"},{\"name\":\"a\"}", at + 27, "the file ends early (truncated)"},
        {h + "[{\"name\":\"/r\"},{\"name\":\"a", at + 25, "the file ends early (truncated)"},
        {h + "[{\"name\":\"/r\"},", at + 15, "the file ends early (truncated)"},
        {h + "[{\"name\":\"/r\"}]", at + 15, "the file ends early (truncated)"},
        // Names: a path, a dot, a NUL, empty, none at all.
        {h + "[{\"name\":\"/r\"},{\"name\":\"a/b\"}]]", at + 15, "a name holding \"/\""},
        {h + "[{\"name\":\"/r\"},{\"name\":\"..\"}]]", at + 15, "a name that is \".\" or \"..\""},
        {h + "[{\"name\":\"/r\"},[{\"name\":\".\"}]]]", at + 16, "a name that is \".\" or \"..\""},
        {h + "[{\"name\":\"/r\"},{\"name\":\"a\\u0000b\"}]]", at + 15, "a name holding NUL"},
        {h + "[{\"name\":\"/r\"},{\"name\":\"\"}]]", at + 15, "an empty name"},
        {h + "[{\"name\":\"/r\"},{\"asize\":1}]]", at + 15, "an entry without a name"},
        // Sizes beyond what a host file can be, negative, fractions.
        {h + "[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":9223372036854775808}]]", at + 35,
         "\"asize\" is beyond 2^63-1"},
        {h + "[{\"name\":\"/r\"},{\"name\":\"a\",\"dsize\":99999999999999999999999}]]", at + 35,
         "\"dsize\" is beyond 2^63-1"},
        // 2^64: past 64 bits only in its twentieth digit.
        {h + "[{\"name\":\"/r\"},{\"name\":\"a\",\"dev\":18446744073709551616}]]", at + 33,
         "\"dev\" is beyond its range"},
        {h + "[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":-1}]]", at + 35, "\"asize\" is negative"},
        {h + "[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":1.5}]]", at + 35, "\"asize\" is not a whole number"},
        // The second of two entries of one name, files or directories.
        {h + "[{\"name\":\"/r\"},{\"name\":\"a\"},{\"name\":\"b\"},{\"name\":\"a\"}]]", at + 41,
         "a name the directory holds twice"},
        {h + "[{\"name\":\"/r\"},[{\"name\":\"d\"}],{\"name\":\"d\"}]]", at + 30, "a name the directory holds twice"},
        // Broken JSON inside.
        {h + "[{\"name\":\"/r\"} {\"name\":\"a\"}]]", at + 15, "not JSON as expected: '{' where \",\" or \"]\" should be"},
        {h + "[{\"name\":\"/r\",\"x\":[1,}]]", at + 21, "not JSON as expected: '}' where a value should be"},
        {h + "[{\"name\":\"/r\"}]] extra", at + 17, "more after the end of the saved scan"},
        {h + "[{\"name\":\"/r\"},{\"name\":\"a\\q\"}]]", at + 25, "a bad escape in a string"},
        {h + "[{\"name\":\"/r\"},{\"name\":\"\\ud800x\"}]]", at + 24, "a lone surrogate \\u escape in a string"},
        {h + "[{\"name\":\"/r\"},{\"name\":\"a\nb\"}]]", at + 25, "a control byte inside a string"},
    };
    for (const Case& c : cases) {
        // Starts at a value that is no drive, so that the 0 expected below must have been written
        // by the refused load.
        int drive = -1;
        std::string error;
        LoadOutcome o = Load(c.Text, drive, error);
        EXPECT_EQ(o, LoadOutcome::Refused) << c.Text;
        EXPECT_EQ(drive, 0);
        // The colons on both sides make the number match whole: an expected byte 1 is not found in
        // a message that says byte 15.
        const std::string where = ": byte " + std::to_string(c.Offset) + ": ";
        EXPECT_NE(error.find("/scan.json" + where + c.Cause), std::string::npos) << c.Text << "\n  gave: " << error;
        // Drive 4 is the letter a good load would have taken. A refusal, even one late in the
        // file, must leave no half-loaded drive there.
        EXPECT_FALSE(DriveIsLoaded(4));
    }
}

TEST(SavedLoadTest, AFileLargerThanTheMemoryAllowedStopsAsAScanDoes) {
    std::string text = Header() + "[{\"name\":\"/r\"}";
    // 20000 empty directories cost the loaded tree memory for each entry though they hold no
    // files.
    for (int i = 0; i < 20000; i++) text += ",[{\"name\":\"d" + std::to_string(i) + "\"}]";
    text += "]]";
    int drive = 0;
    std::string error;
    EXPECT_EQ(Load(text, drive, error, 100000), LoadOutcome::OutOfMemory);
    EXPECT_FALSE(DriveIsLoaded(4));
    // The same text loads when no limit is given, so the stop above came from the limit and not
    // from the text.
    EXPECT_EQ(Load(text, drive, error), LoadOutcome::Done) << error;
    // Shows that the limit of 100000 was truly below what this tree takes.
    EXPECT_GT(LoadedScanBytes(), 100000u);
    // Directories one after another at one depth reuse the same level's
    // buffers: counted once each time, they never make a small file look
    // large.
    text = Header() + "[{\"name\":\"/r\"}";
    // With these names each directory is about 270 bytes of text, so 5000 of them make some 1.35
    // million bytes. That fits well within the 4 MiB allowed below, unless buffers used again were
    // added up anew for every directory.
    const std::string longName(40, 'f');
    for (int i = 0; i < 5000; i++) {
        text += ",[{\"name\":\"d" + std::to_string(i) + "\"}";
        for (int k = 0; k < 4; k++) text += ",{\"name\":\"" + longName + std::to_string(k) + "\",\"asize\":1}";
        text += "]";
    }
    text += "]]";
    EXPECT_EQ(Load(text, drive, error, 4 << 20), LoadOutcome::Done) << error;
}

// The report's walk over a loaded drive, depth first by DOS name: each
// directory's name, bytes, files and read error.
std::vector<std::string> WalkLines(int drive) {
    std::vector<std::string> lines;
    DosTreeWalk walk(drive);
    // One directory on the way down: what was read of it, which subdirectory comes next, and its
    // DOS name, which only its parent's reading can give.
    struct Level {
        TreeDir Read;
        size_t Next = 0;
        std::string Name;
    };
    // The levels are a stack kept by hand, with the root at the bottom; it is empty once the
    // root's last subdirectory is done.
    std::vector<Level> levels(1);
    walk.Read(walk.Root(), levels[0].Read);
    // The root has no parent to name it, so it gets a fixed name.
    levels[0].Name = "ROOT";
    // The indent is one space for each level below the root, taken from the stack's size, so a
    // directory must be pushed before its line is made. Bytes and files are those of the directory
    // alone, without its subdirectories.
    auto line = [&](const Level& l) {
        lines.push_back(std::string(levels.size() - 1, ' ') + l.Name + " " + std::to_string(l.Read.Bytes) + " " +
                        std::to_string(l.Read.Files) + (l.Read.ReadError ? (l.Read.ReadInPart ? " part" : " unread") : ""));
    };
    line(levels[0]);
    while (!levels.empty()) {
        Level& top = levels.back();
        if (top.Next == top.Read.Subdirs.size()) {
            levels.pop_back();
            continue;
        }
        // Next moves on before the push, so that the walk goes on with the following sibling when
        // it comes back to this level. Both `top` and `sub` point into the stack's storage, which
        // the push may move: neither may be used after it.
        const TreeSubdir& sub = top.Read.Subdirs[top.Next++];
        Level next;
        next.Name = top.Read.NameOf(sub);
        walk.Read(sub.Dir, next.Read);
        levels.push_back(std::move(next));
        line(levels.back());
    }
    return lines;
}

TEST(SavedLoadTest, TheToolsFilesLoadAsTheTreeTheyHold) {
    struct Case {
        const char* Writer;
        std::string Text;
        // In the first case ROOT has 17 bytes in 4 files: the link's 10, 6 of "three", 1 of the
        // badly named file and 0 of the fifo. "mnt" was left out by the tool and still shows as an
        // empty directory. In the second, a file already holds LONGNA~1, so the two long directory
        // names get ~2 and ~3.
        std::vector<std::string> Lines;
    } cases[] = {
        // ncdu 1.18 (minor 2, raw invalid UTF-8 in a name, its "othfs").
        {"ncdu", Header() + R"([{"name":"/t","asize":4096,"dsize":4096,"dev":9},
[{"name":"Documents","asize":4096,"dsize":4096}],
[{"name":"src","asize":4096,"dsize":4096},{"name":"one","asize":6,"dsize":4096,"ino":5,"hlnkc":true,"nlink":2},
{"name":"main.c","asize":5,"dsize":4096},[{"name":"deep","asize":4096,"dsize":4096}]],
[{"name":"locked","asize":4096,"dsize":4096,"read_error":true}],
{"name":"mnt","asize":4096,"excluded":"othfs"},
{"name":"fifo","notreg":true},{"name":"link","asize":10,"notreg":true},
{"name":"three","asize":6,"dsize":4096,"ino":5,"hlnkc":true,"nlink":2},
{"name":"bad)" + std::string("\xff") + R"(name","asize":1,"dsize":4096}]])",
         {"ROOT 17 4", " DOCUME~1 0 0", " LOCKED 0 0 unread", " MNT 0 0", " SRC 11 2", "  DEEP 0 0"}},
        // minor 0: no nlink; unknown fields of any shape are passed over.
        {"minor 0", "[1,0,{\"x\":[{\"y\":[[]]}]},[{\"name\":\"/t\",\"future\":{\"a\":[1,{\"b\":null}]}},"
                    "{\"name\":\"a\",\"asize\":3,\"hlnkc\":true,\"ino\":1},[{\"name\":\"Long name here\"},"
                    "{\"name\":\"f\",\"asize\":7}],[{\"name\":\"Long name there\"}],{\"name\":\"LONGNA~1\",\"asize\":1}]]",
         {"ROOT 4 2", " LONGNA~2 7 1", " LONGNA~3 0 0"}},
        // gdu 5.22: no directory sizes, a name made valid UTF-8.
        {"gdu", "[1,2,{\"progname\":\"gdu\"},\n[{\"name\":\"/t\",\"mtime\":1},\n[{\"name\":\"src\",\"mtime\":1},\n"
                "{\"name\":\"main.c\",\"asize\":5,\"dsize\":4096,\"mtime\":1}\n],{\"name\":\"bad\\ufffdname\",\"asize\":1}]]",
         {"ROOT 1 1", " SRC 5 1"}},
    };
    for (const Case& c : cases) {
        int drive = 0;
        std::string error;
        ASSERT_EQ(Load(c.Text, drive, error), LoadOutcome::Done) << c.Writer << ": " << error;
        EXPECT_EQ(drive, 4) << "the first free letter from D:";
        EXPECT_TRUE(DriveIsLoaded(drive));
        EXPECT_EQ(WalkLines(drive), c.Lines) << c.Writer;
    }
}

// By disk usage ROOT is its own 4096 and 4096 of "one", 8192 in all. SUB is its own 8192 alone:
// "two" has the inode already counted and "x" gives no dsize. Both still count as files, hence 2.
TEST(SavedLoadTest, DiskUsageCountsEachLinkedFileOnceAndTheDirectoriesOwnBlocks) {
    const std::string text = Header() + R"([{"name":"/t","asize":4096,"dsize":4096},
{"name":"one","asize":6,"dsize":4096,"ino":5,"hlnkc":true,"nlink":2},
[{"name":"sub","asize":4096,"dsize":8192},{"name":"two","asize":6,"dsize":4096,"ino":5,"hlnkc":true,"nlink":2},
{"name":"x","asize":1}]]])";
    int drive = 0;
    std::string error;
    SetSizeCount(SizeCount::Allocated);
    ASSERT_EQ(Load(text, drive, error), LoadOutcome::Done) << error;
    EXPECT_EQ(WalkLines(drive), (std::vector<std::string>{"ROOT 8192 1", " SUB 8192 2"}));
    // By length the directories' own sizes drop out and both names of the linked file count: 6 in
    // ROOT, 6 + 1 in SUB. This also leaves the setting at Length, which the figures in the other
    // tests need.
    SetSizeCount(SizeCount::Length);
    ASSERT_EQ(Load(text, drive, error), LoadOutcome::Done) << error;
    EXPECT_EQ(WalkLines(drive), (std::vector<std::string>{"ROOT 6 1", " SUB 7 2"}));
}

// Nesting this deep would be likely to exhaust the stack of a loader that called itself for each
// level. The test goes down in a loop for the same reason.
TEST(SavedLoadTest, ANestingTwoHundredThousandDeepLoadsAndWalks) {
    const int depth = 200000;
    std::string text = Header() + "[{\"name\":\"/t\"}";
    for (int i = 0; i < depth; i++) text += ",[{\"name\":\"d\"}";
    text += ",{\"name\":\"f\",\"asize\":3}";
    // One "]" for each nested directory, then one for the root directory and one for the outer
    // array.
    text += std::string(depth, ']') + "]]";
    int drive = 0;
    std::string error;
    ASSERT_EQ(Load(text, drive, error), LoadOutcome::Done) << error;
    DosTreeWalk walk(drive);
    uint32_t dir = walk.Root();
    TreeDir read;
    int levels = 0;
    for (;;) {
        walk.Read(dir, read);
        // Leaves `read` holding the deepest directory, which the checks on its one file below
        // depend on.
        if (read.Subdirs.empty()) break;
        dir = read.Subdirs[0].Dir;
        levels++;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(read.Files, 1u);
    EXPECT_EQ(read.Bytes, 3u);
    // The root's "/t" is 2 bytes and each level adds "/d", so the path is 400002 bytes long.
    EXPECT_EQ(walk.HostPath(dir).size(), 2 + 2 * size_t(depth));
}

TEST(SavedLoadTest, AListingReadsTheFilesBackWithWhatTheFileLeavesUnknown) {
    // The modes are decimal: 33188 is octal 100644, a file its owner may write; 33060 is 100444,
    // which shows as read-only; 16877 is 040755, a directory. Each of the other entries lacks a
    // different set of fields.
    const std::string text = Header() + R"([{"name":"/t"},
{"name":"Readme.txt","asize":1234,"mode":33188,"mtime":1700000000},
[{"name":"sub","mode":16877,"mtime":1700000000},{"name":"x","asize":1}],
{"name":"bare"},
{"name":".hidden","asize":2,"mode":33060},
{"name":"Readme.txt2","asize":5,"mtime":1700000000}]])";
    int drive = 0;
    std::string error;
    ASSERT_EQ(Load(text, drive, error), LoadOutcome::Done) << error;
    struct Found {
        std::string Name;
        int64_t Size;
        // Unknown tells a missing field from a true zero: BARE lists size 0 with UnknownSize set.
        // SUB has no size in the file either, yet a directory is not marked for that.
        uint8_t Attr, Unknown;
        bool operator==(const Found&) const = default;
    };
    std::vector<Found> found;
    DosSearch s;
    // The search keeps its place in `s` from one call to the next. Any result but DosOk ends the
    // loop, so an error shows up as too few entries.
    for (int rc = DosFindFirst("D:\\*.*", AttrAll, s); rc == DosOk; rc = DosFindNext(s)) {
        found.push_back(Found{s.Found.Name, s.Found.Size, s.Found.Attr, s.Found.Unknown});
    }
    // The file's order, files before the subdirectories; 8.3 names as the
    // whole directory named at once gives them.
    std::vector<Found> want = {
        {"README.TXT", 1234, AttrArchive, 0},
        {"BARE", 0, 0, UnknownSize | UnknownTime | UnknownAttr},
        {"HIDDEN~1", 2, AttrArchive | AttrReadOnly | AttrHidden, UnknownTime},
        {"README~1.TXT", 5, 0, UnknownAttr},
        {"SUB", 0, AttrDirectory, 0},
    };
    // The test goes on when the counts differ, and the loop stops at the shorter list, so the
    // entries that are there are still compared.
    EXPECT_EQ(found.size(), want.size());
    for (size_t i = 0; i < found.size() && i < want.size(); i++) {
        EXPECT_EQ(found[i].Name, want[i].Name) << i;
        EXPECT_EQ(found[i].Size, want[i].Size) << found[i].Name;
        EXPECT_EQ(found[i].Attr, want[i].Attr) << found[i].Name;
        EXPECT_EQ(found[i].Unknown, want[i].Unknown) << found[i].Name;
    }
    found.clear();
    for (int rc = DosFindFirst("D:\\SUB\\*.*", AttrAll, s); rc == DosOk; rc = DosFindNext(s)) {
        found.push_back(Found{s.Found.Name, s.Found.Size, s.Found.Attr, s.Found.Unknown});
    }
    // A subdirectory lists its two dot entries first, which the root does not, so its only file is
    // the third.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].Name, ".");
    EXPECT_EQ(found[2].Name, "X");
    EXPECT_EQ(found[2].Size, 1);
    EXPECT_EQ(DosFindFirst("D:\\NOSUCH\\*.*", AttrAll, s), DosPathNotFound);
}

TEST(SavedLoadTest, TheFindLooksAtTheHostNamesTheFileGives) {
    const std::string text = Header() + R"([{"name":"/t"},[{"name":"Documents"},[{"name":"Photos 2024"}]],
[{"name":"src"}],{"name":"Documents.txt"}]])";
    int drive = 0;
    std::string error;
    ASSERT_EQ(Load(text, drive, error), LoadOutcome::Done) << error;
    EXPECT_TRUE(AnyDirHostNameHolds("D:\\", "PHOTOS"));
    // "photos 2" holds a space and differs in case from "Photos 2024", so it can match only the
    // host name, never PHOTOS~1.
    EXPECT_TRUE(AnyDirHostNameHolds("D:\\DOCUME~1", "photos 2"));
    // SRC has no directories below it, and the match beside it in DOCUME~1 must not count.
    EXPECT_FALSE(AnyDirHostNameHolds("D:\\SRC", "PHOTOS"));
    EXPECT_FALSE(AnyDirHostNameHolds("D:\\", "NOWHERE"));
    // The report's order: ROOT, DOCUME~1, PHOTOS~1, SRC.
    HostNameWalk walk;
    // The start directory is answered for here; each later call answers for one directory. The
    // number passed is its depth below the start: 0 for DOCUME~1, 1 for PHOTOS~1 inside it, and 0
    // again for SRC. A name the scan does not hold gives false.
    EXPECT_FALSE(BeginHostNameWalk(walk, "D:\\", "photos"));
    EXPECT_FALSE(NextHostNameHolds(walk, 0, "DOCUME~1"));
    EXPECT_TRUE(NextHostNameHolds(walk, 1, "PHOTOS~1"));
    EXPECT_FALSE(NextHostNameHolds(walk, 0, "SRC"));
    EXPECT_FALSE(NextHostNameHolds(walk, 0, "NOSUCH"));
}

TEST(SavedLoadTest, NothingOnTheHostIsReachedThroughALoadedDrive) {
    TempTree host;
    host.FileText("README.TXT", "keep");
    // The scan's root is a real directory with a real README.TXT of the same 4 bytes, so a call
    // that passed the path on to the host would find a file to open or erase.
    const std::string text = Header() + "[{\"name\":\"" + host.Root() + "\"},{\"name\":\"README.TXT\",\"asize\":4}]]";
    int drive = 0;
    std::string error;
    ASSERT_EQ(Load(text, drive, error), LoadOutcome::Done) << error;
    int handle = -1;
    uint8_t attr = 0;
    EXPECT_EQ(DosOpen("D:\\README.TXT", DosReadOnly, handle), DosAccessDenied);
    EXPECT_EQ(DosCreate("D:\\NEW.TXT", handle), DosAccessDenied);
    EXPECT_EQ(DosErase("D:\\README.TXT"), DosAccessDenied);
    EXPECT_EQ(DosEraseEvenReadOnly("D:\\README.TXT"), DosAccessDenied);
    EXPECT_EQ(DosChangeDirectory("D:\\"), DosAccessDenied);
    EXPECT_NE(DosGetAttributes("D:\\README.TXT", attr), DosOk);
    // An empty path says that no host file stands behind the name, and -1 below that the space is
    // not known.
    EXPECT_EQ(DosHostPath("D:\\README.TXT"), "");
    EXPECT_EQ(DosFreeSpace(drive), -1);
    EXPECT_EQ(DosTotalSpace(drive), -1);
    // Read from the host directly, after the attempts to erase it through the drive.
    EXPECT_EQ(HostFileText(host.Root() + "/README.TXT"), "keep");
}

}  // namespace

namespace {

// The reader takes the file in chunks of 256 KiB: a number, an escape or a
// name cut by a chunk's end must read as if whole, in the walk and in a
// listing read back from the file.
TEST(SavedLoadTest, WhatAChunksEndCutsReadsAsIfWhole) {
    const size_t chunk = 256 * 1024;
    for (const char* what : {"number", "escape", "name"}) {
        // Cut 0 puts the whole thing in the second chunk. The number has 19 digits, so 19 cuts
        // right after its last one, and 20 and 21 in what closes the entry and its directory. In
        // the escape text 21 reaches past the last of its three escapes.
        for (size_t cut = 0; cut <= 21; cut++) {
            SCOPED_TRACE(std::string(what) + " cut after " + std::to_string(cut) + " bytes");
            std::string text = Header() + "[{\"name\":\"/r\"},\n";
            // The value under test comes last in its entry, so that its text follows directly
            // where the padding ends.
            const std::string tail =
                std::string(what) == "number" ? "{\"name\":\"n\",\"asize\":" : "{\"asize\":1,\"name\":\"";
            // A padding file whose name fills the text up to where the
            // cut thing begins `cut` bytes before the chunk's end.
            const std::string padOpen = "{\"name\":\"", padClose = "\",\"asize\":1},\n";
            // All that stands before the cut thing except the padding itself. Taking this and
            // `cut` from the chunk's size gives the padding's length.
            const size_t fixed = text.size() + padOpen.size() + padClose.size() + tail.size();
            text += padOpen + std::string(chunk - cut - fixed, 'p') + padClose + tail;
            ASSERT_EQ(text.size(), chunk - cut);
            // One byte for the padding file and one for the file with the name under test; the
            // number case replaces the second with the number.
            uint64_t want = 2;
            std::string name;
            if (std::string(what) == "number") {
                text += "1234567890123456789}";
                // The number has 19 digits and still fits below 2^63, so a digit lost or read
                // twice at the cut changes the sum.
                want = 1 + 1234567890123456789ull;
            } else if (std::string(what) == "escape") {
                text += "tab\\u0009and\\u00e9\\\"q\"}";
                // The escape for U+00E9 must come back as its two UTF-8 bytes, and the escaped
                // quote must not end the name.
                name = "tab\tand\xc3\xa9\"q";
            } else {
                text += "a long name that the chunk's end cuts in two.txt\"}";
                name = "a long name that the chunk's end cuts in two.txt";
            }
            text += "]]";
            int drive = 0;
            std::string error;
            ASSERT_EQ(Load(text, drive, error), LoadOutcome::Done) << error;
            std::vector<std::string> lines = WalkLines(drive);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], "ROOT " + std::to_string(want) + " 2");
            std::vector<LoadedEntry> entries;
            // The walk above checks the sums; this reads the names, which must survive the same
            // cut.
            ASSERT_TRUE(ListLoadedDir(LoadedRoot(drive), entries));
            ASSERT_EQ(entries.size(), 2u);
            // Empty in the number case, where the sum alone is checked. Entries keep the file's
            // order, so the padding file is 0 and the one under test is 1.
            if (!name.empty()) {
                EXPECT_EQ(entries[1].Host, name);
            }
        }
    }
}

}  // namespace
