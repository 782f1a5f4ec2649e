/*
 * Runs whole scans over a host tree mapped as drive C: and checks the report against figures
 * gathered straight from the host. CompareWithHost resolves each reported path back to a host
 * directory and checks its columns against WalkHostTree, while CompareWithReference rebuilds the
 * expected lines and compares text and path. Drive selection, buffer mode and line table are
 * global, so a drive must be selected before a scan, and ReportTest puts the table and the mode
 * back around each test. The remaining helpers make trees too deep for paths, run a check under
 * another user and set the read-ahead variable.
 */
#include "scan/scan_helpers.h"

#include "state/state.h"
#include "platform/host/cp437.h"
#include "support/headless_console.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/names83.h"
#include "scan/linetable.h"
#include "scan/scandriver.h"
#include "scan/treeline.h"
#include "support/test_support.h"
#include "ui/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>

void SelectFixtureDrive(const std::string& hostRoot) {
    UseDrives("C=" + hostRoot);
    // Drives are numbered from A = 1, so C is 3. DriveText has to name the same drive, because
    // CompareWithHost puts it in front of report paths to resolve them.
    SelectedDrive = 3;
    DriveText = "C:";
}

ReportLines ScanLinesOf(bool memoryMode, const TreeWalkSettings& walkSettings) {
    HeadlessConsole console;
    UseMemoryBuffer = memoryMode;
    ScanDrive(walkSettings);
    ReportLines out;
    for (int i = 1; i <= LastLine(); i++) out.emplace_back(std::string(LineTextOf(i)), std::string(LinePathOf(i)));
    ReleaseReportLines();
    return out;
}

namespace {

// One directory on the way down from the root: its index in dirs, its subdirectory names, and the
// next of them to enter. The level is finished when Next reaches the number of children.
struct WalkLevel {
    int Index;
    std::vector<std::string> Children;
    size_t Next = 0;
};

// Reads the directory open on fd into dirs[index] and gives the names of
// its subdirectories.
std::vector<std::string> ReadHostDirectory(int fd, std::vector<HostDir>& dirs, int index) {
    std::vector<std::string> children;
    // closedir also closes the descriptor that fdopendir took over. Reading through a duplicate
    // leaves fd open for the caller, who still opens children and ".." relative to it.
    int copy = ::dup(fd);
    DIR* d = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!d) {
        if (copy >= 0) ::close(copy);
        dirs[size_t(index)].Readable = false;
        return children;
    }
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // An entry that cannot be examined, for example one that vanished after readdir gave it,
        // counts neither as a file nor as a subdirectory.
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            dirs[size_t(index)].Subdirs++;
            children.push_back(name);
        } else {
            dirs[size_t(index)].Own += st.st_size;
            dirs[size_t(index)].Files++;
        }
    }
    ::closedir(d);
    // readdir gives no fixed order; sorting makes the walk's order repeatable.
    std::sort(children.begin(), children.end());
    return children;
}

}  // namespace

