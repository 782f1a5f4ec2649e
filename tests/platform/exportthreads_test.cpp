// The export on several threads writes the very bytes one plain walk
// writes: every kind of entry, a deep tree under a low open-file limit, a
// huge flat directory (written in runs), names that are not UTF-8, an
// unreadable directory, a mount, with the text held in memory, spilled to
// the scratch file or waited for; and a failed write stops every thread.
#include "platform/exportreference.h"
#include "platform/host/exporttree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Tree {
    std::string Root;
    Tree() {
        char pattern[] = "/tmp/dorva-exportpar-XXXXXX";
        Root = mkdtemp(pattern);
    }
    ~Tree() {
        std::error_code ignored;
        for (const std::string& d : Locked) chmod(d.c_str(), 0755);
        std::filesystem::remove_all(Root, ignored);
    }
    std::string At(const std::string& rel) const { return Root + "/" + rel; }
    void Dir(const std::string& rel) const { ASSERT_EQ(mkdir(At(rel).c_str(), 0755), 0) << rel; }
    void File(const std::string& rel, size_t bytes = 1) const {
        FILE* f = std::fopen(At(rel).c_str(), "w");
        ASSERT_NE(f, nullptr) << rel;
        std::string data(bytes, 'x');
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    std::vector<std::string> Locked;
};

