// The image's way out to the swap file and back: byte for byte, in the
// pieces the file takes, and the ends of the program when it cannot come
// back.
#include "shell/shell_fixture.h"

#include "platform/process/dosprocess.h"
#include "platform/process/heap.h"
#include "platform/process/memory.h"
#include "platform/process/vectors.h"
#include "shell/swapcore.h"
#include "shell/swapengine.h"
#include "shell/swapfile.h"
#include "support/heap_seam.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

std::vector<uint8_t> ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a shell command with the first `size` bytes of the extent as the
// image, through the swap file.
int16_t RunWithImage(int64_t size, const std::string& command) {
    if (!ReserveSwapStore(SwapBoundaryAddress() + uintptr_t(size), "DORVA1.$$$")) return SwapNoStore;
    int16_t result = SwapOutAndRun(SwapImageSize, SwapFileHandle, "/bin/sh", "/C " + command);
    ReleaseSwapStore();
    return result;
}

class SwapCoreTest : public ShellTest {};

TEST_F(SwapCoreTest, TheImageComesBackWholeFromTheSwapFileInItsPieces) {
    // Whole pieces of 32 KB, several, and a last piece cut short.
    for (int64_t size : {int64_t(32768), int64_t(3 * 32768), int64_t(16385), int64_t(32769)}) {
        SCOPED_TRACE(size);
        HeapResetForTest();
        FillImage(size_t(size + 15) / 16 * 16 + 16);
        std::vector<uint8_t> before = Image();
        // The command copies the swap file while it runs: the image is in it.
        ASSERT_EQ(RunWithImage(size, "cp 'DORVA1.$$$' copy.bin; echo ran > ran.txt"), 0);
        EXPECT_TRUE(Exists("ran.txt"));
        std::vector<uint8_t> after = Image();
        ASSERT_GE(after.size(), size_t(size));
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + size, after.begin())) << "the image differs";
        // The header, then the image as it was.
        std::vector<uint8_t> stored = ReadHostFile(HostFile("copy.bin"));
        ASSERT_EQ(stored.size(), SwapHeaderBytes + size_t(size));
        ASSERT_TRUE(IsSwapFileHeader(stored.data(), stored.size()));
        SwapFileHeader header;
        std::memcpy(&header, stored.data(), sizeof header);
        EXPECT_EQ(header.ImageBytes, uint64_t(size));
        EXPECT_EQ(header.Checksum, SwapChecksum(SwapChecksumStart, before.data(), size_t(size)));
        EXPECT_TRUE(std::equal(stored.begin() + long(SwapHeaderBytes), stored.end(), before.begin()));
        EXPECT_TRUE(SwapFilesLeft().empty());
        std::remove(HostFile("copy.bin").c_str());
        std::remove(HostFile("ran.txt").c_str());
    }
}

TEST_F(SwapCoreTest, AnImageThatCannotComeBackEndsTheProgramWithCodeOne) {
    struct Case {
        const char* What;
        const char* Command;
    };
    const Case cases[] = {
        {"swap file emptied by the command", ": > 'DORVA1.$$$'"},
        {"swap file cut short by the command", "truncate -s 20000 'DORVA1.$$$'"},
        {"swap file's image overwritten with other bytes",
         "dd if=/dev/urandom of='DORVA1.$$$' bs=4096 seek=3 count=7 conv=notrunc 2>/dev/null"},
        {"swap file's image with one byte changed",
         "printf 'ZQ' | dd of='DORVA1.$$$' bs=1 seek=40000 conv=notrunc 2>/dev/null"},
        {"swap file's header overwritten", "dd if=/dev/zero of='DORVA1.$$$' bs=8 count=1 conv=notrunc 2>/dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        HeapResetForTest();
        FillImage(2 * 32768);
        int code = -1;
        testing::internal::CaptureStderr();
        try {
            RunWithImage(2 * 32768, c.Command);
        } catch (const ProgramEnded& e) {
            code = e.Code;
        }
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 1);
        EXPECT_EQ(said, "DORVA: the swapped memory could not be restored; the program ends.\n");
        // Ctrl-C is the program's own again before it ends, and the exit
        // chain, run before the line is written, took the store away.
        EXPECT_EQ(DosGetVector(VectorCtrlC), nullptr);
        InitSwapEngine();
        EXPECT_FALSE(FileHeld);
        EXPECT_TRUE(SwapFilesLeft().empty());
    }
}

TEST_F(SwapCoreTest, VectorsAndTransferAddressAreThoseFromBeforeTheRun) {
    FillImage(1024);
    static const uint8_t ownBreak[1] = {0x90};
    char transfer[128];
    DosSetVector(VectorCtrlBreak, ownBreak);
    DosSetVector(VectorCtrlC, ownBreak);
    DosSetTransferAddress(transfer);
    EXPECT_EQ(RunSwapped("true", "DORVA1.$$$"), 0);
    EXPECT_EQ(DosGetVector(VectorCtrlBreak), ownBreak);
    EXPECT_EQ(DosGetVector(VectorCtrlC), ownBreak);
    EXPECT_EQ(DosGetTransferAddress(), transfer);
    DosSetVector(VectorCtrlBreak, nullptr);
    DosSetVector(VectorCtrlC, nullptr);
}