std::vector<HostDir> WalkHostTree(const std::string& root) {
    std::vector<HostDir> dirs;
    dirs.push_back(HostDir{});
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        dirs[0].Readable = false;
        return dirs;
    }
    // Only the current directory is open; the walk climbs back through "..".
    std::vector<WalkLevel> levels;
    // From here on fd is the directory of the last level. Entering a child and climbing back each
    // change fd and the levels together, and openat by bare name relies on that.
    levels.push_back(WalkLevel{0, ReadHostDirectory(fd, dirs, 0)});
    while (!levels.empty()) {
        WalkLevel& top = levels.back();
        if (top.Next == top.Children.size()) {
            levels.pop_back();
            if (!levels.empty()) {
                // The finished directory is still open, so its ".." leads to the parent without
                // any path. The root level is popped without climbing, which keeps the walk from
                // leaving the tree.
                int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
                ::close(fd);
                fd = up;
                if (fd < 0) break;
            }
            continue;
        }
        const std::string name = top.Children[top.Next++];
        HostDir child;
        child.Parent = top.Index;
        // The root's Rel is empty, so its children get no leading slash: "UTIL", then "UTIL/BIN".
        // These strings are the keys CompareWithHost looks up.
        child.Rel = dirs[size_t(top.Index)].Rel.empty() ? name : dirs[size_t(top.Index)].Rel + "/" + name;
        dirs.push_back(child);
        int index = int(dirs.size()) - 1;
        // O_NOFOLLOW refuses a name that has become a symlink since it was listed, so the walk
        // cannot be led out of the tree.
        int down = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (down < 0) {
            dirs.back().Readable = false;  // counts as empty; not entered
            // No level was pushed and fd is still the parent, so the loop goes on with the next
            // sibling.
            continue;
        }
        ::close(fd);
        fd = down;
        std::vector<std::string> grandChildren = ReadHostDirectory(fd, dirs, index);
        levels.push_back(WalkLevel{index, std::move(grandChildren)});
    }
    if (fd >= 0) ::close(fd);
    // Pre-order: every child comes after its parent, so one backward pass
    // adds each total into its parent.
    for (size_t i = dirs.size(); i-- > 0;) {
        // With own sizes root 100, A 20 and A/B 5, the pass goes B, A, root: B gives 5 to A, A
        // becomes 25 and gives that to the root, which ends at 125.
        dirs[i].Below += double(dirs[i].Own);
        if (dirs[i].Parent >= 0) dirs[size_t(dirs[i].Parent)].Below += dirs[i].Below;
    }
    return dirs;
}

std::string CompareWithHost(const ReportLines& lines) {
    std::string problems;
    std::string driveRoot = DriveMapOf(3).HostRoot;
    std::vector<HostDir> dirs = WalkHostTree(driveRoot);
    std::unordered_map<std::string, size_t> byRel;
    for (size_t i = 0; i < dirs.size(); i++) byRel[dirs[i].Rel] = i;
    // Counts the report lines that resolved to each host directory. The last loop wants exactly 1:
    // 0 means a directory without a line, 2 or more a repeated one.
    std::vector<int> seen(dirs.size(), 0);

    size_t footer = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].first.rfind(" Free on drive: ", 0) == 0) footer = i;
    }
    // Index 0 stands for "not found"; a real footer comes after the header and the root's line.
    if (footer == 0) return "no footer line\n";
    if (lines.size() < 7 || lines[6].second != "*") problems += "line 7 is not the root's line\n";
    for (size_t i = 6; i < footer; i++) {
        const std::string& text = lines[i].first;
        const std::string& path = lines[i].second;
        // Stays empty for the path "*", which matches the key of the root in byRel.
        std::string rel;
        if (path == "*") {
            if (i != 6) problems += "line " + std::to_string(i + 1) + " has the path *\n";
        } else {
            std::string host = DosHostPath(DriveText + path);
            // The slash is part of the test so that a sibling directory whose name merely begins
            // like the root does not pass. The same slash is skipped below: root "/t" and host
            // "/t/DOS/BIN" give "DOS/BIN".
            if (host.rfind(driveRoot + "/", 0) != 0) {
                problems += "line " + std::to_string(i + 1) + ": " + path + " does not resolve (" + host + ")\n";
                continue;
            }
            rel = host.substr(driveRoot.size() + 1);
        }
        auto it = byRel.find(rel);
        if (it == byRel.end()) {
            problems += "line " + std::to_string(i + 1) + ": " + path + " is no host directory\n";
            continue;
        }
        const HostDir& d = dirs[it->second];
        seen[it->second]++;
        if (text.size() != 63) problems += path + ": line is " + std::to_string(text.size()) + " long\n";
        std::string wantHere = FormatKilobytes(double(d.Own));
        // A directory without subdirectories shows a dash even though its Below equals its own
        // bytes.
        std::string wantBelow = d.Subdirs == 0 ? "    -    " : FormatKilobytes(d.Below);
        // Right-aligns the count in five columns: two characters get three blanks in front. The
        // min keeps the unsigned subtraction from wrapping when the count is longer than five.
        std::string wantFiles = std::string(5 - std::min<size_t>(5, FormatCount(d.Files).size()), ' ') +
                                FormatCount(d.Files);
        // The column helpers cut at offsets 32, 44 and 56, and substr throws when its start lies
        // past the end, so a short line is reported by its length alone.
        if (text.size() < 63) continue;
        if (SizeHereOf(text) != wantHere)
            problems += path + ": Size Here '" + SizeHereOf(text) + "', host '" + wantHere + "'\n";
        if (BelowOf(text) != wantBelow)
            problems += path + ": & Below '" + BelowOf(text) + "', host '" + wantBelow + "'\n";
        if (FilesOf(text) != wantFiles)
            problems += path + ": Files '" + FilesOf(text) + "', host '" + wantFiles + "'\n";
    }
    for (size_t i = 0; i < dirs.size(); i++) {
        if (seen[i] != 1)
            problems += "host directory '" + dirs[i].Rel + "' has " + std::to_string(seen[i]) + " lines\n";
    }
    return problems;
}