// Everything a tree can hold but a mount: each kind of entry, names of
// every sort, a chain below a wide directory and a directory of `flat` files.
void MakeMixedTree(const Tree& t, int flat) {
    t.Dir("sub");
    t.File("sub/f", 5);
    ASSERT_EQ(link(t.At("sub/f").c_str(), t.At("g").c_str()), 0);
    ASSERT_EQ(symlink("sub/f", t.At("l").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", t.At("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(t.At("p").c_str(), 0644), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sockPath = t.At("s");
    if (sockPath.size() < sizeof addr.sun_path) {
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sockPath.c_str());
        ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    close(sock);
    mknod(t.At("chardev").c_str(), S_IFCHR | 0600, makedev(1, 3));  // as root only
    t.File("bad\xff\xfe name");
    t.File("quote\" back\\ tab\t");
    t.File("K\xc3\xa4se");
    t.Dir("empty");
    t.Dir("wide");
    for (int i = 0; i < 60; i++) {
        std::string d = "wide/d" + std::to_string(i);
        t.Dir(d);
        for (int j = 0; j < i % 7; j++) t.File(d + "/f" + std::to_string(j), size_t(j * 100));
        if (i % 10 == 0) {
            t.Dir(d + "/inner");
            t.File(d + "/inner/x", 3);
        }
    }
    std::string rel = "chain";
    for (int i = 0; i < 40; i++) {
        t.Dir(rel);
        t.File(rel + "/file", 2);
        rel += "/c";
    }
    t.Dir("flat");
    for (int i = 0; i < flat; i++) t.File("flat/n" + std::to_string(i * 7919 % 100003), 0);
}

std::string ReadAll(FILE* f) {
    std::string text;
    std::rewind(f);
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
}

// The file with its timestamp, the one field that differs from run to run, set to 0.
std::string WithoutTimestamp(std::string text) {
    size_t at = text.find("\"timestamp\":");
    if (at == std::string::npos) return text;
    at += 12;
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') end++;
    return text.replace(at, end - at, "0");
}

std::string Threaded(const std::string& root, const ExportTuning& tuning, bool& ok, std::string& error) {
    FILE* f = std::tmpfile();
    ExportCount count;
    ok = ExportHostTree(root, fileno(f), false, "test", count, error, tuning);
    std::string text = ReadAll(f);
    std::fclose(f);
    return WithoutTimestamp(text);
}

std::string Reference(const std::string& root) {
    FILE* f = std::tmpfile();
    std::string error;
    bool ok = ReferenceExport(root, fileno(f), "test", error);
    std::string text = ReadAll(f);
    std::fclose(f);
    return ok ? WithoutTimestamp(text) : "reference failed: " + error;
}

// Where two files part, with a little of each around it.
std::string FirstDifference(const std::string& got, const std::string& want) {
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) i++;
    if (i == got.size() && i == want.size()) return "";
    size_t from = i > 80 ? i - 80 : 0;
    return "differ at byte " + std::to_string(i) + " (" + std::to_string(got.size()) + " bytes, the reference " +
           std::to_string(want.size()) + ")\n  got:  " + got.substr(from, 160) + "\n  want: " + want.substr(from, 160);
}

// The ways of sharing out the work that take each path of the join: text
// held in memory, spilled beyond a tiny budget, and (no room to spill)
// walks that wait for the writer or do earlier work while they wait.
struct Sharing {
    const char* Name;
    ExportTuning Tuning;
};
std::vector<Sharing> Sharings() {
    std::vector<Sharing> all;
    for (int workers : {1, 2, 4, 15}) {
        ExportTuning plain;
        plain.Workers = workers;
        plain.SplitAt = 300;
        plain.RunEntries = 100;
        all.push_back({"in memory", plain});
        ExportTuning spill = plain;
        spill.Budget = 2048;
        spill.Chunk = 256;
        all.push_back({"spilled", spill});
        ExportTuning wait = spill;
        wait.SpillMost = 0;
        all.push_back({"waiting", wait});
    }
    return all;
}

// Every sharing of the work writes the reference's bytes for the tree.
std::string CompareWithReference(const std::string& root) {
    std::string want = Reference(root);
    std::string problems;
    for (const Sharing& s : Sharings()) {
        bool ok = false;
        std::string error;
        std::string got = Threaded(root, s.Tuning, ok, error);
        std::string what = std::string(s.Name) + ", " + std::to_string(s.Tuning.Workers) + " workers: ";
        if (!ok) problems += what + "failed: " + error + "\n";
        std::string diff = FirstDifference(got, want);
        if (!diff.empty()) problems += what + diff + "\n";
    }
    return problems;
}

TEST(ExportThreadsTest, WritesTheReferenceBytesForEveryKindOfEntry) {
    Tree t;
    MakeMixedTree(t, 2500);
    EXPECT_EQ(CompareWithReference(t.Root), "");
}

TEST(ExportThreadsTest, DeepTreeUnderALowOpenFileLimitStaysWhole) {
    Tree t;
    // As the plain export's test: 300 levels, side branches before and
    // after the chain, far more levels than descriptors allowed.
    std::string rel = ".";
    for (int i = 0; i < 300; i++) {
        std::string level = std::to_string(i);
        t.Dir(rel + "/b" + level);
        t.File(rel + "/b" + level + "/file", 2);
        t.Dir(rel + "/a");
        t.Dir(rel + "/c" + level);
        t.File(rel + "/c" + level + "/file", 2);
        rel += "/a";
    }
    std::string want = Reference(t.Root);
    ASSERT_EQ(want.find("read_error"), std::string::npos);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    low.rlim_cur = 120;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::string problems;
    for (const Sharing& s : Sharings()) {
        bool ok = false;
        std::string error;
        std::string got = Threaded(t.Root, s.Tuning, ok, error);
        std::string diff = FirstDifference(got, want);
        if (!ok || !diff.empty())
            problems += std::string(s.Name) + ", " + std::to_string(s.Tuning.Workers) + " workers: " + error + diff + "\n";
    }
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(problems, "");
}

TEST(ExportThreadsTest, HugeFlatDirectoryInRunsKeepsItsOrder) {
    Tree t;
    t.Dir("big");
    for (int i = 0; i < 20000; i++) t.File("big/entry-" + std::to_string(i * 48271 % 1000003), 0);
    t.Dir("big/one dir among them");
    t.File("big/one dir among them/f", 9);
    ExportTuning tuning;
    tuning.Workers = 8;  // the program's own sizes of runs
    bool ok = false;
    std::string error;
    std::string got = Threaded(t.Root, tuning, ok, error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(FirstDifference(got, Reference(t.Root)), "");
    EXPECT_EQ(CompareWithReference(t.Root), "");
}

// Runs `body` in a child without root's privileges (as it is, when not
// root), its text coming back; "skip" when the child cannot give them up.
std::string AsNobody(std::string (*body)(const std::string&), const std::string& root) {
    if (geteuid() != 0) return body(root);
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string out = (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) ? "skip" : body(root);
        (void)!write(fds[1], out.data(), out.size());
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return out;
}

TEST(ExportThreadsTest, UnreadableDirectoryIsMarkedAsThePlainWalkMarksIt) {
    Tree t;
    MakeMixedTree(t, 10);
    t.Dir("wide/d3/locked");
    t.File("wide/d3/locked/hidden", 4);
    ASSERT_EQ(chmod(t.Root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(t.At("wide/d3/locked").c_str(), 0), 0);
    t.Locked.push_back(t.At("wide/d3/locked"));
    std::string out = AsNobody(
        [](const std::string& root) {
            std::string want = Reference(root);
            if (want.find("\"name\":\"locked\"") == std::string::npos || want.find("read_error") == std::string::npos)
                return std::string("the reference does not mark the directory");
            return CompareWithReference(root);
        },
        t.Root);
    if (out == "skip") GTEST_SKIP() << "cannot give up root's privileges here";
    EXPECT_EQ(out, "");
}

TEST(ExportThreadsTest, MountInsideIsWrittenExcludedAsThePlainWalkWritesIt) {
    Tree t;
    MakeMixedTree(t, 10);
    t.Dir("wide/d5/mnt");
    PrivateMounts mounts;
    if (!mounts.Ready || !mounts.Mount("none", t.At("wide/d5/mnt"), "tmpfs", 0))
        GTEST_SKIP() << "cannot mount here (needs root)";
    t.File("wide/d5/mnt/inside", 7);
    std::string want = Reference(t.Root);
    EXPECT_NE(want.find("\"excluded\":\"otherfs\""), std::string::npos);
    EXPECT_EQ(want.find("\"name\":\"inside\""), std::string::npos);
    EXPECT_EQ(CompareWithReference(t.Root), "");
}

TEST(ExportThreadsTest, FailedWriteStopsEveryThreadAndSaysWhy) {
    Tree t;
    MakeMixedTree(t, 3000);
    struct Case {
        const char* Name;
        size_t ReadBefore;  // bytes the reader takes before it closes; full: /dev/full
        bool Full;
        const char* Cause;
    } cases[] = {
        {"a full disk", 0, true, "No space left on device"},
        {"a reader gone at once", 0, false, "Broken pipe"},
        {"a reader gone midway", 40000, false, "Broken pipe"},
    };
    // A broken pipe is an error to report here (the program itself ends by the signal, as any filter does).
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    for (const Case& c : cases) {
        for (const Sharing& s : Sharings()) {
            std::string what = std::string(c.Name) + ", " + s.Name + ", " + std::to_string(s.Tuning.Workers) + " workers";
            int fds[2] = {-1, -1};
            int out;
            if (c.Full) {
                out = open("/dev/full", O_WRONLY);
            } else {
                ASSERT_EQ(pipe(fds), 0);
                out = fds[1];
            }
            ASSERT_GE(out, 0);
            pid_t reader = -1;
            if (!c.Full) {
                reader = fork();
                if (reader == 0) {
                    close(fds[1]);
                    size_t taken = 0;
                    char buffer[4096];
                    while (taken < c.ReadBefore) {
                        ssize_t n = read(fds[0], buffer, sizeof buffer);
                        if (n <= 0) break;
                        taken += size_t(n);
                    }
                    _exit(0);
                }
                close(fds[0]);
            }
            ExportCount count;
            std::string error;
            EXPECT_FALSE(ExportHostTree(t.Root, out, false, "test", count, error, s.Tuning)) << what;
            EXPECT_EQ(error, std::string("cannot write the scan: ") + c.Cause) << what;
            close(out);
            if (reader > 0) waitpid(reader, nullptr, 0);
        }
    }
    sigaction(SIGPIPE, &old, nullptr);
}

}  // namespace
