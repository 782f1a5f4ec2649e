// The saved-scan file as the export writes it: names that come back as the
// same bytes, the fields of each kind of entry, and a walk that neither
// runs out of descriptors nor loses entries on a deep tree.
#include "platform/host/exporttree.h"
#include "platform/host/savedformat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(SavedStringTest, EscapesOnlyWhatJsonNeedsAndKeepsOtherBytesRaw) {
    struct Case {
        std::string Name, Written;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {std::string("tab\there\nnl\x01", 12), "\"tab\\u0009here\\u000anl\\u0001\""},
        {"\x7f", "\"\x7f\""},
        // UTF-8 as it is; bytes that are not UTF-8 raw, never as \u00XX,
        // which a reader would take for a different (two-byte) character.
        {"K\xc3\xa4se", "\"K\xc3\xa4se\""},
        {"bad\xff\xfe", "\"bad\xff\xfe\""},
        {"\xc3", "\"\xc3\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendSavedString(out, c.Name);
        EXPECT_EQ(out, c.Written) << c.Name;
    }
}

TEST(SavedInfoTest, WritesKnownZerosAndLeavesUnknownFieldsOut) {
    struct Case {
        SavedInfo Info;
        std::string Written;
    } cases[] = {
        {{.Name = "e", .HasSizes = true}, R"({"name":"e","asize":0,"dsize":0})"},
        {{.Name = "x"}, R"({"name":"x"})"},
        {{.Name = "h", .HasSizes = true, .Asize = 3, .Dsize = 4096, .HasLinks = true, .Ino = 77, .Nlink = 2},
         R"({"name":"h","asize":3,"dsize":4096,"ino":77,"hlnkc":true,"nlink":2})"},
        {{.Name = "m", .HasDev = true, .Dev = 44, .OtherFs = true}, R"({"name":"m","dev":44,"excluded":"otherfs"})"},
        {{.Name = "u", .ReadError = true}, R"({"name":"u","read_error":true})"},
        {{.Name = "l", .NotReg = true, .HasExtended = true, .Uid = 1, .Gid = 2, .Mode = 0120777, .Mtime = -5},
         R"({"name":"l","uid":1,"gid":2,"mode":41471,"mtime":-5,"notreg":true})"},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendSavedInfo(out, c.Info);
        EXPECT_EQ(out, c.Written);
    }
}

struct TempTree {
    std::string Root;
    TempTree() {
        char pattern[] = "/tmp/dorva-export-XXXXXX";
        Root = mkdtemp(pattern);
    }
    ~TempTree() {
        std::error_code ignored;
        std::filesystem::remove_all(Root, ignored);
    }
    void Dir(const std::string& rel) const { ASSERT_EQ(mkdir((Root + "/" + rel).c_str(), 0755), 0) << rel; }
    void File(const std::string& rel, const std::string& data) const {
        FILE* f = std::fopen((Root + "/" + rel).c_str(), "w");
        ASSERT_NE(f, nullptr) << rel;
        std::fputs(data.c_str(), f);
        std::fclose(f);
    }
};

// The file the export writes for `root`, through a pipe-less temp file.
std::string Exported(const std::string& root, bool& ok, std::string& error) {
    FILE* f = std::tmpfile();
    ExportCount count;
    ok = ExportHostTree(root, fileno(f), false, "test", count, error);
    std::string text;
    std::rewind(f);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST(ExportTreeTest, WritesEachKindOfEntryWithItsFields) {
    TempTree t;
    t.Dir("sub");
    t.File("sub/f", "hello");
    ASSERT_EQ(link((t.Root + "/sub/f").c_str(), (t.Root + "/g").c_str()), 0);
    ASSERT_EQ(symlink("sub/f", (t.Root + "/l").c_str()), 0);
    ASSERT_EQ(mkfifo((t.Root + "/p").c_str(), 0644), 0);
    t.File("bad\xff", "x");
    struct stat st;
    ASSERT_EQ(lstat((t.Root + "/g").c_str(), &st), 0);
    bool ok = false;
    std::string error;
    std::string text = Exported(t.Root, ok, error);
    ASSERT_TRUE(ok) << error;

    EXPECT_EQ(text.rfind("[1,2,{\"progname\":\"dorva\",\"progver\":\"test\",\"timestamp\":", 0), 0u) << text;
    EXPECT_EQ(text.find("[{\"name\":\"" + t.Root + "\",\"asize\":"), text.find('\n') + 1) << text;
    EXPECT_NE(text.find("\"dev\":"), std::string::npos) << "the root carries its device";
    std::string links = ",\"ino\":" + std::to_string(st.st_ino) + ",\"hlnkc\":true,\"nlink\":2}";
    struct Want {
        std::string Text;
        size_t Times;
    } wants[] = {
        {links, 2},  // both names of the file
        {"[{\"name\":\"sub\",\"asize\":", 1},
        {"{\"name\":\"f\",\"asize\":5,\"dsize\":" + std::to_string(uint64_t(st.st_blocks) * 512), 1},
        {"{\"name\":\"l\",\"asize\":5,", 1},
        {"\"mode\":" + std::to_string(S_IFIFO | 0644), 1},
        {"\"notreg\":true", 2},
        {"{\"name\":\"bad\xff\",\"asize\":1,", 1},
        {"\"dev\":", 1},
        {"read_error", 0},
    };
    for (const Want& w : wants) EXPECT_EQ(Count(text, w.Text), w.Times) << w.Text << "\n" << text;
    EXPECT_EQ(text.substr(text.size() - 3), "]]\n");
}

TEST(ExportTreeTest, DeepTreeKeepsEveryBranchWithinAFewDescriptors) {
    TempTree t;
    // 300 levels, each with side branches "b<level>" (made before the next
    // level) and "c<level>" (after it), each holding a file: in creation
    // order either way, or in hash order (names of their own, so not the
    // same hash at every level), side branches come after the chain below
    // them, when the walk is back up where it gave a level's descriptor back.
    constexpr int Depth = 300;
    std::string rel = ".";
    for (int i = 0; i < Depth; i++) {
        std::string level = std::to_string(i);
        t.Dir(rel + "/b" + level);
        t.File(rel + "/b" + level + "/file", "12");
        t.Dir(rel + "/a");
        t.Dir(rel + "/c" + level);
        t.File(rel + "/c" + level + "/file", "12");
        rel += "/a";
    }
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    low.rlim_cur = 120;  // far fewer than the levels
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    bool ok = false;
    std::string error;
    std::string text = Exported(t.Root, ok, error);
    setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(Count(text, "[{\"name\":\"a\","), size_t(Depth));
    EXPECT_EQ(Count(text, "[{\"name\":\"b"), size_t(Depth));
    EXPECT_EQ(Count(text, "[{\"name\":\"c"), size_t(Depth));
    EXPECT_EQ(Count(text, "{\"name\":\"file\",\"asize\":2,"), size_t(2 * Depth));
    EXPECT_EQ(Count(text, "read_error"), 0u);
    EXPECT_EQ(Count(text, "["), Count(text, "]"));
}

TEST(ExportTreeTest, FailuresSayWhy) {
    TempTree t;
    ExportCount count;
    std::string error;
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_FALSE(ExportHostTree(t.Root, full, false, "test", count, error));
    EXPECT_NE(error.find("cannot write the scan"), std::string::npos) << error;
    close(full);
    error.clear();
    EXPECT_FALSE(ExportHostTree(t.Root + "/none", 1, false, "test", count, error));
    EXPECT_NE(error.find("/none"), std::string::npos) << error;
}

}  // namespace
