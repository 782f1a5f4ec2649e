// The scan's benchmark tool, used by bench/compare.sh.
//
//   bench_scan --scan DIR memory|disk   one ScanDrive over DIR mapped as drive C:
//                                       (headless console), then prints the
//                                       report's line count, the scan's time and
//                                       the process's peak resident memory as
//                                       the kernel sums it exactly (VmHWM)
//   ... --disk-usage                    after --scan or --dump: the scan counts
//                                       the space files take, as the program's
//                                       --disk-usage has it
//   bench_scan --load FILE memory|disk  loads the saved scan FILE as the
//                                       program's -f does and makes its report
//                                       (one ScanDrive over the loaded drive,
//                                       headless), then prints as --scan does
//   bench_scan --make-tree DIR          makes the generated tree in DIR (which
//                                       must not exist yet)
//   bench_scan --dump DIR memory|disk   prints the report's lines after the
//                                       header (text as UTF-8, a tab, the path),
//                                       to compare scans line for line
//   bench_scan --make SHAPE N DIR       makes a tree of one shape in DIR (which
//                                       must not exist yet), for bench/shapes.sh:
//                                       chain (N directories, each in the one
//                                       before), flat (N directories in 100
//                                       directories), files (one directory of N
//                                       files), spread (N files in 100
//                                       directories of N / 100 each)
//
// The generated tree holds over a million entries: a wide part (40 x 40 x 30
// directories with 20 files each), a chain 1,000 directories deep, files
// and directories with long names (VFAT aliases), and one directory of
// 100,000 files. Files are sparse: their sizes cost no disk blocks.
#include "state/state.h"
#include "bench/bench_drive.h"
#include "platform/host/cp437.h"
#include "platform/dosfs/loadedscan.h"
#include "platform/host/sizecount.h"
#include "support/headless_console.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/drivemap.h"
#include "platform/process/heap.h"
#include "scan/linetable.h"
#include "scan/scandriver.h"
#include "support/heap_seam.h"
#include "support/namestate_seam.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool MakeFile(int dirFd, const std::string& name, off_t size) {
    int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = size == 0 || ::ftruncate(fd, size) == 0;
    ::close(fd);
    return ok;
}

