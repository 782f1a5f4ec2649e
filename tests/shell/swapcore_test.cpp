// The image's way out to each store and back: byte for byte, in the
// pieces each store takes, and the ends of the program when it cannot
// come back.
#include "shell/fake_memory_managers.h"
#include "shell/shell_fixture.h"

#include "platform/process/dosprocess.h"
#include "platform/process/heap.h"
#include "platform/process/memory.h"
#include "platform/process/vectors.h"
#include "shell/swapcore.h"
#include "shell/swapengine.h"
#include "shell/swapfile.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

enum class Store { File, Expanded, Extended };

std::string StoreName(Store s) { return s == Store::File ? "file" : s == Store::Expanded ? "expanded" : "extended"; }

std::vector<uint8_t> ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a shell command with the first `size` bytes of the extent as the
// image, through the store asked for.
int16_t RunWithImage(Store store, int64_t size, const std::string& command) {
    // Both switches are set on each call, so the choice of an earlier case does not carry over
    // into this one.
    SwapToEms = store == Store::Expanded;
    SwapToXms = store == Store::Extended;
    std::string swapFile = store == Store::File ? "DORVA1.$$$" : "";
    // The store is reserved up to an end address, the boundary plus the image size. If that fails,
    // nothing has run and there is nothing to release.
    if (!ReserveSwapStore(SwapBoundaryAddress() + uintptr_t(size), swapFile)) return SwapNoStore;
    int16_t result = SwapOutAndRun("/bin/sh", "/C " + command);
    // Not reached when the image cannot come back, since ProgramEnded then passes through here as
    // an exception.
    ReleaseSwapStore();
    return result;
}

class SwapCoreTest : public ShellTest {};

TEST_F(SwapCoreTest, TheImageComesBackWholeFromEveryStoreInItsPieces) {
    struct Case {
        Store Through;
        int64_t Size;
        int Pieces;  // expanded pages mapped each way, or extended move length
    };
    // Sizes sit on and just past the limits of a piece. Expanded memory goes by 16384-byte pages,
    // so 2 * 32768 + 1 = 65537 bytes need four full pages and a fifth for the last byte. Extended
    // moves must have an even length, so 16385 is moved as 16386.
    const Case cases[] = {
        {Store::File, 32768, 1},          {Store::File, 3 * 32768, 3},       {Store::File, 16385, 1},
        {Store::File, 32769, 2},          {Store::Expanded, 16384, 1},       {Store::Expanded, 3 * 16384, 3},
        {Store::Expanded, 16385, 2},      {Store::Expanded, 2 * 32768 + 1, 5}, {Store::Extended, 32768, 32768},
        {Store::Extended, 16385, 16386},  {Store::Extended, 5 * 16384, 5 * 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(StoreName(c.Through) + " " + std::to_string(c.Size));
        HeapResetForTest();
        // Rounds up to a multiple of 16 and adds 16 more, so the extent is larger than the image:
        // 16385 gives 16400 and then 16416.
        FillImage(size_t(c.Size + 15) / 16 * 16 + 16);
        std::vector<uint8_t> before = Image();
        // Both fakes are there in each case, so it is the switches that decide which store is
        // used.
        FakeExpandedManager ems;
        FakeExtendedDriver xms;
        // The command copies the swap file while it runs: the image is in it.
        ASSERT_EQ(RunWithImage(c.Through, c.Size, "cp 'DORVA1.$$$' copy.bin 2>/dev/null; echo ran > ran.txt"), 0);
        EXPECT_TRUE(Exists("ran.txt"));
        std::vector<uint8_t> after = Image();
        ASSERT_GE(after.size(), size_t(c.Size));
        // Only the first Size bytes were the image; the extent runs on a little past them.
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + c.Size, after.begin())) << "the image differs";
        switch (c.Through) {
            case Store::File: {
                // The header, then the image as it was.
                std::vector<uint8_t> stored = ReadHostFile(HostFile("copy.bin"));
                ASSERT_EQ(stored.size(), SwapHeaderBytes + size_t(c.Size));
                ASSERT_TRUE(IsSwapFileHeader(stored.data(), stored.size()));
                SwapFileHeader header;
                std::memcpy(&header, stored.data(), sizeof header);
                EXPECT_EQ(header.ImageBytes, uint64_t(c.Size));
                // Worked out in one go over the bytes from before the run, so the engine's sum
                // must not depend on how the image was cut into pieces.
                EXPECT_EQ(header.Checksum, SwapChecksum(SwapChecksumStart, before.data(), size_t(c.Size)));
                EXPECT_TRUE(std::equal(stored.begin() + long(SwapHeaderBytes), stored.end(), before.begin()));
                break;
            }
            case Store::Expanded:
                // Each page is mapped once on the way out and once on the way back, so five pages
                // make ten calls. Restoring the page map is counted apart.
                EXPECT_EQ(ems.MapCalls, 2 * c.Pieces);
                EXPECT_EQ(ems.SaveCalls, 2);
                EXPECT_EQ(ems.RestoreCalls, 2);
                break;
            case Store::Extended:
                // The whole image goes in one move each way, and both moves have the same rounded
                // length.
                EXPECT_EQ(xms.MoveLengths, (std::vector<uint32_t>{uint32_t(c.Pieces), uint32_t(c.Pieces)}));
                break;
        }
        EXPECT_TRUE(SwapFilesLeft().empty());
        // Removed so that the next case cannot pass on files left by this one.
        std::remove(HostFile("copy.bin").c_str());
        std::remove(HostFile("ran.txt").c_str());
    }
}

