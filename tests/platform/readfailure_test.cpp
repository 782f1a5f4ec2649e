// What row 26 and the title say of a directory not read whole: the two
// kinds, each with the host's cause in lower case after a colon.
#include "platform/host/readfailure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(ReadFailureText, SaysWhichKindAndTheCause) {
    const struct {
        int Error;
        bool InPart;
        const char* Text;
    } cases[] = {
        {EACCES, false, "cannot be read: permission denied"},
        {EIO, true, "read only in part: input/output error"},
        {EIO, false, "cannot be read: input/output error"},
        {ENOENT, false, "cannot be read: no such file or directory"},
        {EUCLEAN, true, "read only in part: structure needs cleaning"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadFailureText(c.Error, c.InPart), c.Text) << c.Error;
}

}  // namespace