namespace {

// One directory of the reference tree. Children holds indexes rather than pointers because the
// vector of directories grows, and may move, during the walk.
struct RefDir {
    std::string Name;  // DOS name, "ROOT" for the root
    std::string Path;  // "*" for the root
    int Depth = 0;
    uint64_t Own = 0;
    int64_t Files = 0;
    uint64_t Below = 0;
    std::vector<size_t> Children;  // by DOS name
};

// An empty name asks about dirFd itself. Failure gives 0, so a child that cannot be queried
// differs from a root with a nonzero id and is treated as a mount point.
uint64_t MountIdOf(int dirFd, const char* name) {
    struct statx sx;
    int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] ? 0 : AT_EMPTY_PATH);
    if (::statx(dirFd, name, flags, STATX_MNT_ID, &sx) != 0) return 0;
    return sx.stx_mnt_id;
}

struct RefEntry {
    std::string Host;
    bool IsDir;
};

// The subdirectories of the directory open on fd with their DOS names, and
// its own bytes and files; false when it cannot be read.
bool ReadReferenceDirectory(int fd, uint64_t mount, RefDir& dir, std::vector<std::pair<std::string, std::string>>& subdirs,
                            std::vector<bool>& mountPoints) {
    int copy = ::dup(fd);
    DIR* d = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!d) {
        if (copy >= 0) ::close(copy);
        return false;
    }
    std::vector<RefEntry> entries;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            dir.Own = AddSizes(dir.Own, uint64_t(st.st_size));
            dir.Files++;
        }
        // Files are kept as well as directories, since all names of a directory go into the naming
        // together and a file can clash with a directory.
        entries.push_back(RefEntry{name, S_ISDIR(st.st_mode)});
    }
    ::closedir(d);
    std::sort(entries.begin(), entries.end(), [](const RefEntry& a, const RefEntry& b) { return a.Host < b.Host; });
    // These views point into the strings of entries, so entries must not change until the naming
    // is done.
    std::vector<std::string_view> hosts;
    for (const RefEntry& e : entries) hosts.push_back(e.Host);
    NameTable table;
    std::vector<uint64_t> codes;
    table.NameNew(hosts, codes);
    for (size_t i = 0; i < entries.size(); i++) {
        // codes runs parallel to entries. A subdirectory whose code is 0 has no DOS name to show
        // and is left out.
        if (entries[i].IsDir && codes[i]) subdirs.push_back({UnpackDosName(codes[i]), entries[i].Host});
    }
    std::sort(subdirs.begin(), subdirs.end());
    // Filled only after the sort, so that mountPoints[k] belongs to subdirs[k].
    for (const auto& [dos, host] : subdirs) mountPoints.push_back(MountIdOf(fd, host.c_str()) != mount);
    return true;
}

}  // namespace

