// Memory that runs out on a read-ahead worker, at any allocation a worker
// makes (its directories' nodes, the shared descriptors, the jobs of large
// directories it runs for others): the scan never hangs and never dies of
// it; it either reads on (the walk takes the worker's directory over) or
// reaches the program's out-of-memory stop.
#include "scan/scan_helpers.h"
#include "support/alloc_seam.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <new>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using WorkerMemoryTest = ReportTest;

constexpr int Completed = 0, Stopped = 7, Different = 8;

[[noreturn]] void StopLikeTheProgram() { ::_exit(Stopped); }

struct Mode {
    const char* Name;
    bool Memory;
    const char* ReadAhead;
    size_t EntriesPerRange;
};

// Runs one scan in a child with the n-th allocation off its main thread
// failing, its tree lines compared with `expected`; gives its exit code, or -signal, or -1000 when it had to be
// killed after `limit`.
int ScanFailingAt(const Mode& m, long n, const ReportLines& expected, std::chrono::seconds limit) {
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        if (m.ReadAhead) ::setenv("DORVA_READAHEAD", m.ReadAhead, 1);
        std::set_new_handler(StopLikeTheProgram);
        FailNthAllocationOffThisThread(n);
        ReportLines lines = ScanLinesOf(m.Memory, TreeWalkSettings{.EntriesPerRange = m.EntriesPerRange});
        StopFailingAllocations();
        std::string difference = CompareTreeLines(lines, expected);
        if (difference.empty()) ::_exit(Completed);
        if (::write(2, difference.data(), difference.size()) < 0) {
        }
        ::_exit(Different);
    }
    auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1000;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST_F(WorkerMemoryTest, AFailureAtEachAllocationOfAWorkerNeverHangsNorKills) {
    // Subdirectories to read ahead, and a large directory whose statx calls
    // are shared out as jobs (in ranges too, cut fine).
    for (int i = 0; i < 6; i++) Tree.File("sub " + std::to_string(i) + "/deeper/f", size_t(i));
    for (int i = 0; i < 400; i++) Tree.File("large/a file of some length " + std::to_string(i), 3);
    Tree.File("large/zz late/f", 1);
    const Mode modes[] = {
        {"memory", true, "2", 0},
        {"disk, in ranges", false, "2", 16},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.Name);
        ::setenv("DORVA_READAHEAD", m.ReadAhead, 1);
        FailNthAllocationOffThisThread(0);  // counts only
        ReportLines lines = ScanLinesOf(m.Memory, TreeWalkSettings{.EntriesPerRange = m.EntriesPerRange});
        long made = StopFailingAllocations();
        ::unsetenv("DORVA_READAHEAD");
        ReportLines expected = ReferenceTreeLines(Tree.Root());
        ASSERT_EQ(CompareTreeLines(lines, expected), "");
        // Workers share the work differently from run to run: a few more
        // than one run made, and never more than a bound.
        long last = std::min<long>(made + made / 4 + 8, 3000);
        int stops = 0;
        for (long n = 1; n <= last; n++) {
            int result = ScanFailingAt(m, n, expected, std::chrono::seconds(20));
            ASSERT_NE(result, -1000) << "hangs when allocation " << n << " fails";
            ASSERT_TRUE(result == Completed || result == Stopped)
                << "allocation " << n << " failing gives " << result << " (negative: the signal)";
            stops += result == Stopped;
        }
        RecordProperty(std::string(m.Name) + " allocations", std::to_string(made));
        RecordProperty(std::string(m.Name) + " stops", std::to_string(stops));
    }
}

}  // namespace
