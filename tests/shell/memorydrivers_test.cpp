// Finding and using expanded and extended memory: none on the host, and
// every answer of the two services through the in-process fakes.
#include "shell/fake_memory_managers.h"
#include "shell/shell_fixture.h"

#include "platform/process/dosprocess.h"
#include "platform/process/filehandles.h"
#include "platform/process/memdrivers.h"
#include "platform/process/vectors.h"
#include "shell/expandedmemory.h"
#include "shell/extendedmemory.h"

#include <fstream>

namespace {

// Adds nothing to ShellTest; it only gives these tests their own suite name.
class MemoryDriversTest : public ShellTest {};

TEST_F(MemoryDriversTest, TheHostHasNeitherService) {
    EXPECT_EQ(DosGetVector(VectorExpandedMemory), nullptr);
    EXPECT_FALSE(HasExpandedMemory());
    DetectExtendedDriver();
    EXPECT_FALSE(HasExtendedDriver());
    EXPECT_EQ(ExtendedEntry, nullptr);
}

TEST_F(MemoryDriversTest, ExpandedMemoryIsThereOnlyBehindAReadyLocalDevice) {
    static const uint8_t iret[1] = {IretInstruction};
    struct Case {
        const char* What;
        bool Ready, Remote;
        bool IretVector;
        bool Expected;
    };
    // Each refused case differs from the first in a single setting, so a wrong answer points at
    // one condition.
    const Case cases[] = {
        {"a ready local manager", true, false, false, true},
        {"a manager not ready", false, false, false, false},
        {"a remote manager", true, true, false, false},
        {"a vector at an IRET", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        FakeExpandedManager ems(256, c.Ready, c.Remote);
        // The device stays ready and local here, so only the vector's target can turn the answer
        // to false.
        if (c.IretVector) DosSetVector(VectorExpandedMemory, iret);
        EXPECT_EQ(HasExpandedMemory(), c.Expected);
    }
}

TEST_F(MemoryDriversTest, AFileNamedLikeTheManagerIsNoManager) {
    std::ofstream(HostFile("EMMXXXX0")) << "not a device";
    FakeExpandedManager ems;
    // The manager itself stays installed; with its device gone, the name can only lead to the
    // ordinary file made above.
    DosRemoveCharacterDevice("EMMXXXX0");
    EXPECT_FALSE(HasExpandedMemory());
    // It was opened and closed again: it can be removed at once.
    EXPECT_EQ(std::remove(HostFile("EMMXXXX0").c_str()), 0);
}

TEST_F(MemoryDriversTest, ExpandedCallsGiveTheirValuesOrTheirFailureMarks) {
    // Of 4 pages, reserving 3 leaves 1, so a request for 2 is refused; after the release all 4 can
    // be had at once.
    FakeExpandedManager ems(4);
    EXPECT_NE(ExpandedFrameSegment(), 0);
    uint16_t handle = ReserveExpandedPages(3);
    ASSERT_NE(handle, NoExpandedHandle);
    EXPECT_EQ(ReserveExpandedPages(2), NoExpandedHandle) << "more pages than are free";
    ReleaseExpandedHandle(handle);
    EXPECT_NE(ReserveExpandedPages(4), NoExpandedHandle);
    ems.FailFrame = true;
    EXPECT_EQ(ExpandedFrameSegment(), 0);
}

TEST_F(MemoryDriversTest, ExtendedCallsGiveTheDriversStatusUnchanged) {
    FakeExtendedDriver xms(100);
    ASSERT_TRUE(HasExtendedDriver());
    // The 7s are marks: a value still 7 afterwards was not written.
    uint16_t total = 7, largest = 7;
    EXPECT_EQ(QueryExtendedFree(total, largest), 0);
    EXPECT_EQ(total, 100);
    EXPECT_EQ(largest, 100);
    xms.QueryError = 0x80;
    total = largest = 7;
    EXPECT_EQ(QueryExtendedFree(total, largest), 0x80);
    EXPECT_EQ(total, 7) << "a failed query writes nothing";
    EXPECT_EQ(largest, 7);

    uint16_t handle = 0, other = 0x1234;
    EXPECT_EQ(ReserveExtendedBlock(60, handle), 0);
    // The first block leaves 40 of the 100 KB, too little for another 60.
    EXPECT_EQ(ReserveExtendedBlock(60, other), 0xA0);
    EXPECT_EQ(other, 0x1234) << "a failed reservation writes no handle";
    EXPECT_EQ(ReleaseExtendedBlock(handle), 0);
    EXPECT_EQ(ReleaseExtendedBlock(handle), 0xA2) << "no such handle any more";

    // The fake refuses an odd length before it looks at handles or offsets, so the other fields
    // need no values. The 0 expected here is the AX of a failed move; success would give 1.
    ExtendedMoveRecord odd;
    odd.Length = 3;
    EXPECT_EQ(MoveExtendedBlock(ExtendedEntry, odd), 0) << "an odd length is refused";
}

}  // namespace
