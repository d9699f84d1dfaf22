/*
 * Drives PlaylistModel the way the player does, through its methods and through settings keys,
 * with real scratch folders and a real archive reader. Requests and saved state go in through keys
 * such as "Next", "Directory" and "PlayListSelection"; the model answers with its rows, its
 * selection and the file named in "PlaySPC". The first fixture covers plain folders, the second
 * adds an archive whose entries must be extracted before they can be named. Many checks concern
 * keys that must be removed, because a leftover request or archive name would be acted on later.
 */
#include "playlist/playlist_model.h"

#include <gtest/gtest.h>

#include "playlist/libarchive_reader.h"
#include "playlist/playable_name.h"
#include "playlist/temp_folder.h"
#include "unit/playlist/archive_test_support.h"

namespace sorvel::playlist {
namespace {

using test::BuildStoredRar4;
using test::FileText;
using test::ScratchFolder;
using test::SongSetEntries;
using test::WriteArchive;
using test::WriteText;

class PlaylistModelTest : public ::testing::Test {
 protected:
  // The default "<absent>" lets a test tell a removed key from one that holds an empty string.
  std::string Get(const char* key) { return settings_.GetProfileString(kSettingsSection, key, "<absent>"); }
  void Set(const char* key, const std::string& value) { settings_.WriteProfileString(kSettingsSection, key, value); }
  // Each file's content is its own name. The ASSERT leaves only this helper, so a failed write is
  // reported but the test goes on.
  void Touch(const std::string& name) { ASSERT_TRUE(WriteText(songs_ / name, name)); }
  // A folder of three songs: a.spc, b.SPC, c.zst.
  std::string ThreeSongs() {
    Touch("a.spc");
    Touch("b.SPC");
    Touch("c.zst");
    return songs_.Path().string();
  }

