// A store whose watcher thread cannot start (no address space left for its stack) still reads and
// writes the profile, and says once that outside changes are not watched.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "settings/settings_store.h"
#include "support/scratch_folder.h"
#include "support/test_files.h"

namespace sorvel {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A constant instead of an #if around the test keeps the test body compiled in every build and
// lets it show up as skipped.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The first number in statm is the total program size in pages; 2000 pages of 4096 bytes give
// 8192000. Returns 0 when the file cannot be opened or parsed.
uint64_t AddressSpaceInUse() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  unsigned long long pages = 0;
  if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
  std::fclose(statm);
  return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

TEST(SettingsStoreLowMemory, AWatcherThatCannotStartLeavesAWorkingStore) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any limit leaves";
  test::ScratchFolder scratch;
  const std::filesystem::path profile = scratch / "sorvel.INI";
  const std::filesystem::path errors = scratch / "stderr";
  {
    SettingsStore warmUp(profile);  // the library's own first-use allocations happen out here
    ASSERT_TRUE(warmUp.WriteProfileString(kSettingsSection, "Before", "1"));
  }
  // The address space limit holds for a whole process, so it is set in a child. The child reports
  // through its exit code: 3 and 4 for failed preparation, 5 to 7 for a store that misbehaved.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(3);
    // Room for small allocations, none for a thread's stack (8 MiB by default).
    const rlim_t limit = AddressSpaceInUse() + (2u << 20);
    const struct rlimit space { limit, limit };
    if (::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(4);
    int status = 0;
    {
      // Two stores give the message two chances to appear, which the once-only check below needs.
      // Their block ends before _exit, which runs no destructors.
      SettingsStore first(profile);
      SettingsStore second(profile);
      if (first.GetProfileString(kSettingsSection, "Before") != "1") status = 5;
      if (!first.WriteProfileString(kSettingsSection, "After", "2")) status = 6;
      // Without a watcher nothing brings in the first store's write, so the second one asks for
      // it.
      second.ReloadIfChanged();
      if (second.GetProfileString(kSettingsSection, "After") != "2") status = 7;
    }
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the store aborted without its watcher";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  SettingsStore after(profile);
  EXPECT_EQ(after.GetProfileString(kSettingsSection, "After"), "2");
  const std::string said = test::FileText(errors).value_or("");
  EXPECT_NE(said.find("settings are not watched for outside changes"), std::string::npos) << said;
  // Searches again from just behind the first match; npos means there was no second one.
  EXPECT_EQ(said.find("not watched", said.find("not watched") + 1), std::string::npos) << "said more than once:\n"
                                                                                       << said;
}

}  // namespace
}  // namespace sorvel
