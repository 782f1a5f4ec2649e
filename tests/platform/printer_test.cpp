// Printers that do not take what is written: the program is told, and
// is never left waiting on them.
#include "platform/console/terminal_signals.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/dosdevices.h"
#include "platform/host/printerport.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class PrinterTest : public ::testing::Test {
protected:
    TempTree Tree;
    void SetUp() override { PrinterTimeoutMs = 300; }
    void TearDown() override {
        PrinterTimeoutMs = 20000;
        ::unsetenv("DORVA_LPT1");
        ::unsetenv("DORVA_LPT2");
    }
};

TEST_F(PrinterTest, NamesOfThePrinterDevices) {
    struct Case {
        const char* Name;
        int Port;
    } cases[] = {
        {"LPT1", 1},      {"lpt2", 2},         {"LPT1:", 1},        {"PRN", 1},   {"C:\\SUB\\LPT2.TXT", 2},
        {"prn.rpt", 1},   {"LPT3", 0},         {"C:\\DORVA.RPT", 0}, {"LPT", 0},  {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PrinterPort(c.Name), c.Port) << c.Name;
}

TEST_F(PrinterTest, ACommandThatStopsReadingIsNotReady) {
    ::setenv("DORVA_LPT1", "|sleep 5", 1);
    PrinterStream p;
    ASSERT_EQ(OpenPrinter(1, p), DosOk);
    // More than a pipe holds: the write waits for the command, then gives up.
    std::string block(1 << 20, 'x');
    EXPECT_EQ(WritePrinter(p, block.data(), block.size()), DosNotReady);
    // The command still runs: it is left to finish, not waited for.
    EXPECT_EQ(ClosePrinter(p), DosNotReady);
    // A printer opened after it works as ever.
    ::setenv("DORVA_LPT1", "|cat > /dev/null", 1);
    ASSERT_EQ(OpenPrinter(1, p), DosOk);
    EXPECT_EQ(WritePrinter(p, block.data(), block.size()), DosOk);
    EXPECT_EQ(ClosePrinter(p), DosOk);
}

TEST_F(PrinterTest, DeviceFilesThatFail) {
    // A FIFO that nobody reads cannot be opened; waiting for a reader would hang.
    std::string fifo = Tree.Root() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::setenv("DORVA_LPT2", fifo.c_str(), 1);
    PrinterStream p;
    EXPECT_EQ(OpenPrinter(2, p), DosNotReady);
    // A full device fails each write.
    ::setenv("DORVA_LPT2", "/dev/full", 1);
    ASSERT_EQ(OpenPrinter(2, p), DosOk);
    EXPECT_EQ(WritePrinter(p, "x\r\n", 3), DosWriteFault);
    EXPECT_EQ(WritePrinter(p, "x\r\n", 3), DosWriteFault);
    EXPECT_EQ(ClosePrinter(p), DosOk);
    // A file in a directory that does not exist is not there to open.
    ::setenv("DORVA_LPT2", (Tree.Root() + "/nodir/lp").c_str(), 1);
    EXPECT_EQ(OpenPrinter(2, p), DosNotReady);
}

// An ending signal that comes while a printer takes nothing ends the
// program then, not when the printer's time is up.
TEST_F(PrinterTest, AnEndingSignalEndsAWaitOnAPrinterAtOnce) {
    EXPECT_EXIT(
        {
            PrinterTimeoutMs = 60000;
            CatchTerminalSignals();
            int fds[2];
            if (::pipe2(fds, O_NONBLOCK) != 0) _exit(3);
            std::vector<char> more(1 << 20, 'x');  // past what the pipe holds: nobody reads it
            ::alarm(1);
            WriteAll(fds[1], more.data(), more.size());
            _exit(0);
        },
        testing::KilledBySignal(SIGALRM), "");
}

}  // namespace
