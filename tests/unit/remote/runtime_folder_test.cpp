// The folder of the service socket and the single-instance lock: made private,
// and refused when it is not ours alone.
#include "playback/runtime_folder.h"

#include <gtest/gtest.h>

#include "support/scoped_variable.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/scratch_folder.h"

namespace sorvel::test {
namespace {

namespace fs = std::filesystem;

// lstat looks at the entry itself, so a link would show its own mode and not its target's. The
// mask 07777 drops the file type, and a path that cannot be read gives 0, which matches none of
// the modes expected here.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(RuntimeFolder, IsMadePrivateInTheRuntimeFolder) {
  ScratchFolder runtime;
  ScopedVariable xdg("XDG_RUNTIME_DIR", runtime.Path().string());
  const mode_t oldMask = ::umask(0);  // a careless umask must not widen the folder
  std::string error;
  const std::string folder = RuntimeFolder(&error);
  ::umask(oldMask);
  // The umask belongs to the whole process and ASSERT_EQ leaves the test on failure, so the old
  // mask has to be back before this check.
  ASSERT_EQ(folder, (runtime / "sorvel").string()) << error;
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(RuntimeFolder(), folder) << "an existing private folder is used again";
}

TEST(RuntimeFolder, WithoutARuntimeFolderUsesOneNamedForTheUserInTheTemporaryFolder) {
  ScratchFolder temp;
  ScopedVariable tmpdir("TMPDIR", temp.Path().string());
  const fs::path expected = temp / ("sorvel-" + std::to_string(::geteuid()));
  // Unset, empty and relative values must all lead to the same fallback. The folder made in the
  // first round stays, so the next two rounds also use an existing one.
  for (const std::optional<std::string>& xdg :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("relative/run")}) {
    ScopedVariable runtime("XDG_RUNTIME_DIR", xdg);
    std::string error;
    EXPECT_EQ(RuntimeFolder(&error), expected.string())
        << "XDG_RUNTIME_DIR=" << xdg.value_or("<unset>") << ": " << error;
    EXPECT_EQ(ModeOf(expected), 0700u);
  }
}

TEST(RuntimeFolder, AFolderOthersCanEnterOrALinkIsRefused) {
  ScratchFolder temp;
  ScopedVariable tmpdir("TMPDIR", temp.Path().string());
  ScopedVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
  const fs::path folder = temp / ("sorvel-" + std::to_string(::geteuid()));

  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // mkdir's mode is narrowed by the umask but chmod's is not, so this gives exactly 0755 whatever
  // mask the tests run under.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  std::string error;
  EXPECT_EQ(RuntimeFolder(&error), "");
  EXPECT_NE(error.find(folder.string()), std::string::npos) << error;
  EXPECT_NE(error.find("0700"), std::string::npos) << error;
  EXPECT_EQ(ModeOf(folder), 0755u) << "a refused folder is left as it was";

  // The name must be free before the link can take it. The link's target is made 0700 by this same
  // user, which leaves the link itself as the ground for refusal.
  fs::remove(folder);
  ASSERT_EQ(::mkdir((temp / "elsewhere").c_str(), 0700), 0);
  fs::create_directory_symlink(temp / "elsewhere", folder);
  error.clear();
  EXPECT_EQ(RuntimeFolder(&error), "") << "a link planted in a shared folder is not followed";
  EXPECT_NE(error.find("link"), std::string::npos) << error;

  fs::remove(folder);
  ASSERT_TRUE(WriteText(folder, "not a folder"));
  EXPECT_EQ(RuntimeFolder(&error), "");
}

TEST(RuntimeFolder, AFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  ScratchFolder temp;
  ScopedVariable tmpdir("TMPDIR", temp.Path().string());
  ScopedVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
  const fs::path folder = temp / ("sorvel-" + std::to_string(::geteuid()));
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // Only the owner changes; the mode was asked for as 0700, so the refusal has to come from the
  // owner check.
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  std::string error;
  EXPECT_EQ(RuntimeFolder(&error), "");
  EXPECT_NE(error.find("another user"), std::string::npos) << error;
}

}  // namespace
}  // namespace sorvel::test
