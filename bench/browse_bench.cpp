// Speed of the file window and of the kill command's walk on the trees
// that exist on hosts (built with -DDORVA_BENCH=ON):
//
//   BM_FileListOpenEndHomeClose  a directory of 200,000 files: open the
//                                window, End, Home, three PgDn, Esc
//   BM_FileListMemory            the same directory opened ten times, from
//                                before the first opening (which hands out
//                                the names for the run): heap bytes per
//                                entry while the window is open, heap held
//                                after Esc, and resident memory before, after
//                                the first and after the tenth Esc (run it
//                                alone, --benchmark_filter=Memory, so that
//                                nothing before it has named the directory)
//   BM_DeleteTreeWide            a directory of 20,000 empty subdirectories
//   BM_DeleteTreeDeep/N          a chain of N directories, one file each
//   BM_KillFiles/N               N files in ten directories: the kill's walk
//   BM_RmRfFiles/N               the same tree removed by `rm -rf` (the
//                                yardstick: compare the two wall times)
//   BM_SubtreeEndDeep/N          the end of the subtree of a chain of N lines
//   BM_FindNowhere               F on a drive of 1,000,000 directories with a
//                                text in no report line and no host name:
//                                both searches, as the box runs them
//   BM_FindByHostName            the same drive, a text only the host name
//                                of the last directory holds
//
// Each run that deletes makes its tree again and scans it first, outside
// the timing.
#include "state/state.h"
#include "bench/bench_drive.h"
#include "browse/filelist.h"
#include "browse/find.h"
#include "browse/kill.h"
#include "support/headless_console.h"
#include "platform/dosfs/drivemap.h"
#include "scan/linetable.h"
#include "scan/scandriver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Root;

void MakeFiles(const fs::path& dir, int count) {
    fs::create_directories(dir);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < count; i++) {
        std::string name = std::string("file").append(std::to_string(i)).append(".txt");
        int f = ::openat(fd, name.c_str(), O_CREAT | O_WRONLY, 0644);
        if (f >= 0) ::close(f);
    }
    ::close(fd);
}

// The directory is named once by the first opening (as the scan does before
// the window can open); the runs after it show the window's own cost.
void BM_FileListOpenEndHomeClose(benchmark::State& state) {
    EmptyLineTable();
    AddReportLine("many", "\\MANY");
    HeadlessConsole console;
    const std::string End("\0O", 2), Home("\0G", 2), PgDn("\0Q", 2);
    for (auto _ : state) {
        console.Keys(End + Home + PgDn + PgDn + PgDn + "\x1b");
        bool redraw = false;
        DirectoryFileList(1, redraw);
    }
    ReleaseReportLines();
    EmptyLineTable();
}

// Heap in use; large blocks are mapped apart and counted apart.
size_t HeapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

size_t ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return size_t(resident) * size_t(::sysconf(_SC_PAGESIZE));
}

void NoteMostHeap(const uint8_t*, void* context) {
    size_t& most = *static_cast<size_t*>(context);
    most = std::max(most, HeapInUse());
}

void BM_FileListMemory(benchmark::State& state) {
    EmptyLineTable();
    AddReportLine("many", "\\MANY");
    HeadlessConsole console;
    const std::string End("\0O", 2), Home("\0G", 2);
    bool redraw = false;
    for (auto _ : state) {
        // From before the first opening, which hands out the names for the
        // run: what the window holds while open, what stays after Esc, and
        // whether the openings after it grow.
        const size_t start = HeapInUse(), residentStart = ResidentBytes();
        size_t most = 0, residentFirst = 0, residentMost = 0;
        console.OnPresent = NoteMostHeap;
        console.PresentContext = &most;
        for (int opening = 0; opening < 10; opening++) {
            console.Keys(End + Home + "\x1b");
            DirectoryFileList(1, redraw);
            if (opening == 0) residentFirst = ResidentBytes();
            residentMost = std::max(residentMost, ResidentBytes());
        }
        console.OnPresent = nullptr;
        const size_t residentLast = ResidentBytes();
        const double entries = 200000;
        state.counters["bytes_per_entry_open"] = double(most - start) / entries;
        state.counters["heap_held_after_esc"] = double(HeapInUse()) - double(start);
        state.counters["rss_start_MB"] = double(residentStart) / 1e6;
        state.counters["rss_after_first_MB"] = double(residentFirst) / 1e6;
        state.counters["rss_after_tenth_MB"] = double(residentLast) / 1e6;
        state.counters["rss_most_after_esc_MB"] = double(residentMost) / 1e6;
    }
    ReleaseReportLines();
    EmptyLineTable();
}

// The report of the drive as it is now; the line of `path`, 0 when none.
int ScannedLine(const std::string& path) {
    ReleaseReportLines();
    ScanDrive();
    for (int i = 1; i <= LastLine(); i++) {
        if (LinePathOf(i) == path) return i;
    }
    return 0;
}

// The kill's walk over the subtree of the line of `path`, as K, "*", Y run it.
void KillLine(int line) {
    int counter = 0, next = SubtreeEnd(line);
    TreeRemoval left;
    DeleteTree(line, next, counter, next - line, left);
    benchmark::DoNotOptimize(counter);
}