TEST_F(SwapCoreTest, TheCommandTailIsCutTo126AndTheProgramPathTo63) {
    FillImage(1024);
    ASSERT_TRUE(ReserveSwapStore(HeapTopAddress(), "DORVA1.$$$"));
    std::string longTail = "/C echo " + std::string(200, 'y') + " > tail.txt";
    SwapOutAndRun(SwapImageSize, SwapFileHandle, "/bin/sh", longTail);
    ReleaseSwapStore();
    EXPECT_EQ(Resident.Exec.CommandTail[0], 126);
    EXPECT_EQ(Resident.Exec.CommandTail[127], '\r');
    EXPECT_FALSE(Exists("tail.txt")) << "the redirection was cut off with the rest";

    ASSERT_TRUE(ReserveSwapStore(HeapTopAddress(), "DORVA1.$$$"));
    std::string longPath = "/" + std::string(70, 'p');
    EXPECT_EQ(SwapOutAndRun(SwapImageSize, SwapFileHandle, longPath, ""), 2);
    ReleaseSwapStore();
    EXPECT_EQ(Resident.Exec.ProgramPath.size(), 63u);
}

// Pages of [from, from + bytes) the host holds in memory now.
size_t ResidentPages(const uint8_t* from, size_t bytes) {
    size_t page = size_t(::sysconf(_SC_PAGESIZE));
    // One byte for each page, with a part page at the end counted as a whole one.
    std::vector<unsigned char> in((bytes + page - 1) / page);
    // mincore wants a start on a page boundary and fails otherwise. The value returned then is
    // neither 0 nor a real page count, so both kinds of check below would fail.
    if (::mincore(const_cast<uint8_t*>(from), bytes, in.data()) != 0) return size_t(-1);
    size_t n = 0;
    // Only the lowest bit says whether the page is in memory.
    for (unsigned char b : in) n += b & 1;
    return n;
}

TEST_F(SwapCoreTest, TheImagesPagesAreGivenBackToTheHostWhileTheCommandRuns) {
    const size_t bytes = size_t(4) << 20;
    const size_t pages = bytes / size_t(::sysconf(_SC_PAGESIZE));
    FillImage(bytes);
    std::vector<uint8_t> before = Image();
    ASSERT_EQ(ResidentPages(HeapBase(), bytes), pages);
    // Looked at from another thread while the command runs: the command
    // says it runs and waits until it has been looked at.
    std::atomic<size_t> during{size_t(-1)};
    std::thread watcher([&] {
        for (int i = 0; i < 2000 && !Exists("running"); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        during = ResidentPages(HeapBase(), bytes);
        std::ofstream(HostFile("seen")) << "seen";
    });
    int16_t result = RunSwapped("touch running; while [ ! -e seen ]; do sleep 0.01; done", "DORVA1.$$$");
    watcher.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(during.load(), 0u) << "of " << pages << " pages";
    EXPECT_EQ(Image(), before);
    EXPECT_EQ(ResidentPages(HeapBase(), bytes), pages) << "taken again when the image came back";
}

// What the screen showed at each moment it was presented.
struct Shown {
    bool Out = false, In = false;
};

void Watch(const uint8_t* cells, void* context) {
    auto* shown = static_cast<Shown*>(context);
    std::string screen;
    // Steps by two to take the characters and skip the attributes. Rows are joined without a
    // break, which is enough to find a text lying within one row.
    for (int i = 0; i < 4000; i += 2) screen.push_back(char(cells[i]));
    if (screen.find("Swapping out...") != std::string::npos) shown->Out = true;
    if (screen.find("Swapping in...") != std::string::npos) shown->In = true;
}

TEST_F(SwapCoreTest, ProgressTextsShowAndLeaveTheCursorWhereItWas) {
    FillImage(1024);
    Shown shown;
    Screen.OnPresent = Watch;
    Screen.PresentContext = &shown;
    ConWindow(1, 1, 80, 25);
    ConClearWindow();
    ConGotoXY(1, 10);
    EXPECT_EQ(RunSwapped("printf 'out'", "DORVA1.$$$"), 0);
    Screen.OnPresent = nullptr;
    EXPECT_TRUE(shown.Out);
    EXPECT_TRUE(shown.In);
    // The in text's line feed is undone: the cursor is where the command left it.
    EXPECT_EQ(ConWhereY(), 10);
    EXPECT_EQ(ConWhereX(), 4);
    EXPECT_EQ(Screen.RowUtf8(10).substr(0, 16), "out             ");
    EXPECT_EQ(Screen.RowUtf8(11).substr(0, 16), "                ") << "the in text is erased";
}

}  // namespace
