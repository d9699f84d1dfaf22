// The profile is shared with the user's editor and with other copies of the program: changes
// made by others are seen and never overwritten, and a rewrite changes only what it must.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings_store.h"
#include "support/scratch_home.h"

namespace sorvel {
namespace {

using test::FileText;
using test::ScratchFolder;
using test::WriteText;

constexpr char kS[] = "Settings";

// Writes the file as another program would: a new file renamed into place (a new inode).
void ReplaceFromOutside(const std::filesystem::path& path, const std::string& text) {
  // The temporary file sits beside the target because rename works only within one file system,
  // where it replaces the target in a single step.
  const std::filesystem::path temp = path.string() + ".editor";
  // A failed ASSERT leaves only this helper, not the calling test; the rename is then skipped and
  // the caller goes on.
  ASSERT_TRUE(WriteText(temp, text));
  std::filesystem::rename(temp, path);
}

TEST(SettingsStoreSharing, AWriteAppliesItsChangeToWhatAnotherWriterLeftOnDisk) {
  ScratchFolder folder;
  const auto profile = folder / "sorvel.INI";
  SettingsStore first(profile);
  SettingsStore second(profile);
  // Both stores were opened before the file existed, so neither has loaded the other's key. The
  // last write must therefore pick up Speed from disk before it adds Label, or Speed would be
  // lost.
  ASSERT_TRUE(first.WriteProfileString(kS, "BMPFile", "/skins/a.bmp"));
  ASSERT_TRUE(second.WriteProfileString(kS, "Speed", "320"));
  ASSERT_TRUE(first.WriteProfileString(kS, "Label", "/music/a.spc"));
  EXPECT_EQ(FileText(profile), "[Settings]\nBMPFile=/skins/a.bmp\nSpeed=320\nLabel=/music/a.spc\n");
}

TEST(SettingsStoreSharing, EditsMadeInPlaceOrByRenameAreKeptByTheNextWrite) {
  struct Case {
    const char* name;
    bool inPlace;  // an editor that rewrites the same inode instead of renaming
  };
  for (const Case& c : {Case{"renamed into place", false}, Case{"rewritten in place", true}}) {
    ScratchFolder folder;
    const auto profile = folder / "sorvel.INI";
    SettingsStore store(profile);
    ASSERT_TRUE(store.WriteProfileString(kS, "A", "1"));
    const std::string edited = "; my notes\n[Settings]\nA=1\nUserKey=mine\n";
    if (c.inPlace) {
      ASSERT_TRUE(WriteText(profile, edited));
    } else {
      ReplaceFromOutside(profile, edited);
    }
    ASSERT_TRUE(store.WriteProfileString(kS, "B", "2"));
    EXPECT_EQ(FileText(profile), "; my notes\n[Settings]\nA=1\nUserKey=mine\nB=2\n") << c.name;
    // The write also brings the other program's key into the store's memory, without a separate
    // reload.
    EXPECT_EQ(store.GetProfileString(kS, "UserKey"), "mine") << c.name;
  }
}

TEST(SettingsStoreSharing, ReadersSeeAnOutsideChangeWithinASecond) {
  ScratchFolder folder;
  const auto profile = folder / "sorvel.INI";
  SettingsStore store(profile);
  ASSERT_TRUE(store.WriteProfileString(kS, "Stop", "0"));
  // A second copy of the program asks this one to stop.
  {
    SettingsStore other(profile);
    ASSERT_TRUE(other.WriteProfileString(kS, "Stop", "1"));
  }
  // No ReloadIfChanged is called in this loop: the store has to notice the change by itself. The
  // loop looks every 20 ms and ends early on success, so the full second passes only when the test
  // fails.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (store.GetProfileString(kS, "Stop") != "1" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(store.GetProfileString(kS, "Stop"), "1");
  // A file removed from outside reads as empty.
  std::filesystem::remove(profile);
  // Asks for the reload directly, so that the check for the removed file need not wait for the
  // store to notice.
  store.ReloadIfChanged();
  EXPECT_EQ(store.GetProfileString(kS, "Stop", "gone"), "gone");
}

TEST(SettingsStoreSharing, AValueThatCouldNotBeWrittenSurvivesAnOutsideChange) {
  ScratchFolder folder;
  const auto profile = folder / "sorvel.INI";
  SettingsStore store(profile);
  ASSERT_TRUE(store.WriteProfileString(kS, "A", "1"));
  // A hook that returns false makes the rewrite fail, so Label stays in memory only. The reload
  // after the outside change must lay this unsaved value over the new file contents instead of
  // dropping it.
  store.SetRewriteHookForTesting([](const std::filesystem::path&) { return false; });
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(store.WriteProfileString(kS, "Label", "/music/new.spc"));
  ::testing::internal::GetCapturedStderr();
  ReplaceFromOutside(profile, "[Settings]\nA=1\nUserKey=mine\n");
  store.ReloadIfChanged();
  EXPECT_EQ(store.GetProfileString(kS, "UserKey"), "mine");
  EXPECT_EQ(store.GetProfileString(kS, "Label"), "/music/new.spc");
  store.SetRewriteHookForTesting({});
  ASSERT_TRUE(store.WriteProfileString(kS, "B", "2"));
  // Label was still waiting, so the write of B stores both, Label first, behind the key that came
  // from outside.
  EXPECT_EQ(FileText(profile), "[Settings]\nA=1\nUserKey=mine\nLabel=/music/new.spc\nB=2\n");
}

TEST(SettingsStoreSharing, DeletesAndWritesActOnEverySectionOfTheName) {
  struct Case {
    const char* name;
    const char* key;
    // No value means that the key is deleted.
    std::optional<std::string_view> value;
    std::string after;
  };
  // The first and the last section have the same name apart from case, with another section
  // between them. Stop stands in all three, which shows that a change reaches both Settings
  // sections and leaves Other alone.
  const std::string before = "[Settings]\nStop=1\nA=1\n\n[Other]\nStop=1\n\n[settings]\nStop=1\nB=2\n";
  const std::vector<Case> cases{
      {"a delete", "Stop", std::nullopt, "[Settings]\nA=1\n\n[Other]\nStop=1\n\n[settings]\nB=2\n"},
      {"a write", "Stop", "0", "[Settings]\nStop=0\nA=1\n\n[Other]\nStop=1\n\n[settings]\nStop=0\nB=2\n"},
      {"a new key goes to the first section", "C", "3",
       "[Settings]\nStop=1\nA=1\nC=3\n\n[Other]\nStop=1\n\n[settings]\nStop=1\nB=2\n"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    ASSERT_TRUE(WriteText(folder / "sorvel.INI", before));
    SettingsStore store(folder / "sorvel.INI");
    // B stands only in the second of the two sections, so finding it proves that the search does
    // not end with the first.
    EXPECT_EQ(store.GetProfileString(kS, "B"), "2") << c.name << ": the sections read as one";
    ASSERT_TRUE(store.WriteProfileString(kS, c.key, c.value)) << c.name;
    EXPECT_EQ(FileText(folder / "sorvel.INI"), c.after) << c.name;
    EXPECT_EQ(store.GetProfileString(kS, c.key, "absent"), c.value ? std::string(*c.value) : "absent") << c.name;
  }
}

TEST(SettingsStoreSharing, NamesWithBlanksAtEitherEndAreTheNamesWithout) {
  ScratchFolder folder;
  const auto profile = folder / "sorvel.INI";
  ASSERT_TRUE(WriteText(profile, "[ Settings ]\n Speed = 640\n"));
  SettingsStore store(profile);
  EXPECT_EQ(store.GetProfileInt(" Settings", "Speed ", 0), 640);
  ASSERT_TRUE(store.WriteProfileInt(" Settings ", " Speed", 320));
  ASSERT_TRUE(store.WriteProfileInt("Settings\t", "Label ", 1));
  ASSERT_TRUE(store.WriteProfileInt(" Settings", " Label", 2));
  // The header line keeps its blanks because it was not edited, while the changed Speed line is
  // written anew without them. The two spellings of Label meet in one line, where the later value
  // 2 wins.
  EXPECT_EQ(FileText(profile), "[ Settings ]\nSpeed=320\nLabel=2\n");
  EXPECT_EQ(SettingsStore(profile).GetProfileInt(kS, "Label", 0), 2);
}

TEST(SettingsStoreSharing, AProfileThatIsASymbolicLinkStaysALink) {
  ScratchFolder folder;
  std::filesystem::create_directories(folder / "dotfiles");
  const auto target = folder / "dotfiles" / "sorvel.INI";
  const auto profile = folder / "sorvel.INI";
  ASSERT_TRUE(WriteText(target, "[Settings]\nA=1\n"));
  // The link is relative, so it resolves from the folder that holds it. A rename onto the link's
  // own path would replace the link with a plain file and leave the target with its old text.
  std::filesystem::create_symlink("dotfiles/sorvel.INI", profile);
  SettingsStore store(profile);
  ASSERT_TRUE(store.WriteProfileString(kS, "B", "2"));
  EXPECT_TRUE(std::filesystem::is_symlink(profile));
  EXPECT_EQ(std::filesystem::read_symlink(profile), "dotfiles/sorvel.INI");
  EXPECT_EQ(FileText(target), "[Settings]\nA=1\nB=2\n");
  // Nothing but the file itself sits beside the target or the link.
  for (const auto& place : {folder.Path(), folder / "dotfiles"}) {
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(place)) ++entries;
    // The outer folder holds the link and dotfiles, the inner one only the target. A temporary
    // file left in either would raise its count.
    EXPECT_EQ(entries, place == folder.Path() ? 2u : 1u) << place;
  }
}

TEST(SettingsStoreSharing, OpeningRemovesTheTempFilesOfDeadWritersOnly) {
  ScratchFolder folder;
  const auto profile = folder / "sorvel.INI";
  ASSERT_TRUE(WriteText(profile, "[Settings]\nA=1\n"));
  // A process that has ended: its PID is free (until the system reuses it).
  const pid_t dead = ::fork();
  // The child leaves with _exit so that it runs none of the test program's exit handlers. It must
  // also be waited for, because an ended process keeps its PID until then.
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string deadPid = std::to_string(dead);
  // The parent of the test process stands for a running writer that is not this process itself.
  const std::string livePid = std::to_string(::getppid());
  struct Entry {
    std::string name;
    bool removed;
  };
  const std::vector<Entry> entries{
      {"sorvel.INI.tmp-" + deadPid + "-0", true},      {"sorvel.INI.tmp-" + deadPid + "-17", true},
      {"sorvel.INI.tmp-" + livePid + "-3", false},  // its writer still runs
      {"sorvel.INI.tmp-" + deadPid + "-", false},   // not the pattern
      {"sorvel.INI.tmp-" + deadPid + "-1x", false},    {"sorvel.INI.tmp-" + deadPid, false},
      {"other.INI.tmp-" + deadPid + "-0", false},  // another file's
      {"sorvel.INI.tmp-" + deadPid + "-0.bak", false},
  };
  for (const Entry& e : entries) ASSERT_TRUE(WriteText(folder / e.name, "partial"));
  // Opening the store does the cleaning, so the files have to be in place before this line.
  SettingsStore store(profile);
  for (const Entry& e : entries) EXPECT_EQ(!std::filesystem::exists(folder / e.name), e.removed) << e.name;
  EXPECT_EQ(store.GetProfileInt(kS, "A", 0), 1);
}

}  // namespace
}  // namespace sorvel