int MakeDir(int parentFd, const std::string& name) {
    if (::mkdirat(parentFd, name.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    return ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::string Number(int n, int width) {
    std::string s = std::to_string(n);
    return std::string(size_t(std::max(0, width - int(s.size()))), '0') + s;
}

// One top directory of the wide part: 40 below it, 30 below each of those,
// 20 files in each of the lowest.
bool MakeWideBranch(int rootFd, int top) {
    int topFd = MakeDir(rootFd, "Project Area " + Number(top, 2));
    if (topFd < 0) return false;
    bool ok = true;
    for (int mid = 0; mid < 40 && ok; mid++) {
        int midFd = MakeDir(topFd, "module-" + Number(mid, 2) + ".d");
        if (midFd < 0) return false;
        for (int low = 0; low < 30 && ok; low++) {
            int lowFd = MakeDir(midFd, low % 3 ? "src" + Number(low, 2) : "Generated Sources " + Number(low, 2));
            if (lowFd < 0) return false;
            for (int f = 0; f < 20 && ok; f++) {
                std::string name = f % 2 ? "file" + Number(f, 2) + ".c" : "a rather long file name " + Number(f, 2) + ".data";
                ok = MakeFile(lowFd, name, off_t(100 + 37 * f + low * 1000));
            }
            ::close(lowFd);
        }
        ::close(midFd);
    }
    ::close(topFd);
    return ok;
}

bool MakeTree(const std::string& root) {
    if (::mkdir(root.c_str(), 0755) != 0) {
        std::fprintf(stderr, "cannot make %s: %s\n", root.c_str(), std::strerror(errno));
        return false;
    }
    int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return false;
    std::atomic<bool> ok{true};
    std::vector<std::thread> makers;
    std::atomic<int> next{0};
    unsigned threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    for (unsigned t = 0; t < threads; t++) {
        makers.emplace_back([&] {
            for (int top; (top = next++) < 40;) {
                if (!MakeWideBranch(rootFd, top)) ok = false;
            }
        });
    }
    // The deep chain, on this thread meanwhile.
    int fd = MakeDir(rootFd, "deep");
    for (int level = 0; level < 1000 && fd >= 0; level++) {
        MakeFile(fd, "level.txt", off_t(level));
        int down = MakeDir(fd, level % 2 ? "d" : "Deeper Level");
        ::close(fd);
        fd = down;
    }
    if (fd >= 0) ::close(fd);
    int wideFd = MakeDir(rootFd, "one hundred thousand");
    for (int f = 0; f < 100000 && wideFd >= 0; f++) {
        if (!MakeFile(wideFd, "entry number " + Number(f, 6) + ".bin", off_t(f))) ok = false;
    }
    if (wideFd >= 0) ::close(wideFd);
    for (std::thread& t : makers) t.join();
    ::close(rootFd);
    return ok;
}

// The trees that show what a cost grows with: depth against width, one
// huge directory against the same files spread.
bool MakeShape(const std::string& shape, long n, const std::string& root) {
    if (::mkdir(root.c_str(), 0755) != 0) {
        std::fprintf(stderr, "cannot make %s: %s\n", root.c_str(), std::strerror(errno));
        return false;
    }
    int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return false;
    bool ok = true;
    if (shape == "chain") {
        int fd = ::dup(rootFd);
        for (long level = 0; level < n && fd >= 0 && ok; level++) {
            ok = MakeFile(fd, "f", off_t(level));
            int down = MakeDir(fd, "level");
            ::close(fd);
            fd = down;
        }
        if (fd >= 0) ::close(fd);
        ok = ok && fd >= 0;
    } else if (shape == "flat" || shape == "spread") {
        long each = std::max(1L, n / 100);
        for (int top = 0; top < 100 && ok; top++) {
            int topFd = MakeDir(rootFd, "group " + Number(top, 3));
            if (topFd < 0) return false;
            for (long i = 0; i < each && ok; i++) {
                if (shape == "flat") {
                    int fd = MakeDir(topFd, std::string("d").append(Number(int(i), 6)));
                    ok = fd >= 0 && MakeFile(fd, "f", off_t(i));
                    if (fd >= 0) ::close(fd);
                } else {
                    ok = MakeFile(topFd, "entry number " + Number(int(i), 6) + ".bin", off_t(i));
                }
            }
            ::close(topFd);
        }
    } else if (shape == "files") {
        int fd = MakeDir(rootFd, "all");
        for (long i = 0; i < n && fd >= 0 && ok; i++) ok = MakeFile(fd, "entry number " + Number(int(i), 6) + ".bin", off_t(i));
        if (fd >= 0) ::close(fd);
    } else {
        ok = false;
    }
    ::close(rootFd);
    return ok;
}

// The peak resident memory in KB, from /proc/self/status: summed over every
// processor's count, where the rusage that GNU time reports takes the
// quick sum, which leaves out what each processor has not yet added in (up
// to about 128 KB per processor a thread ran on).
long PeakResidentKb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
    }
    std::fclose(f);
    return kb;
}

int ScanOnce(const std::string& root, bool memory, bool dump) {
    if (!SelectBenchDrive(root)) return 1;
    UseMemoryBuffer = memory;
    HeadlessConsole console;
    auto start = std::chrono::steady_clock::now();
    ScanDrive();
    auto end = std::chrono::steady_clock::now();
    if (dump) {
        for (int i = 7; i <= LastLine(); i++) {
            std::printf("%s\t%s\n", Cp437ToUtf8(std::string(LineTextOf(i)), false).c_str(), LinePathOf(i).c_str());
        }
        return 0;
    }
    size_t dirs = 0, names = 0;
    size_t nameBytes = DosNameStateBytes(dirs, names);
    std::printf("%d lines, %.3f s, report heap %zu KB (at most %zu KB), name state %zu KB for %zu directories, peak %ld KB\n",
                LastLine(), std::chrono::duration<double>(end - start).count(), HeapLiveBytes() / 1024,
                HeapUsedBytes() / 1024, nameBytes / 1024, dirs, PeakResidentKb());
    if (std::getenv("BENCH_MALLOC_STATS")) malloc_stats();
    return 0;
}

int LoadOnce(const std::string& file, bool memory) {
    // C: the root, as a host would map it; the scan goes on D:.
    if (!SelectBenchDrive("/")) return 1;
    UseMemoryBuffer = memory;
    HeadlessConsole console;
    auto start = std::chrono::steady_clock::now();
    int drive = 0;
    std::string error;
    if (LoadSavedScan(file, HeapLimit(), drive, error) != LoadOutcome::Done) {
        std::fprintf(stderr, "%s\n", error.empty() ? "out of memory" : error.c_str());
        return 1;
    }
    auto loaded = std::chrono::steady_clock::now();
    SelectedDrive = drive;
    DriveText = std::string(1, char('A' + drive - 1)) + ":";
    ScanDrive();
    auto end = std::chrono::steady_clock::now();
    std::printf("%d lines, %.3f s (load %.3f s), loaded scan %zu KB, report heap at most %zu KB, peak %ld KB\n", LastLine(),
                std::chrono::duration<double>(end - start).count(), std::chrono::duration<double>(loaded - start).count(),
                LoadedScanBytes() / 1024, HeapUsedBytes() / 1024, PeakResidentKb());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    mallopt(M_ARENA_MAX, 4);  // as the program sets it at start-up
    if (argc == 5 && std::strcmp(argv[4], "--disk-usage") == 0) {
        SetSizeCount(SizeCount::Allocated);
        argc = 4;
    }
    if (argc == 4 && (std::strcmp(argv[1], "--scan") == 0 || std::strcmp(argv[1], "--dump") == 0)) {
        std::string mode = argv[3];
        if (mode != "memory" && mode != "disk") return 2;
        return ScanOnce(argv[2], mode == "memory", std::strcmp(argv[1], "--dump") == 0);
    }
    if (argc == 4 && std::strcmp(argv[1], "--load") == 0) {
        std::string mode = argv[3];
        if (mode != "memory" && mode != "disk") return 2;
        return LoadOnce(argv[2], mode == "memory");
    }
    if (argc == 3 && std::strcmp(argv[1], "--make-tree") == 0) return MakeTree(argv[2]) ? 0 : 1;
    if (argc == 5 && std::strcmp(argv[1], "--make") == 0) return MakeShape(argv[2], std::atol(argv[3]), argv[4]) ? 0 : 1;
    std::fprintf(stderr, "usage: bench_scan --scan DIR memory|disk [--disk-usage]\n"
                         "       bench_scan --dump DIR memory|disk [--disk-usage]\n"
                         "       bench_scan --load FILE memory|disk [--disk-usage]\n"
                         "       bench_scan --make-tree DIR\n       bench_scan --make chain|flat|files|spread N DIR\n");
    return 2;
}
