// A GoogleTest fixture with a fresh scratch folder per test (folder_), removed with everything in
// it after the test. Derive from it, or use it as it is.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/scratch_folder.h"

namespace sorvel::test {

class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<ScratchFolder>();
    folder_ = scratch_->Path();
    ASSERT_FALSE(folder_.empty()) << "could not make a temporary folder";
  }
  void TearDown() override { scratch_.reset(); }

  std::unique_ptr<ScratchFolder> scratch_;
  std::filesystem::path folder_;
};

}  // namespace sorvel::test