// Works in three passes: walk the host tree into dirs, sum the totals backward, then lay out the
// lines. A root that cannot be opened still gives its single line, with zero figures.
ReportLines ReferenceTreeLines(const std::string& root) {
    std::vector<RefDir> dirs(1);
    dirs[0].Name = "ROOT";
    dirs[0].Path = "*";
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    uint64_t mount = fd >= 0 ? MountIdOf(fd, "") : 0;
    // Depth first; each level keeps its descriptor and its subdirectories
    // still to enter.
    struct Level {
        size_t Dir;
        int Fd;
        std::vector<std::pair<std::string, std::string>> Subdirs;
        std::vector<bool> MountPoints;
        size_t Next = 0;
    };
    std::vector<Level> levels;
    // Takes over dirFd, which is closed when the level is popped. A negative one gives a level
    // without subdirectories that ends on the next turn. The push may move the levels, so the
    // caller's reference to the top one is dead afterwards.
    auto enter = [&](size_t index, int dirFd) {
        Level level{index, dirFd, {}, {}};
        if (dirFd >= 0) ReadReferenceDirectory(dirFd, mount, dirs[index], level.Subdirs, level.MountPoints);
        levels.push_back(std::move(level));
    };
    enter(0, fd);
    while (!levels.empty()) {
        Level& top = levels.back();
        if (top.Next == top.Subdirs.size()) {
            if (top.Fd >= 0) ::close(top.Fd);
            levels.pop_back();
            continue;
        }
        size_t k = top.Next++;
        RefDir child;
        child.Name = top.Subdirs[k].first;
        child.Depth = dirs[top.Dir].Depth + 1;
        // The root's "*" is dropped before joining: "*" and UTIL give "\UTIL", and that with BIN
        // gives "\UTIL\BIN".
        child.Path = (dirs[top.Dir].Path == "*" ? "" : dirs[top.Dir].Path) + "\\" + child.Name;
        dirs.push_back(child);
        size_t index = dirs.size() - 1;
        dirs[top.Dir].Children.push_back(index);
        int childFd = -1;
        // A mount point keeps childFd at -1, so it still gets its line but nothing in it is
        // counted.
        if (!top.MountPoints[k]) childFd = ::openat(top.Fd, top.Subdirs[k].second.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        enter(index, childFd);
    }
    // Every child comes after its parent: one backward pass sums the totals.
    for (size_t i = dirs.size(); i-- > 0;) {
        dirs[i].Below = AddSizes(dirs[i].Below, dirs[i].Own);
        for (size_t c : dirs[i].Children) dirs[i].Below = AddSizes(dirs[i].Below, dirs[c].Below);
    }
    // The layout, in pre-order with the tree's per-level flags.
    ReportLines lines;
    // The flags live outside this function and are changed by the calls below, so they are reset
    // before the first line and no scan may run in between.
    SetAllLastChildFlags();
    std::vector<std::pair<size_t, size_t>> stack{{0, 0}};
    std::vector<int> positions{OnlyChild};
    auto emit = [&](size_t i, int position) {
        const RefDir& d = dirs[i];
        bool has = !d.Children.empty();
        lines.push_back({FormatTreeLine(d.Depth, position, d.Name, d.Own, has, double(d.Below), d.Files).substr(0, 63),
                         d.Path});
        BeginChildren(d.Depth);
    };
    emit(0, OnlyChild);
    while (!stack.empty()) {
        // Both names refer into the top of the stack, so next++ is remembered for the return to
        // this directory. The push at the end may move the stack, hence child is copied out first.
        auto& [index, next] = stack.back();
        const RefDir& d = dirs[index];
        if (next == d.Children.size()) {
            stack.pop_back();
            continue;
        }
        size_t k = next++;
        // Children are counted from 1 here. The step has to come before emit, which needs the
        // position for the child's line.
        int position = StepToChild(d.Depth, k + 1, d.Children.size());
        size_t child = d.Children[k];
        emit(child, position);
        stack.push_back({child, 0});
    }
    return lines;
}

std::string CompareWithReference(const ReportLines& report, const std::string& root) {
    return CompareTreeLines(report, ReferenceTreeLines(root));
}

std::string CompareTreeLines(const ReportLines& report, const ReportLines& want) {
    size_t footer = 0;
    for (size_t i = 0; i < report.size(); i++) {
        if (report[i].first.rfind(" Free on drive: ", 0) == 0) footer = i;
    }
    // The root's line is at index 6, so a footer below 7 means that there is no footer or no tree
    // line before it.
    if (footer < 7) return "no tree lines\n";
    ReportLines got(report.begin() + 6, report.begin() + long(footer));
    std::string out;
    if (got.size() != want.size()) {
        out += std::to_string(got.size()) + " tree lines, the reference has " + std::to_string(want.size()) + "\n";
    }
    for (size_t i = 0; i < std::min(got.size(), want.size()) && out.size() < 2000; i++) {
        if (got[i] != want[i]) {
            out += "line " + std::to_string(i + 7) + ": '" + Utf(got[i].first) + "' " + got[i].second + "\n    want '" +
                   Utf(want[i].first) + "' " + want[i].second + "\n";
        }
    }
    return out;
}

// Only the returned string comes back through the pipe: a gtest failure recorded inside the child
// would be lost, so body must describe its problems in its result. The child leaves by _exit,
// without running exit handlers inherited from the test process.
std::string RunUnprivileged(std::string (*body)(void*), void* context, bool& skipped) {
    skipped = false;
    if (::geteuid() != 0) return body(context);
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed\n";
    pid_t child = ::fork();
    if (child < 0) return "fork failed\n";
    if (child == 0) {
        ::close(fds[0]);
        std::string out;
        // The user goes last, because after setuid the process no longer has the right to change
        // its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            // A lone byte 1 tells the parent that the user could not be changed; body must not
            // return exactly that.
            out = "\x01";
        } else {
            out = body(context);
        }
        size_t done = 0;
        // A pipe may take only part of a long text at once, so writing goes on from where it
        // stopped.
        while (done < out.size()) {
            ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    // The pipe is read to its end before waiting: a child with more output than the pipe holds
    // would otherwise block in write while the parent waits for it. The end arrives only because
    // the parent has closed its own write end.
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // What arrived before the crash is kept, and the added text makes the result nonempty, so
    // callers that expect "" fail.
    if (WIFSIGNALED(status)) return out + "child ended by signal " + std::to_string(WTERMSIG(status)) + "\n";
    if (out == "\x01") {
        skipped = true;
        return "";
    }
    return out;
}

// Returns void because the ASSERT macros leave the function by a plain return. A failure therefore
// ends the chain early, and RemoveDeepChain copes with fewer levels by going only as deep as it
// can open.
void MakeDeepChain(const std::string& dir, int levels, const std::string& name, size_t fileBytes) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::string content(fileBytes, 'd');
    for (int i = 0; i < levels; i++) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0) << "level " << i << ": " << std::strerror(errno);
        int down = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(down, 0);
        ::close(fd);
        fd = down;
        int file = ::openat(fd, "F", O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, content.data(), content.size()), ssize_t(content.size()));
        ::close(file);
    }
    ::close(fd);
}

