// Test folders: every test program that touches settings points HOME and the XDG folders at a
// fresh temporary folder before any test runs, so the real profile is never read or written,
// and checks at the end that the real profile is exactly as it was.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/scratch_folder.h"

namespace sorvel::test {

class ScratchHomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    realProfile_ = RealProfilePath();
    realProfileText_ = FileText(realProfile_);
    home_ = std::make_unique<ScratchFolder>();
    ASSERT_FALSE(home_->Path().empty()) << "could not make a temporary home folder";
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
      const std::filesystem::path folder = home_->Path() / name;
      std::filesystem::create_directories(folder);
      ::setenv(name, folder.c_str(), 1);
    }
  }
  void TearDown() override {
    EXPECT_EQ(FileText(realProfile_), realProfileText_) << "the real profile " << realProfile_ << " changed";
    home_.reset();
  }

 private:
  static std::filesystem::path RealProfilePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::filesystem::path config =
        (xdg && xdg[0] == '/') ? std::filesystem::path(xdg) : std::filesystem::path(home ? home : "/") / ".config";
    return config / "sorvel" / "sorvel.INI";
  }
  std::unique_ptr<ScratchFolder> home_;
  std::filesystem::path realProfile_;
  std::optional<std::string> realProfileText_;
};

// Include in one file of each test program.
#define SORVEL_USE_SCRATCH_HOME()                                                 \
  [[maybe_unused]] static ::testing::Environment* const kScratchHomeEnvironment = \
      ::testing::AddGlobalTestEnvironment(new ::sorvel::test::ScratchHomeEnvironment)

}  // namespace sorvel::test
