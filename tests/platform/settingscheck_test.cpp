// Numeric settings that cannot be used are named, not silently replaced.
#include "platform/process/settingscheck.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Checks the messages about the heap limit and read-ahead settings that cannot be used as written.
// Each row puts both variables into the environment, or removes them, and compares the full list
// of messages, so an extra, missing or reordered one fails.
TEST(SettingsCheckTest, EachUnusableValueIsNamedAndUsableOnesAreNot) {
    const struct {
        const char* Heap;       // null: unset
        const char* ReadAhead;  // null: unset
        std::vector<std::string> Said;
    } cases[] = {
        {nullptr, nullptr, {}},
        {"20000", "0", {}},
        {"", "", {}},  // empty counts as unset
        {"64", "64", {}},
        {"1", "+3", {}},  // the read-ahead takes a sign
        {"20k", nullptr, {"DORVA_HEAP_LIMIT=\"20k\" is not a positive number of bytes: the default is used"}},
        {"0", nullptr, {"DORVA_HEAP_LIMIT=\"0\" is not a positive number of bytes: the default is used"}},
        {nullptr, "-1", {"DORVA_READAHEAD=\"-1\" is not a number of threads (0 to 64): one per processor is used"}},
        {nullptr, "four\033", {"DORVA_READAHEAD=\"four\\033\" is not a number of threads (0 to 64): one per processor is used"}},
        {nullptr, "65", {"DORVA_READAHEAD=65 is more than 64 threads: 64 are used"}},
        {"-5", "x", {"DORVA_HEAP_LIMIT=\"-5\" is not a positive number of bytes: the default is used",
                     "DORVA_READAHEAD=\"x\" is not a number of threads (0 to 64): one per processor is used"}},
    };
    for (const auto& c : cases) {
        // A null must remove the variable, not just skip it: the "0" of one row would otherwise
        // still be set in the next and add a heap message to the one about "-1".
        if (c.Heap) ::setenv("DORVA_HEAP_LIMIT", c.Heap, 1); else ::unsetenv("DORVA_HEAP_LIMIT");
        if (c.ReadAhead) ::setenv("DORVA_READAHEAD", c.ReadAhead, 1); else ::unsetenv("DORVA_READAHEAD");
        // When both are unusable, the heap limit's message comes first.
        EXPECT_EQ(UnusableSettings(), c.Said) << (c.Heap ? c.Heap : "-") << " " << (c.ReadAhead ? c.ReadAhead : "-");
    }
    ::unsetenv("DORVA_HEAP_LIMIT");
    ::unsetenv("DORVA_READAHEAD");
}

}  // namespace
