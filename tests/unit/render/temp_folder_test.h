// A fresh folder per test, removed afterwards, for the files the render tests write.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/scratch_folder.h"

namespace sorvel {

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<test::ScratchFolder>();
    ASSERT_FALSE(scratch_->Path().empty()) << "could not make a temporary folder";
    folder_ = scratch_->Path();
  }
  void TearDown() override { scratch_.reset(); }

  std::unique_ptr<test::ScratchFolder> scratch_;
  std::filesystem::path folder_;
};

}  // namespace sorvel