void RemoveDeepChain(const std::string& dir, const std::string& name) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    int depth = 0;
    // Goes down until no further level opens, counting the steps, so the way back ends at dir and
    // dir itself stays.
    while (true) {
        int down = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (down < 0) break;
        ::close(fd);
        fd = down;
        depth++;
    }
    for (; depth > 0; depth--) {
        ::unlinkat(fd, "F", 0);
        // A directory must be empty to be removed, so F goes first; then the parent is opened
        // through ".." and the emptied level is removed from there by name.
        int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = up;
        if (fd < 0) return;
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
    ::close(fd);
}

std::string Utf(std::string_view cp437) { return Cp437ToUtf8(std::string(cp437), false); }

void ReportTest::SetUp() {
    SelectFixtureDrive(Tree.Root());
    ReleaseReportLines();
    EmptyLineTable();
    UseMemoryBuffer = true;
}

// The line table and the mode are globals that outlive the fixture, and a test may have switched
// to disk mode, so both are put back for whatever runs next.
void ReportTest::TearDown() {
    ReleaseReportLines();
    EmptyLineTable();
    UseMemoryBuffer = true;
}

bool IsHashIndexed(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // A file system that does not answer the flags query counts as not indexed, and callers then
    // drop their demand for reading in ranges.
    bool indexed = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_INDEX_FL);
    ::close(fd);
    return indexed;
}

void UseReadAheadOf(const ScanMode& mode) {
    // The default needs an explicit unset, since an earlier mode in the same loop may have left
    // "0" in the environment.
    if (mode.ReadAhead) {
        ::setenv("DORVA_READAHEAD", mode.ReadAhead, 1);
    } else {
        ::unsetenv("DORVA_READAHEAD");
    }
}
