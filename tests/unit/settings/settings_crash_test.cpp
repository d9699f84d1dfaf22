// A process that dies in the middle of a profile rewrite leaves the old profile or the new one,
// never a truncated or mixed file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "settings/settings_store.h"
#include "support/scratch_home.h"

namespace sorvel {
namespace {

using test::FileText;
using test::ScratchFolder;

constexpr char kS[] = "Settings";

// Runs `body` in a child process and waits for it; returns the child's wait status.
template <typename Body>
int RunInChild(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(SettingsStoreCrash, DyingBetweenTheNewFileAndTheRenameKeepsTheOldProfile) {
  ScratchFolder folder;
  const auto profile = folder / "sorvel.INI";
  {
    SettingsStore store(profile);
    ASSERT_TRUE(store.WriteProfileString(kS, "Label", "/music/old.spc"));
  }
  const std::optional<std::string> before = FileText(profile);

  const int status = RunInChild([&] {
    SettingsStore store(profile);
    store.SetRewriteHookForTesting([](const std::filesystem::path&) -> bool { ::_exit(3); });
    store.WriteProfileString(kS, "Label", "/music/new.spc");
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "the child did not reach the rename";

  EXPECT_EQ(FileText(profile), before);
  SettingsStore reread(profile);
  EXPECT_EQ(reread.GetProfileString(kS, "Label"), "/music/old.spc");
  // The abandoned temporary file does not stop the next write.
  EXPECT_TRUE(reread.WriteProfileString(kS, "Label", "/music/next.spc"));
  EXPECT_EQ(SettingsStore(profile).GetProfileString(kS, "Label"), "/music/next.spc");
}

TEST(SettingsStoreCrash, KillingAWriterAtAnyMomentLeavesAWholeProfile) {
  ScratchFolder folder;
  const auto profile = folder / "sorvel.INI";
  // Two profiles large enough that writing one takes several system calls' worth of time.
  const std::string textA(200000, 'a');
  const std::string textB(150000, 'b');
  const std::string fileA = "[Settings]\nLabel=" + textA + "\n";
  const std::string fileB = "[Settings]\nLabel=" + textB + "\n";
  {
    SettingsStore store(profile);
    ASSERT_TRUE(store.WriteProfileString(kS, "Label", textA));
  }
  for (int round = 0; round < 20; ++round) {
    const pid_t child = ::fork();
    if (child == 0) {
      SettingsStore store(profile);
      for (int i = 0;; ++i) store.WriteProfileString(kS, "Label", (i % 2) ? textA : textB);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + 1500 * round));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::optional<std::string> now = FileText(profile);
    ASSERT_TRUE(now.has_value());
    ASSERT_TRUE(*now == fileA || *now == fileB) << "round " << round << ": a profile of " << now->size() << " bytes";
  }
}

}  // namespace
}  // namespace sorvel