  ScratchFolder songs_;
  SettingsStore settings_;  // in memory: nothing reaches a profile
  LibArchiveReader reader_;
  // Must stay below settings_ and reader_: members are constructed in the order they are declared,
  // and this one is built from those two.
  PlaylistModel model_{settings_, reader_};
};

TEST_F(PlaylistModelTest, FolderListsPlayableNamesSorted) {
  // "e.sp" is the near miss: the two characters before its last are ".s", so it is not listed.
  for (const char* name : {"b.SPC", "a.spc", "c.zs1", "d.ZMV", "set.rsn", "notes.txt", "e.sp"}) Touch(name);
  std::filesystem::create_directory(songs_ / "x.spc");  // a folder so named is listed like a file
  std::filesystem::create_directory(songs_ / "sub");
  model_.ListFolder(songs_.Path());
  EXPECT_EQ(model_.Rows(), (std::vector<std::string>{"a.spc", "b.SPC", "c.zs1", "d.ZMV", "x.spc"}));
  EXPECT_FALSE(model_.ArchiveMode());
}

TEST_F(PlaylistModelTest, InitialiseListsDirectoryAndSelectsTheSavedRow) {
  Set("Directory", ThreeSongs());
  // Rows count from zero, so "2" is the third song, c.zst.
  Set("PlayListSelection", "2");
  Set("Next", "1");  // left from before: dropped, not acted on
  model_.Initialise();
  EXPECT_TRUE(model_.ArchivesAvailable());
  EXPECT_EQ(Get("Next"), "<absent>");
  EXPECT_EQ(model_.Rows().size(), 3u);
  EXPECT_EQ(model_.Selection(), 2);
  EXPECT_EQ(model_.PathFieldText(), songs_.Path().string());
  // Restoring the selection must not start playback.
  EXPECT_EQ(Get("PlaySPC"), "<absent>");
}

TEST_F(PlaylistModelTest, NoDirectoryMeansTheHomeFolder) {
  for (const char* stored : {"none", ""}) {
    Set("Directory", stored);
    // A new model for each value, so that the second pass cannot succeed on a folder kept from the
    // first.
    PlaylistModel model(settings_, reader_);
    model.Initialise();
    EXPECT_EQ(model.CurrentFolder(), HomeFolder().string()) << '"' << stored << '"';
  }
}

// SelectDirectory stores folders with a slash at the end; the root already has one and must not
// become "//".
TEST_F(PlaylistModelTest, RootFolderKeepsOneSlash) {
  model_.SelectDirectory("/");
  EXPECT_EQ(Get("Directory"), "/");
  EXPECT_EQ(model_.ListFolderPath(), "/");
  // What lies in the root folder differs between machines, so only the rule for its rows is
  // checked.
  for (const std::string& row : model_.Rows()) EXPECT_TRUE(IsPlayableName(row)) << row;
}

TEST_F(PlaylistModelTest, SelectDirectoryStoresTheFolderWithASlash) {
  // An archive key left over from earlier must go when a folder is chosen, since Initialise opens
  // an archive that is named there.
  Set("Archive", "/old/set.rsn");
  model_.SelectDirectory(ThreeSongs());
  EXPECT_EQ(Get("Archive"), "<absent>");
  EXPECT_EQ(Get("Directory"), songs_.Path().string() + "/");
  model_.Select(1);
  ASSERT_TRUE(model_.PlaySelection().has_value());
  // The stored folder ends in a slash, and the song's path must still contain just one between
  // folder and name.
  EXPECT_EQ(Get("PlaySPC"), (songs_ / "b.SPC").string());
}

TEST_F(PlaylistModelTest, EmptyFolderPlaysNothing) {
  model_.ListFolder(songs_.Path());
  EXPECT_TRUE(model_.Rows().empty());
  for (const char* request : {"1", "2", "3"}) {
    // The request is removed even though there is nothing to play; otherwise it would still be
    // waiting when songs are listed later.
    Set("Next", request);
    EXPECT_FALSE(model_.HandleNext().has_value()) << request;
    EXPECT_EQ(Get("Next"), "<absent>");
  }
  EXPECT_EQ(Get("PlaySPC"), "<absent>");
}

// Requests behave as text compared with "0": "00" is above it and replays, while "" and "-1" are
// below it and do nothing. With no row selected (-1), "1" starts at the first row and "2" has
// nothing to go back to.
TEST_F(PlaylistModelTest, NextAndPreviousFollowTheWrapRules) {
  const std::string folder = ThreeSongs();
  struct Case {
    int selected;
    const char* request;
    int expected;  // the selection afterwards
    bool plays;
  };
  // clang-format off
  const Case cases[] = {
      {0, "1", 1, true},   {2, "1", 0, true},   // the last row wraps to the first
      {2, "2", 1, true},   {0, "2", 0, true},   // the first row stays and plays again
      {1, "3", 1, true},   {1, "00", 1, true},  // anything else above "0" replays
      {1, "0", 1, false},  {1, "", 1, false},   {1, "-1", 1, false},
      {-1, "1", 0, true},  {-1, "2", -1, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    model_.ListFolder(folder);
    model_.Select(c.selected);
    // Writing nullopt removes the key, so a path left by the previous case cannot pass for the
    // result of this one.
    settings_.WriteProfileString(kSettingsSection, "PlaySPC", std::nullopt);
    Set("Next", c.request);
    const auto played = model_.HandleNext();
    const std::string label = std::string("from ") + std::to_string(c.selected) + " with \"" + c.request + '"';
    EXPECT_EQ(Get("Next"), "<absent>") << label;
    EXPECT_EQ(model_.Selection(), c.expected) << label;
    EXPECT_EQ(played.has_value(), c.plays) << label;
    if (c.plays) {
      // The index is valid because each case that plays expects a selection of 0 or more.
      EXPECT_EQ(Get("PlaySPC"), (songs_ / model_.Rows()[static_cast<size_t>(c.expected)]).string()) << label;
    } else {
      EXPECT_EQ(Get("PlaySPC"), "<absent>") << label;
    }
  }
  // No request at all: nothing happens.
  EXPECT_FALSE(model_.HandleNext().has_value());
}

TEST_F(PlaylistModelTest, EnterPlaysTheShownFolderAndListsATypedOne) {
  model_.SelectDirectory(ThreeSongs());
  model_.Select(0);
  std::string shown = model_.PathFieldText();
  // std::toupper needs a value in the range of unsigned char; a plain char from a non-ASCII path
  // could be negative.
  for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The same folder, in other case: Enter plays.
  ASSERT_TRUE(model_.EnterKey(shown).has_value());
  EXPECT_EQ(Get("PlaySPC"), (songs_ / "a.spc").string());

  ScratchFolder other;
  ASSERT_TRUE(WriteText(other / "z.sp2", "z"));
  // EnterKey returns a value when it plays and nothing when it lists, so this shows that typing
  // another folder does not start a song.
  EXPECT_FALSE(model_.EnterKey(other.Path().string()).has_value());
  EXPECT_EQ(model_.Rows(), std::vector<std::string>{"z.sp2"});
  EXPECT_EQ(Get("Directory"), other.Path().string() + "/");
  // The stored folder ends in a slash and the model's own copy does not.
  EXPECT_EQ(model_.CurrentFolder(), other.Path().string());
}

TEST_F(PlaylistModelTest, FolderThatVanishesBeforePlayStillNamesTheFile) {
  ScratchFolder parent;
  const std::filesystem::path folder = parent / "gone";
  std::filesystem::create_directory(folder);
  ASSERT_TRUE(WriteText(folder / "a.spc", "a"));
  model_.SelectDirectory(folder);
  std::filesystem::remove_all(folder);
  // The rows were read when the folder was selected, so they outlast its removal until the next
  // listing.
  model_.Select(0);
  // The player's load of the missing file reports it; the playlist only names it.
  ASSERT_TRUE(model_.PlaySelection().has_value());
  EXPECT_EQ(Get("PlaySPC"), (folder / "a.spc").string());
  // With a single row, moving on wraps back to the same song.
  Set("Next", "1");
  EXPECT_TRUE(model_.HandleNext().has_value());
  model_.ListFolder(folder);
  // Listing a folder that is gone empties the rows, unlike an archive that cannot be opened, which
  // leaves them alone.
  EXPECT_TRUE(model_.Rows().empty());
}

// A dropped folder follows a narrower rule than ListFolder: c.zst and d.zmv are playable but left
// out, and so is the sub-folder f.spc, though ListFolder shows such folders. The folder is also
// stored without the closing slash that SelectDirectory adds.
TEST_F(PlaylistModelTest, DroppedFolderListsSpcFilesOnly) {
  for (const char* name : {"a.spc", "b.SP1", "c.zst", "d.zmv", "e.txt"}) Touch(name);
  std::filesystem::create_directory(songs_ / "f.spc");
  Set("Archive", "/old/set.rsn");
  model_.DropFolder(songs_.Path().string());
  EXPECT_EQ(model_.Rows(), (std::vector<std::string>{"a.spc", "b.SP1"}));
  EXPECT_EQ(Get("Archive"), "<absent>");
  EXPECT_EQ(Get("Directory"), songs_.Path().string());
}

// The test never creates this file: the model passes the path on without listing its folder first.
// "GetInfo" is set along with it.
TEST_F(PlaylistModelTest, DroppedSongIsHandedToThePlayer) {
  model_.DropSong("/music/a.spc");
  EXPECT_EQ(Get("PlaySPC"), "/music/a.spc");
  EXPECT_EQ(Get("GetInfo"), "1");
  EXPECT_EQ(model_.PathFieldText(), "/music/a.spc");
}

class PlaylistArchiveTest : public PlaylistModelTest {
 protected:
  void SetUp() override {
    archive_ = WriteArchive(archives_, "set.rsn", BuildStoredRar4(SongSetEntries())).string();
    // The model already exists when SetUp runs, so the setting takes effect only if the model
    // reads it at the time of use. It keeps extracted songs inside temp_ and out of the default
    // folder.
    Set("ArchiveDirectory", (temp_ / "RAR contents").string());
  }
  ScratchFolder archives_;
  ScratchFolder temp_;
  std::string archive_;
};

TEST_F(PlaylistArchiveTest, ListsPlayableEntriesThatCanBeExtracted) {
  EXPECT_EQ(model_.OpenArchive(archive_), ArchiveResult::kOk);
  // Of the nine entries, b.txt is not playable, and the other five missing here cannot be
  // extracted: two unsafe names, a folder, a link and an encrypted song.
  EXPECT_EQ(model_.Rows(), (std::vector<std::string>{"a.spc", "c.ZS1", "sub/d.spc"}));
  EXPECT_TRUE(model_.ArchiveMode());
  EXPECT_EQ(Get("Archive"), archive_);
  EXPECT_EQ(Get("Path"), archives_.Path().string() + "/");
  EXPECT_EQ(model_.PathFieldText(), archive_);
}

TEST_F(PlaylistArchiveTest, PlayingAnEntryExtractsItAndNamesItsFullPath) {
  const auto workingFolder = std::filesystem::current_path();
  model_.OpenArchive(archive_);
  model_.Select(2);  // sub/d.spc
  const auto played = model_.PlaySelection();
  ASSERT_TRUE(played.has_value());
  EXPECT_EQ(played->extraction, ArchiveResult::kOk);
  const auto expected = temp_ / "RAR contents" / "sub" / "d.spc";
  EXPECT_EQ(Get("PlaySPC"), expected.string());
  EXPECT_EQ(FileText(expected), "song d");
  EXPECT_EQ(std::filesystem::current_path(), workingFolder);

  // "Next" from the last row wraps to a.spc and extracts it.
  Set("Next", "1");
  ASSERT_TRUE(model_.HandleNext().has_value());
  EXPECT_EQ(Get("PlaySPC"), (temp_ / "RAR contents" / "a.spc").string());
}

TEST_F(PlaylistArchiveTest, TheDefaultTemporaryFolderIsInTheCache) {
  // Removing the override set by SetUp is what brings the default folder into play.
  settings_.WriteProfileString(kSettingsSection, "ArchiveDirectory", std::nullopt);
  model_.OpenArchive(archive_);
  model_.Select(0);
  ASSERT_TRUE(model_.PlaySelection().has_value());
  const std::filesystem::path cache = std::getenv("XDG_CACHE_HOME");
  EXPECT_EQ(Get("PlaySPC"), (cache / "sorvel" / "RAR contents" / "a.spc").string());
  EXPECT_EQ(FileText(cache / "sorvel" / "RAR contents" / "a.spc"), "song a");
}

// No folder is set here; the archive key alone must bring back the list and archive mode.
TEST_F(PlaylistArchiveTest, InitialiseListsTheArchiveNamedInSettings) {
  Set("Archive", archive_);
  model_.Initialise();
  EXPECT_TRUE(model_.ArchiveMode());
  EXPECT_EQ(model_.Rows().size(), 3u);
  EXPECT_EQ(model_.PathFieldText(), archive_);
}

// Two failures are told apart. An archive that cannot be opened changes nothing, while one that
// breaks partway replaces the list with the entries read so far.
TEST_F(PlaylistArchiveTest, BadArchivesKeepOrCutTheList) {
  model_.ListFolder(ThreeSongs());
  const auto garbage = WriteArchive(archives_, "garbage.rar", std::string(500, '\x55'));
  EXPECT_EQ(model_.OpenArchive(garbage.string()), ArchiveResult::kCannotOpen);
  EXPECT_EQ(model_.Rows().size(), 3u) << "an archive that cannot be opened leaves the list as it was";
  // ... and the rows are still played from their folder.
  EXPECT_FALSE(model_.ArchiveMode());
  EXPECT_EQ(Get("Archive"), "<absent>");
  model_.Select(0);
  ASSERT_TRUE(model_.PlaySelection().has_value());
  EXPECT_EQ(Get("PlaySPC"), (songs_ / "a.spc").string());

  // Cut inside the data of the third entry: the entries whose headers were read are listed, and
  // only the cut one fails to play.
  const std::string whole = BuildStoredRar4(SongSetEntries());
  // find gives the start of the data of c.ZS1, and adding 3 keeps "sta", so four of its seven
  // bytes are missing while its header is whole.
  const auto truncated = WriteArchive(archives_, "cut.rar", whole.substr(0, whole.find("state c") + 3));
  EXPECT_EQ(model_.OpenArchive(truncated.string()), ArchiveResult::kBrokenData);
  ASSERT_EQ(model_.Rows(), (std::vector<std::string>{"a.spc", "c.ZS1"}));
  model_.Select(0);
  const auto first = model_.PlaySelection();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->extraction, ArchiveResult::kOk) << "a.spc lies before the fault";
  model_.Select(1);
  const auto cut = model_.PlaySelection();
  // A value is returned even though the extraction fails; the failure is carried in its
  // `extraction` field.
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->extraction, ArchiveResult::kBrokenData);
}

TEST_F(PlaylistArchiveTest, FailedExtractionStillNamesTheFile) {
  model_.OpenArchive(archive_);
  model_.Select(0);
  // The rows stay after the archive is deleted, but playing one opens the file again, which is
  // where the failure appears.
  std::filesystem::remove(archive_);
  const auto played = model_.PlaySelection();
  ASSERT_TRUE(played.has_value());
  EXPECT_EQ(played->extraction, ArchiveResult::kCannotOpen);
  // The path is named though nothing was written there, just as with a song whose folder has
  // vanished.
  EXPECT_EQ(Get("PlaySPC"), (temp_ / "RAR contents" / "a.spc").string());
}

}  // namespace
}  // namespace sorvel::playlist