TEST_F(SwapCoreTest, AStoreThatFailsRunsNothingAndLeavesTheImage) {
    FillImage(4 * 16384);
    std::vector<uint8_t> before = Image();
    {
        FakeExpandedManager ems;
        // The image takes four pages, so the failure comes when two are already stored and the run
        // has to be called off halfway.
        ems.FailMapCall = 3;
        EXPECT_EQ(RunWithImage(Store::Expanded, 4 * 16384, "echo ran > ran.txt"), SwapNotRun);
        EXPECT_EQ(ems.RestoreCalls, 1) << "the page map is put back on the failing path too";
        EXPECT_TRUE(ems.Handles.empty()) << "the pages are released";
    }
    {
        FakeExtendedDriver xms;
        // The first move is the one out, so the command must not be started.
        xms.FailMoveCall = 1;
        EXPECT_EQ(RunWithImage(Store::Extended, 4 * 16384, "echo ran > ran.txt"), SwapNotRun);
        EXPECT_TRUE(xms.Blocks.empty());
    }
    EXPECT_FALSE(Exists("ran.txt"));
    // The whole extent is compared, as a failed way out must not have changed a byte of it.
    EXPECT_EQ(Image(), before);
    EXPECT_EQ(DosGetVector(VectorCtrlC), nullptr);
    EXPECT_EQ(HeapBlockEnd(), HeapLimit()) << "the block was never shrunk";
}

