// What the shell tests share: a drive T: on a fresh host tree made
// current, the report heap holding a known image, a headless screen, the
// swap engine as start-up leaves it and a POSIX shell as COMSPEC.
#pragma once

#include "support/headless_console.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Fills the heap so that its used extent is exactly `bytes` (a multiple
    // of 16, at least 32) of a pattern no two runs share.
    void FillImage(size_t bytes);
    // The used extent as it is now.
    std::vector<uint8_t> Image() const;
    // The host path of a file in the tree, and whether it exists.
    std::string HostFile(const std::string& rel) const { return Tree.Root() + "/" + rel; }
    bool Exists(const std::string& rel) const;
    // Every swap file left anywhere in the tree.
    std::vector<std::string> SwapFilesLeft() const;

    TempTree Tree;
    HeadlessConsole Screen;
};
