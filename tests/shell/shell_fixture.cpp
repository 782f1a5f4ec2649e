/*
 * Gives each shell test a fresh T: drive, an empty heap and an initialised swap engine, and takes
 * them down again afterwards. The helpers fill the heap with a known pattern, copy it out for
 * comparison and look for files on the host side of the drive.
 */
#include "shell/shell_fixture.h"

#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dostypes.h"
#include "platform/process/heap.h"
#include "shell/swapengine.h"
#include "support/heap_image.h"
#include "support/heap_seam.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {
// Throwing leaves the failed allocation by unwinding, with 1 as the exit code.
[[noreturn]] void HeapRefused(size_t) { throw ProgramEnded{1}; }
}  // namespace

void ShellTest::SetUp() {
    ::setenv("COMSPEC", "/bin/sh", 1);
    UseDrives("T=" + Tree.Root());
    ASSERT_EQ(DosChangeDirectory("T:\\"), DosOk);
    ::unsetenv("DORVA_HEAP_LIMIT");
    SetHeapFailureHandler(HeapRefused);
    HeapResetForTest();
    CatchProgramEnd();
    InitSwapEngine();
}

void ShellTest::TearDown() {
    ReleaseSwapStore();
    FileHeld = false;
    HeapResetForTest();
    SetHeapFailureHandler(nullptr);
    LetProgramEnd();
    ::unsetenv("COMSPEC");
}

void ShellTest::FillImage(size_t bytes) {
    // Counts fills across tests and shifts the pattern by 7 each time: byte 0 is 7 in the first
    // fill and 14 in the second.
    static uint32_t run = 0;
    run++;
    // The heap must be empty here: 16384 asks for 16368 bytes, and the other 16 are the heap's
    // own.
    auto* block = static_cast<uint8_t*>(HeapAlloc(bytes - 16));
    for (size_t i = 0; i < bytes - 16; i++) block[i] = uint8_t((i * 31 + run * 7 + (i >> 11)) & 0xFF);
    ASSERT_EQ(HeapUsedBytes(), bytes);
}

std::vector<uint8_t> ShellTest::Image() const {
    return SaveHeapImage();
}

bool ShellTest::Exists(const std::string& rel) const {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing.
    return ::lstat(HostFile(rel).c_str(), &st) == 0;
}

std::vector<std::string> ShellTest::SwapFilesLeft() const {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(Tree.Root(), ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename() == "DORVA1.$$$") found.push_back(it->path().string());
    }
    return found;
}