TEST_F(SwapCoreTest, AnImageThatCannotComeBackEndsTheProgramWithCodeOne) {
    struct Case {
        const char* What;
        Store Through;
        const char* Command;
    };
    // The image is two pieces of 32768 bytes. Cutting the file to 20000 leaves less than the first
    // piece. The random bytes cover offsets 12288 to 40960, and conv=notrunc keeps the file's
    // length, so there only the content can give the damage away.
    const Case cases[] = {
        {"swap file emptied by the command", Store::File, ": > 'DORVA1.$$$'"},
        {"swap file cut short by the command", Store::File, "truncate -s 20000 'DORVA1.$$$'"},
        {"swap file's image overwritten with other bytes", Store::File,
         "dd if=/dev/urandom of='DORVA1.$$$' bs=4096 seek=3 count=7 conv=notrunc 2>/dev/null"},
        {"swap file's image with one byte changed", Store::File,
         "printf 'ZQ' | dd of='DORVA1.$$$' bs=1 seek=40000 conv=notrunc 2>/dev/null"},
        {"swap file's header overwritten", Store::File,
         "dd if=/dev/zero of='DORVA1.$$$' bs=8 count=1 conv=notrunc 2>/dev/null"},
        {"expanded page that cannot be mapped back", Store::Expanded, "true"},
        {"extended move back that fails", Store::Extended, "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        HeapResetForTest();
        FillImage(2 * 32768);
        FakeExpandedManager ems;
        ems.FailMapCall = 5;  // four pages out, the first one back fails
        FakeExtendedDriver xms;
        // The first move takes the image out and the second, which fails, should bring it back.
        // The file cases use neither fake, so the armed failures do not touch them.
        xms.FailMoveCall = 2;
        // Stays -1 if the program does not end, which the check for 1 then reports.
        int code = -1;
        // Capturing starts before the run, because the message is written on the way to the end,
        // before the exception arrives here.
        testing::internal::CaptureStderr();
        try {
            RunWithImage(c.Through, 2 * 32768, c.Command);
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
        EXPECT_FALSE(EmsHeld || FileHeld || XmsHeld);
        EXPECT_TRUE(SwapFilesLeft().empty());
        EXPECT_TRUE(ems.Handles.empty());
    }
}

TEST_F(SwapCoreTest, VectorsAndTransferAddressAreThoseFromBeforeTheRun) {
    FillImage(1024);
    // Only the address counts: the checks below compare pointers with it.
    static const uint8_t ownBreak[1] = {0x90};
    char transfer[128];
    DosSetVector(VectorCtrlBreak, ownBreak);
    DosSetVector(VectorCtrlC, ownBreak);
    DosSetTransferAddress(transfer);
    EXPECT_EQ(RunSwapped("true", true, nullptr, "DORVA1.$$$"), 0);
    EXPECT_EQ(DosGetVector(VectorCtrlBreak), ownBreak);
    EXPECT_EQ(DosGetVector(VectorCtrlC), ownBreak);
    EXPECT_EQ(DosGetTransferAddress(), transfer);
    // The fixture's TearDown does not reset vectors, so they are cleared here for the tests that
    // follow.
    DosSetVector(VectorCtrlBreak, nullptr);
    DosSetVector(VectorCtrlC, nullptr);
}

TEST_F(SwapCoreTest, TheCommandTailIsCutTo126AndTheProgramPathTo63) {
    FillImage(1024);
    ASSERT_TRUE(ReserveSwapStore(HeapTopAddress(), "DORVA1.$$$"));
    // The start takes 8 characters, so after the cut to 126 there is room for 118 of the 200
    // letters and none for the redirection.
    std::string longTail = "/C echo " + std::string(200, 'y') + " > tail.txt";
    SwapOutAndRun("/bin/sh", longTail);
    ReleaseSwapStore();
    // The first byte is the length, the text fills bytes 1 to 126 and the carriage return comes
    // right after it at 127.
    EXPECT_EQ(Resident.Exec.CommandTail[0], 126);
    EXPECT_EQ(Resident.Exec.CommandTail[127], '\r');
    EXPECT_FALSE(Exists("tail.txt")) << "the redirection was cut off with the rest";

    ASSERT_TRUE(ReserveSwapStore(HeapTopAddress(), "DORVA1.$$$"));
    std::string longPath = "/" + std::string(70, 'p');
    // The path has 71 characters and loses 8. No such program exists, and the DOS code 2, file not
    // found, comes back as the result.
    EXPECT_EQ(SwapOutAndRun(longPath, ""), 2);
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
    // Filling wrote to the whole extent, so all its pages are present; without this the 0 seen
    // during the run would prove little.
    ASSERT_EQ(ResidentPages(HeapBase(), bytes), pages);
    // Looked at from another thread while the command runs: the command
    // says it runs and waits until it has been looked at.
    std::atomic<size_t> during{size_t(-1)};
    std::thread watcher([&] {
        // Waits 2000 times 10 ms, about 20 seconds at least, and then goes on in any case, so that
        // the file below is still written and the command's loop can end.
        for (int i = 0; i < 2000 && !Exists("running"); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        during = ResidentPages(HeapBase(), bytes);
        std::ofstream(HostFile("seen")) << "seen";
    });
    int16_t result = RunSwapped("touch running; while [ ! -e seen ]; do sleep 0.01; done", true, nullptr, "DORVA1.$$$");
    // Joined before during is read, and before the locals the thread refers to go away.
    watcher.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(during.load(), 0u) << "of " << pages << " pages";
    EXPECT_EQ(Image(), before);
    // Reading the image for the comparison above touches the pages as well, so the count follows
    // the whole return trip.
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

TEST_F(SwapCoreTest, ProgressTextsShowOnlyWhenSwitchedOnAndLeaveTheCursorWhereItWas) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "texts on" : "texts off");
        HeapResetForTest();
        FillImage(1024);
        SetSwapMessages(on);
        Shown shown;
        Screen.OnPresent = Watch;
        Screen.PresentContext = &shown;
        ConWindow(1, 1, 80, 25);
        ConClearWindow();
        // Row 10 leaves room below for the line feed of the in text, so the screen does not scroll
        // and the row checks stay simple.
        ConGotoXY(1, 10);
        EXPECT_EQ(RunSwapped("printf 'out'", true, nullptr, "DORVA1.$$$"), 0);
        // Unhooked here because shown belongs to this round of the loop and is gone in the next.
        Screen.OnPresent = nullptr;
        EXPECT_EQ(shown.Out, on);
        EXPECT_EQ(shown.In, on);
        // The in text's line feed is undone: the cursor is where the command left it.
        EXPECT_EQ(ConWhereY(), 10);
        // The command printed three characters from column 1, so the cursor stands at column 4.
        EXPECT_EQ(ConWhereX(), 4);
        // Sixteen columns are wider than either progress text, so a remainder of one behind the
        // output would be seen.
        EXPECT_EQ(Screen.RowUtf8(10).substr(0, 16), "out             ");
        EXPECT_EQ(Screen.RowUtf8(11).substr(0, 16), "                ") << "the in text is erased";
    }
}

}  // namespace
