// Scan speed over a generated tree: the whole ScanDrive in both buffer
// modes, and the two walks alone.
//
//   bench_scan                       generates a tree in a temporary directory
//   bench_scan --make-tree DIR       only generates the tree in DIR (for compare.sh)
//   DORVA_BENCH_TREE=DIR bench_scan  scans an existing tree
//
// The generated tree: 8 top directories, each with 8 below, each with 8
// below (585 directories), 12 files in every directory (7,020 files).
#include "app/state.h"
#include "bench/bench_drive.h"
#include "platform/drivemap.h"
#include "platform/headless.h"
#include "scan/diskscan.h"
#include "scan/linetable.h"
#include "scan/memscan.h"
#include "scan/scandriver.h"
#include "scan/treeline.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

void MakeLevel(const fs::path& dir, int depth) {
    fs::create_directories(dir);
    for (int f = 0; f < 12; f++) {
        std::ofstream out(dir / ("file" + std::to_string(f) + ".dat"), std::ios::binary);
        out << std::string(size_t(100 + 37 * f * (depth + 1)), 'x');
    }
    if (depth == 3) return;
    for (int d = 0; d < 8; d++) MakeLevel(dir / ("dir" + std::to_string(d)), depth + 1);
}

std::string TreeRoot;

void ScanWhole(benchmark::State& state, bool memory) {
    HeadlessConsole console;
    UseMemoryBuffer = memory;
    for (auto _ : state) {
        ScanDrive();
        benchmark::DoNotOptimize(LineCount);
        ReleaseReportLines();
    }
    state.counters["lines"] = double(LineCount - 2);
}

void BM_ScanDriveMemory(benchmark::State& state) { ScanWhole(state, true); }
void BM_ScanDriveDisk(benchmark::State& state) { ScanWhole(state, false); }

// The walks alone, without the box.
void BM_BuildAndLayoutTree(benchmark::State& state) {
    HeadlessConsole console;
    for (auto _ : state) {
        EmptyLineTable();
        DirNode* root = nullptr;
        BuildDirTree(root, "ROOT", "\\");
        SetAllLastChildFlags();
        LayoutDirTree(root, 0, OnlyChild, "\\");
        ReleaseReportLines();
    }
}

void BM_LayoutFromDisk(benchmark::State& state) {
    HeadlessConsole console;
    for (auto _ : state) {
        EmptyLineTable();
        SetAllLastChildFlags();
        LayoutFromDisk("\\", 0, OnlyChild, "\\");
        ReleaseReportLines();
    }
}

void BM_DiskSubtreeBytes(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(DiskSubtreeBytes("\\"));
}

BENCHMARK(BM_ScanDriveMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanDriveDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAndLayoutTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutFromDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiskSubtreeBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--make-tree") == 0) {
        MakeLevel(argv[2], 0);
        return 0;
    }
    bool generated = false;
    if (const char* given = std::getenv("DORVA_BENCH_TREE")) {
        TreeRoot = fs::absolute(given).string();
    } else {
        TreeRoot = (fs::temp_directory_path() / ("dorva-bench-" + std::to_string(::getpid()))).string();
        MakeLevel(TreeRoot, 0);
        generated = true;
    }
    if (!SelectBenchDrive(TreeRoot)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (generated) fs::remove_all(TreeRoot);
    return 0;
}
