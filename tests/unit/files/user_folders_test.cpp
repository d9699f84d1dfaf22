// The XDG folder rule: one for configuration, cache, data and runtime folders.
#include "files/user_folders.h"

#include <gtest/gtest.h>

#include "support/scoped_variable.h"
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "playback/snapshot_writer.h"

namespace sorvel {
namespace {

using test::ScopedVariable;

TEST(UserFolders, EachKindFollowsTheSameRule) {
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  const std::string passwdHome = entry->pw_dir;
  struct Kind {
    UserFolder kind;
    const char* variable;
    const char* underHome;
  };
  const std::vector<Kind> kinds{{UserFolder::kConfig, "XDG_CONFIG_HOME", ".config"},
                                {UserFolder::kCache, "XDG_CACHE_HOME", ".cache"},
                                {UserFolder::kData, "XDG_DATA_HOME", ".local/share"},
                                {UserFolder::kRuntime, "XDG_RUNTIME_DIR", ".cache"}};
  struct Case {
    std::optional<std::string> variable;
    std::optional<std::string> home;
    std::string expectedBase;  // "VAR" for the variable's value, else the home folder
  };
  const std::vector<Case> cases{
      {"/x/folder", "/home/a", "VAR"},
      {std::nullopt, "/home/a", "/home/a"},
      {"", "/home/a", "/home/a"},
      {"relative/folder", "/home/a", "/home/a"},  // XDG wants absolute paths
      {std::nullopt, "relative-home", passwdHome},
      {std::nullopt, std::nullopt, passwdHome},
  };
  for (const Kind& k : kinds) {
    for (const Case& c : cases) {
      // The runtime folder falls back on the cache rule: keep the cache variable out of it.
      ScopedVariable cache("XDG_CACHE_HOME", k.kind == UserFolder::kCache ? c.variable : std::nullopt);
      ScopedVariable variable(k.variable, c.variable);
      ScopedVariable home("HOME", c.home);
      const auto got = UserFolderPath(k.kind);
      ASSERT_TRUE(got.has_value()) << k.variable;
      const std::filesystem::path expected = c.expectedBase == "VAR"
                                                 ? std::filesystem::path(*c.variable)
                                                 : std::filesystem::path(c.expectedBase) / k.underHome;
      EXPECT_EQ(*got, expected) << k.variable << "=" << c.variable.value_or("(unset)")
                                << " HOME=" << c.home.value_or("(unset)");
      EXPECT_TRUE(got->is_absolute());
    }
  }
}

TEST(UserFolders, TheProgramsFolderIsNamedSorvel) {
  ScopedVariable cache("XDG_CACHE_HOME", "/x/cache");
  EXPECT_EQ(SorvelFolderPath(UserFolder::kCache), std::filesystem::path("/x/cache/sorvel"));
}

// With HOME unset the save state for a plug-in core still goes below the user's home folder,
// never to a path relative to wherever the program was started.
TEST(UserFolders, TheTempSongIsAbsoluteWithoutHome) {
  ScopedVariable cache("XDG_CACHE_HOME", std::nullopt);
  ScopedVariable home("HOME", std::nullopt);
  const std::filesystem::path temp = TempSpcPath();
  EXPECT_TRUE(temp.is_absolute()) << temp;
  EXPECT_EQ(temp.filename(), "temp.spc");
}

}  // namespace
}  // namespace sorvel