void BM_DeleteTreeWide(benchmark::State& state) {
    HeadlessConsole console;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 20000; i++) {
            fs::create_directories(fs::path(Root) / "wide" / std::string("d").append(std::to_string(i)));
        }
        int line = ScannedLine("\\WIDE");
        state.ResumeTiming();
        KillLine(line);
    }
}

// Made through descriptors, so the chain may be deeper than PATH_MAX.
void MakeChain(const fs::path& dir, int levels) {
    fs::create_directories(dir);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels && fd >= 0; i++) {
        ::mkdirat(fd, "d", 0755);
        int down = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = down;
        int f = fd >= 0 ? ::openat(fd, "F", O_CREAT | O_WRONLY, 0644) : -1;
        if (f >= 0) ::close(f);
    }
    if (fd >= 0) ::close(fd);
}

void BM_DeleteTreeDeep(benchmark::State& state) {
    HeadlessConsole console;
    const int levels = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        MakeChain(fs::path(Root) / "deep", levels);
        int line = ScannedLine("\\DEEP");
        state.ResumeTiming();
        KillLine(line);
    }
}

void MakeFileTree(const fs::path& dir, int files) {
    for (int d = 0; d < 10; d++) MakeFiles(dir / std::string("d").append(std::to_string(d)), files / 10);
}

void BM_KillFiles(benchmark::State& state) {
    HeadlessConsole console;
    for (auto _ : state) {
        state.PauseTiming();
        MakeFileTree(fs::path(Root) / "files", int(state.range(0)));
        int line = ScannedLine("\\FILES");
        state.ResumeTiming();
        KillLine(line);
    }
}

void BM_RmRfFiles(benchmark::State& state) {
    const std::string dir = (fs::path(Root) / "files").string();
    for (auto _ : state) {
        state.PauseTiming();
        MakeFileTree(dir, int(state.range(0)));
        state.ResumeTiming();
        pid_t pid;
        char rm[] = "rm", rf[] = "-rf";
        char* argv[] = {rm, rf, const_cast<char*>(dir.c_str()), nullptr};
        if (::posix_spawnp(&pid, "rm", nullptr, nullptr, argv, environ) == 0) {
            int status;
            ::waitpid(pid, &status, 0);
        }
    }
}

// A chain of N directory lines below the root's line, then the footer.
void BM_SubtreeEndDeep(benchmark::State& state) {
    EmptyLineTable();
    AddReportLine("root", "*");
    int parent = 1;
    for (int i = 0; i < state.range(0); i++) parent = AddDirectoryLine("line", parent, "D");
    AddReportLine("footer", "*");
    for (auto _ : state) benchmark::DoNotOptimize(SubtreeEnd(2));
    ReleaseReportLines();
    EmptyLineTable();
}

// A million directories (1,000 of 1,000), made through descriptors and
// scanned once for both find benchmarks: the report and the names the
// file services keep are the scan's.
bool MillionScanned = false;

void ScanAMillion() {
    if (MillionScanned) return;
    MillionScanned = true;
    const fs::path top = fs::path(Root) / "million";
    fs::create_directories(top);
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    char name[16];
    for (int g = 0; g < 1000 && fd >= 0; g++) {
        std::snprintf(name, sizeof name, "Group%03d", g);
        ::mkdirat(fd, name, 0755);
        int group = ::openat(fd, name, O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < 1000 && group >= 0; i++) {
            std::snprintf(name, sizeof name, g == 999 && i == 999 ? "Last%03dOne" : "Item%03d", i);
            ::mkdirat(group, name, 0755);
        }
        if (group >= 0) ::close(group);
    }
    if (fd >= 0) ::close(fd);
    ScannedLine("\\MILLION");
}

// What the box runs once Enter is pressed: the report's lines, then the
// host names.
int FindAsTheBoxDoes(const std::string& text) {
    int found = FirstLineHolding(text);
    return found != 0 ? found : FirstLineByHostName(text);
}

void BM_FindNowhere(benchmark::State& state) {
    HeadlessConsole console;
    ScanAMillion();
    state.counters["lines"] = double(LastLine());
    for (auto _ : state) {
        int found = FindAsTheBoxDoes("NOWHERE AT ALL");
        if (found != 0) state.SkipWithError("found what is nowhere");
        benchmark::DoNotOptimize(found);
    }
}

void BM_FindByHostName(benchmark::State& state) {
    HeadlessConsole console;
    ScanAMillion();
    for (auto _ : state) {
        int found = FindAsTheBoxDoes("LAST999O");
        if (found == 0) state.SkipWithError("the last directory not found");
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_FileListMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FileListOpenEndHomeClose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteTreeWide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteTreeDeep)->Arg(1000)->Arg(2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KillFiles)->Arg(100000)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RmRfFiles)->Arg(100000)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubtreeEndDeep)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNowhere)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindByHostName)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    Root = (fs::temp_directory_path() / ("dorva-bench-browse-" + std::to_string(::getpid()))).string();
    fs::create_directories(Root);
    if (!SelectBenchDrive(Root)) return 1;
    MakeFiles(fs::path(Root) / "many", 200000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(Root);
    return 0;
}
