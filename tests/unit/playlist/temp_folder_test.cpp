/*
 * Covers where extracted archive songs are put and how that folder is thrown away. The location is
 * the ArchiveDirectory setting if present, otherwise a folder below the XDG cache, and a folder
 * picked by the user gets a fixed sub-folder name appended. DeleteTemp takes its target from the
 * same setting and returns the result of the move with the text to show, which the tests check for
 * a folder that is moved, one that is absent and one that cannot be moved.
 */
#include "playlist/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/scratch_folder.h"

namespace sorvel::playlist {
namespace {

using test::ScratchFolder;
using test::WriteText;

TEST(TempFolderTest, DefaultsFollowTheXdgFolders) {
  // The store starts without the key, so the first check sees the default and the later one the
  // override.
  SettingsStore settings;
  const std::filesystem::path cache = std::getenv("XDG_CACHE_HOME");
  EXPECT_EQ(ArchiveDirectory(settings), cache / "sorvel" / "RAR contents");
  settings.WriteProfileString(kSettingsSection, "ArchiveDirectory", "/somewhere/else");
  EXPECT_EQ(ArchiveDirectory(settings), "/somewhere/else");
  EXPECT_EQ(HomeFolder(), std::getenv("HOME"));
}

TEST(TempFolderTest, ChosenFolderGetsTheArchiveSubFolder) {
  EXPECT_EQ(ArchiveDirectoryForChosenFolder("/music"), "/music/RAR contents");
  // The separator is added without looking for one already there, so the root yields two slashes.
  EXPECT_EQ(ArchiveDirectoryForChosenFolder("/"), "//RAR contents");
}

TEST(TempFolderTest, DeleteTempMovesTheFolderToTheTrash) {
  ScratchFolder scratch;
  const std::filesystem::path folder = scratch / "RAR contents";
  std::filesystem::create_directories(folder / "sub");
  ASSERT_TRUE(WriteText(folder / "sub" / "a.spc", "song"));
  SettingsStore settings;
  settings.WriteProfileString(kSettingsSection, "ArchiveDirectory", folder.string());

  const DeleteTempOutcome outcome = DeleteTemp(settings);
  EXPECT_EQ(outcome.trash.result, TrashResult::kMoved) << outcome.trash.reason;
  EXPECT_EQ(outcome.message, kDeleteTempDone);
  EXPECT_EQ(outcome.caption, "Complete.");
  EXPECT_FALSE(std::filesystem::exists(folder));
  // The test's XDG_DATA_HOME holds the Trash, so the song is there to restore.
  const std::filesystem::path trash = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files";
  // The search goes by the song's own file name at any depth, so it does not matter what the
  // folder is called in the Trash. With an error code passed, a missing Trash gives an empty loop
  // and a failed check instead of an exception.
  bool found = false;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(trash, error)) {
    if (entry.path().filename() == "a.spc") found = true;
  }
  EXPECT_TRUE(found) << "a.spc is not in " << trash;
}

TEST(TempFolderTest, AnAbsentFolderStillCompletes) {
  ScratchFolder scratch;
  SettingsStore settings;
  settings.WriteProfileString(kSettingsSection, "ArchiveDirectory", (scratch / "never made").string());
  const DeleteTempOutcome outcome = DeleteTemp(settings);
  // Nothing to move is a result of its own, but the user is told the same as after a successful
  // move.
  EXPECT_EQ(outcome.trash.result, TrashResult::kAbsent);
  EXPECT_EQ(outcome.message, kDeleteTempDone);
}

TEST(TempFolderTest, AFolderThatCannotBeMovedIsReported) {
  // /proc allows no renames and no Trash folder, even for root.
  SettingsStore settings;
  settings.WriteProfileString(kSettingsSection, "ArchiveDirectory", "/proc/self/fdinfo");
  const DeleteTempOutcome outcome = DeleteTemp(settings);
  EXPECT_EQ(outcome.trash.result, TrashResult::kFailed);
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix
  // and lets further text follow it.
  EXPECT_EQ(outcome.message.rfind(kDeleteTempFailed, 0), 0u) << outcome.message;
  EXPECT_TRUE(std::filesystem::exists("/proc/self/fdinfo"));
}

}  // namespace
}  // namespace sorvel::playlist
