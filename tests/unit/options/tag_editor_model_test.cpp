/*
 * Checks the tag editor's rules first as plain functions, then its model against real song files
 * on disk. The file tests share one path: an image builder makes a song, the fixture writes it to
 * a scratch folder, and a model opens it and hands out its fields. The test edits a copy of those
 * fields and passes it to Write, or calls Remove. Most outcomes are then judged by the raw bytes
 * of the file, so an unwanted change outside the edited field shows up too.
 */
#include "options/tag_editor_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <fstream>
#include <iterator>

#include "support/scratch_folder.h"
#include "support/song_fixtures.h"
#include "tools/spc_image_builder.h"

namespace sorvel {
namespace {

using test::ScratchFolder;
using test::SpcImageBuilder;

// Stream buffer iterators on a binary stream keep whitespace and line ends as they are. A file
// that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "ゲーム" in Shift-JIS, as a Japanese dumping tool wrote it.
const std::vector<uint8_t> kShiftJisGame = {0x83, 0x51, 0x81, 0x5B, 0x83, 0x80};
// The same three characters take nine bytes here against six in Shift-JIS, so text can outgrow its
// field in UTF-8 while its stored bytes still fit.
constexpr char kGameInUtf8[] = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0";
// "日" in UTF-8: three bytes.
constexpr char kNichi[] = "\xE6\x97\xA5";

// std::tm counts years from 1900 and months from 0, so Day(2026, 12, 18) holds 126, 11 and 18. The
// weekday and the day of the year stay zero.
std::tm Day(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  return t;
}

TEST(TagEditorRulesTest, TheDateStampIsMonthDayAndTheFullYear) {
  EXPECT_EQ(DateStampText(Day(2026, 12, 18)), "12/18/2026");
  EXPECT_EQ(DateStampText(Day(2001, 1, 5)), "01/05/2001");
  EXPECT_EQ(DateStampText(Day(1999, 7, 31)).size(), kDumpDateWidth);
  // Today's text varies from run to run, so only its length can be checked.
  EXPECT_EQ(DateStampNow().size(), kDumpDateWidth);

  // The user's regional settings do not change it.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // setlocale returns null for a locale that is not installed. The second name is tried only if
  // the first fails, and with neither present this check is skipped.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
    EXPECT_EQ(DateStampText(Day(2026, 12, 18)), "12/18/2026");
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow. The
  // earlier name had to be copied into a string because later setlocale calls may overwrite the
  // returned buffer.
  std::setlocale(LC_ALL, previous.c_str());
}

TEST(TagEditorRulesTest, OnlySpcFilesAreEditable) {
  struct Case {
    const char* path;
    bool editable;
  };
  // clang-format off
  const Case cases[] = {{"/songs/a.spc", true},   {"/songs/A.SPC", true},  {"b.sp1", true},
                        {"c.Sp9", true},          {"d.zst", false},        {"e.rar", false},
                        {"f.txt", false},         {"g.ssp", false},        {"sp", false},
                        {"No File Loaded.", false}, {"", false}};
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(IsTagEditablePath(c.path), c.editable) << c.path;
}

// Widths count bytes, not characters. A text that exactly fills its field is kept whole, with no
// byte held back for a terminator: 32 of 32 is no cut, 33 of 32 is.
TEST(TagEditorRulesTest, ATypedFieldIsCutAtACharacterBoundary) {
  struct Case {
    std::string asRead;
    std::string typed;
    size_t width;
    std::string kept;
    bool cut;
  };
  std::string elevenNichi;
  for (int i = 0; i < 11; ++i) elevenNichi += kNichi;  // 33 bytes
  // The eleventh character would take bytes 30 to 32 and end past a 32-byte field, so all of it
  // goes and two bytes stay unused.
  const std::string tenNichi = elevenNichi.substr(0, 30);
  // Four copies are 36 bytes in UTF-8 but only 24 in Shift-JIS, which is why this text can have
  // come from a 32-byte field.
  const std::string longUnchanged = std::string(kGameInUtf8) + kGameInUtf8 + kGameInUtf8 + kGameInUtf8;  // 36 bytes
  // In the row with "ab\0cd" the explicit length 5 keeps the zero inside the string. The text must
  // end at that zero, and losing what follows counts as a cut.
  const std::vector<Case> cases = {
      {"", "Hi", 32, "Hi", false},
      {"Old", std::string(32, 'x'), 32, std::string(32, 'x'), false},
      {"Old", std::string(33, 'x'), 32, std::string(32, 'x'), true},
      {"", "1234", 3, "123", true},
      {"", elevenNichi, 32, tenNichi, true},
      {"", std::string("ab") + kNichi, 4, "ab", true},
      {"", std::string("ab\0cd", 5), 32, "ab", true},
      // A field left as read is kept whole: its original bytes fit, whatever its UTF-8 length.
      {longUnchanged, longUnchanged, 32, longUnchanged, false},
  };
  for (const Case& c : cases) {
    const FittedField fitted = FitTypedField(c.asRead, c.typed, c.width);
    EXPECT_EQ(fitted.text, c.kept) << c.typed;
    EXPECT_EQ(fitted.cut, c.cut) << c.typed;
  }
}

TEST(TagEditorRulesTest, TheFieldLimitsAreTheTagWidths) {
  const std::pair<int, size_t> limits[] = {{1049, 32}, {1050, 32}, {1080, 32}, {1051, 16},
                                           {1052, 32}, {1054, 10}, {1075, 3},  {1083, 4}};
  // Asserted rather than expected, because the loop below uses one index for both tables. The
  // order of the fields is thereby fixed along with their limits.
  ASSERT_EQ(std::size(limits), kTagEditorFields.size());
  for (size_t i = 0; i < kTagEditorFields.size(); ++i) {
    EXPECT_EQ(kTagEditorFields[i].controlId, limits[i].first);
    EXPECT_EQ(kTagEditorFields[i].limit, limits[i].second) << kTagEditorFields[i].label;
  }
}

// GoogleTest builds a new fixture object for each test, so songs with the same name in different
// tests do not share a folder object.
class TagEditorModelTest : public ::testing::Test {
 protected:
  std::string Song(const std::string& name, const SpcImageBuilder& image) {
    const std::string path = (folder_.Path() / name).string();
    // An ASSERT macro returns without a value and so cannot stand in a function that returns a
    // string. A failed write is recorded and the test goes on.
    EXPECT_TRUE(image.WriteTo(path));
    return path;
  }
  ScratchFolder folder_;
};

TEST_F(TagEditorModelTest, OpeningWithoutAnSpcFileDisablesEverything) {
  const std::string state = (folder_.Path() / "game.zst").string();
  // Neither label leads to an SPC file: one is the placeholder text, the other a path with another
  // extension, which is not even created on disk.
  for (const std::string& label : {std::string(kNoFileLoadedLabel), state}) {
    const TagEditorModel editor(label);
    EXPECT_EQ(editor.State(), TagEditorState::kDisabled) << label;
    EXPECT_EQ(editor.ShownPath(), label);
    EXPECT_FALSE(editor.FieldsEnabled());
    EXPECT_FALSE(editor.SaveEnabled());
    EXPECT_FALSE(editor.ApplyShown());
  }
  TagEditorModel editor(kNoFileLoadedLabel);
  EXPECT_FALSE(editor.Write(SongTag{}));
  EXPECT_FALSE(editor.Remove());
}

TEST_F(TagEditorModelTest, OpeningChoosesTheRadioOfTheDumpingProgram) {
  struct Case {
    uint8_t byte;
    std::optional<int> chosen;
  };
  // The stored byte is a digit character, so '2' picks radio 2. A raw zero byte picks radio 1 on
  // opening, and a byte outside these leaves no radio chosen.
  const Case cases[] = {{'0', 0}, {'1', 1}, {'2', 2}, {'3', 3}, {0, 1}, {'7', std::nullopt}, {'x', std::nullopt}};
  for (const Case& c : cases) {
    SpcImageBuilder image;
    const uint8_t byte[] = {c.byte};
    image.TagBytes(kDumpedFromOffset, byte);
    const TagEditorModel editor(Song("song.spc", image));
    // The cast prints the byte as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(editor.DumpedFrom(), c.chosen) << "byte " << int(c.byte);
  }
}

TEST_F(TagEditorModelTest, AFileThatCannotBeReadOpensEmptyWithNoRadio) {
  const TagEditorModel editor((folder_.Path() / "missing.spc").string());
  // The state follows from the path's extension, not from a successful read. A missing file also
  // differs from a zero program byte, which would have picked radio 1.
  EXPECT_EQ(editor.State(), TagEditorState::kEditingLoadedSong);
  EXPECT_EQ(editor.Fields().songTitle, "");
  EXPECT_FALSE(editor.DumpedFrom());
}

TEST_F(TagEditorModelTest, SaveWritesTheFieldBytesAndNothingElse) {
  SpcImageBuilder image;
  image.SongTitle("Old title").Artist("Composer").DumpedFrom(2).TagBytes(kGameTitleOffset, kShiftJisGame);
  const std::string path = Song("song.spc", image);
  const std::vector<uint8_t> before = FileBytes(path);

  TagEditorModel editor(path);
  // The fields are handed out as UTF-8, whatever encoding the file holds.
  EXPECT_EQ(editor.Fields().gameTitle, kGameInUtf8);
  SongTag edited = editor.Fields();
  edited.songTitle = "Hi";
  ASSERT_TRUE(editor.Write(edited));

  std::vector<uint8_t> expected = before;
  // The whole field is expected to be cleared before the new text. Otherwise "Hi" over "Old title"
  // would leave "d title" behind it.
  std::fill(expected.begin() + kSongTitleOffset, expected.begin() + kSongTitleOffset + kSongTitleWidth, 0);
  expected[kSongTitleOffset] = 'H';
  expected[kSongTitleOffset + 1] = 'i';
  EXPECT_EQ(FileBytes(path), expected) << "only the song title changes; the Shift-JIS game keeps its bytes";
  EXPECT_EQ(editor.Fields().songTitle, "Hi");
}

TEST_F(TagEditorModelTest, ATypedTitleThatDoesNotFitIsStoredCut) {
  const std::string path = Song("song.spc", SpcImageBuilder());
  TagEditorModel editor(path);
  SongTag edited = editor.Fields();
  // From an empty title this makes 33 bytes, one more than the field holds, so ten characters or
  // 30 bytes are stored and the last two bytes are zero.
  for (int i = 0; i < 11; ++i) edited.songTitle += kNichi;
  ASSERT_TRUE(editor.Write(edited));
  const std::vector<uint8_t> bytes = FileBytes(path);
  EXPECT_EQ(std::string(bytes.begin() + kSongTitleOffset, bytes.begin() + kSongTitleOffset + 30),
            edited.songTitle.substr(0, 30));
  EXPECT_EQ(bytes[kSongTitleOffset + 30], 0);
  EXPECT_EQ(bytes[kSongTitleOffset + 31], 0);
  EXPECT_EQ(ReadTagTitle(path), edited.songTitle.substr(0, 30));
}

TEST_F(TagEditorModelTest, SaveWithNoRadioChosenLeavesTheProgramBytes) {
  SpcImageBuilder image;
  // 'x' matches no radio, and the second byte is nonzero so that a stray clearing of it would be
  // noticed.
  const uint8_t odd[] = {'x', 0x55};
  image.TagBytes(kDumpedFromOffset, odd);
  const std::string path = Song("song.spc", image);
  TagEditorModel editor(path);
  ASSERT_FALSE(editor.DumpedFrom());
  ASSERT_TRUE(editor.Write(editor.Fields()));
  EXPECT_EQ(FileBytes(path)[kDumpedFromOffset], 'x');
  EXPECT_EQ(FileBytes(path)[kDumpedFromOffset + 1], 0x55);

  // Once a radio is chosen, Write stores its digit as a character and zeroes the byte after it,
  // replacing 0x55.
  editor.ChooseDumpedFrom(3);
  ASSERT_TRUE(editor.Write(editor.Fields()));
  EXPECT_EQ(FileBytes(path)[kDumpedFromOffset], '3');
  EXPECT_EQ(FileBytes(path)[kDumpedFromOffset + 1], 0);
}

TEST_F(TagEditorModelTest, AFileTooShortForATagIsNotWritten) {
  const std::string path = (folder_.Path() / "short.spc").string();
  const std::vector<uint8_t> stub(100, 0x20);
  ASSERT_TRUE(test::WriteFileBytes(path, stub));
  TagEditorModel editor(path);
  SongTag edited = editor.Fields();
  edited.songTitle = "New";
  EXPECT_FALSE(editor.Write(edited));
  EXPECT_FALSE(editor.Remove());
  EXPECT_EQ(FileBytes(path), stub);
}

// A Save that cannot write says why and keeps what the editor read; the dialog keeps the typed
// edits on top of it.
TEST_F(TagEditorModelTest, ASaveThatCannotWriteSaysWhy) {
  const std::string locked = Song("locked.spc", SpcImageBuilder().SongTitle("Locked"));
  const std::string gone = Song("gone.spc", SpcImageBuilder().SongTitle("Gone"));
  // Starts as a regular song so that the editor opens it normally. It becomes a FIFO only
  // afterwards, and Write must then report an error instead of waiting for a reader.
  const std::string fifo = Song("fifo.spc", SpcImageBuilder().SongTitle("Fifo"));
  const std::string cut = (folder_.Path() / "cut.spc").string();
  ASSERT_TRUE(test::WriteFileBytes(cut, std::vector<uint8_t>(100, 0x20)));
  struct Case {
    std::string path;
    void (*change)(const std::string& path);  // what happens to the file while the editor is open
    const char* reason;
  };
  std::vector<Case> cases = {
      {gone, [](const std::string& path) { std::filesystem::remove(path); }, "No such file or directory"},
      {fifo,
       [](const std::string& path) {
         // mkfifo fails on a path that already exists, so the song has to go first.
         std::filesystem::remove(path);
         ::mkfifo(path.c_str(), 0600);
       },
       "not a regular file"},
      {cut, [](const std::string&) {}, "the file is too short to hold an ID666 tag"},
  };
  ::chmod(locked.c_str(), 0444);
  // Root may write despite the 0444 mode, so this case is added only where the system really
  // refuses access.
  if (::access(locked.c_str(), W_OK) != 0) cases.push_back({locked, [](const std::string&) {}, "Permission denied"});
  for (const Case& c : cases) {
    TagEditorModel editor(c.path);
    const SongTag asRead = editor.Fields();
    // Runs after the editor has read the file and before Write, so the failure comes from the
    // file's present condition, not from the opening.
    c.change(c.path);
    SongTag edited = asRead;
    edited.songTitle = "Typed";
    EXPECT_FALSE(editor.Write(edited)) << c.path;
    EXPECT_EQ(editor.LastError(), c.reason) << c.path;
    EXPECT_EQ(editor.Fields().songTitle, asRead.songTitle) << c.path;
    EXPECT_FALSE(editor.Remove()) << c.path;
    EXPECT_EQ(editor.LastError(), c.reason) << c.path;
  }
  TagEditorModel editor(Song("fine.spc", SpcImageBuilder()));
  EXPECT_TRUE(editor.Write(editor.Fields()));
  EXPECT_EQ(editor.LastError(), "");
}

TEST_F(TagEditorModelTest, LengthAndFadeTakeDigitsOnly) {
  const uint8_t oddLength[] = {'9', 'x', 0};
  const std::string path = Song("song.spc", SpcImageBuilder().TagBytes(kLengthTextOffset, oddLength).FadeText("1500"));
  struct Case {
    const char* length;
    const char* fade;
    const char* error;  // empty: written
  };
  // The rows run in order on one file. The refused rows leave it alone, so "9x" is still the
  // length as read when its row comes; after "120" is written it would be refused as typed text.
  const Case cases[] = {
      {"abc", "1500", "Length of SPC takes digits only"},
      {"12a", "1500", "Length of SPC takes digits only"},
      {"120", "1x", "FadeOut in ms's takes digits only"},
      {"-5", "1500", "Length of SPC takes digits only"},
      {"9x", "2000", ""},  // the length as read stays, whatever it holds
      {"120", "", ""},
      {"", "0", ""},
  };
  for (const Case& c : cases) {
    // A new editor for each row takes the file's current contents as its as-read values.
    TagEditorModel editor(path);
    const std::vector<uint8_t> before = FileBytes(path);
    SongTag edited = editor.Fields();
    edited.lengthText = c.length;
    edited.fadeText = c.fade;
    EXPECT_EQ(editor.Write(edited), std::string(c.error).empty()) << c.length << " / " << c.fade;
    EXPECT_EQ(editor.LastError(), c.error) << c.length << " / " << c.fade;
    if (*c.error) {
      EXPECT_EQ(FileBytes(path), before) << "nothing is written";
    }
  }
  // These are the values of the last row, which also shows that an empty length is written as
  // empty.
  EXPECT_EQ(ReadSongTag(path).lengthText, "");
  EXPECT_EQ(ReadSongTag(path).fadeText, "0");
}

// The extended tag after the image is not the editor's: Save and Remove leave its bytes exactly.
TEST_F(TagEditorModelTest, SaveAndRemoveLeaveTheExtendedTagAsItWas) {
  Xid6Tag xid6;
  xid6.song = "Extended";
  xid6.ostTrack = 0x0300;
  xid6.fadeTicks = 64000;
  const std::vector<uint8_t> bytes = test::WithXid6(SpcImageBuilder().SongTitle("Song").Bytes(), xid6);
  const std::string path = (folder_.Path() / "extended.spc").string();
  ASSERT_TRUE(test::WriteFileBytes(path, bytes));

  TagEditorModel editor(path);
  SongTag edited = editor.Fields();
  edited.songTitle = "New title";
  edited.comments = "A comment";
  ASSERT_TRUE(editor.Write(edited));
  std::vector<uint8_t> after = FileBytes(path);
  // The three-iterator std::equal below does not check the second range's end, so the sizes must
  // match first.
  ASSERT_EQ(after.size(), bytes.size());
  // The comparison starts where the tag area ends, so it covers the rest of the image as well as
  // the extended tag behind it.
  EXPECT_TRUE(std::equal(after.begin() + kTagAreaEnd, after.end(), bytes.begin() + kTagAreaEnd));
  ASSERT_TRUE(editor.Remove());
  after = FileBytes(path);
  EXPECT_TRUE(std::equal(after.begin() + kTagAreaEnd, after.end(), bytes.begin() + kTagAreaEnd));
  EXPECT_EQ(ParseXid6(after), xid6);
}

TEST_F(TagEditorModelTest, DroppedSpcFilesAreShownTheLastOneStaying) {
  const std::string first = Song("first.spc", SpcImageBuilder().SongTitle("First").DumpedFrom(3));
  const std::string second = Song("second.sp2", SpcImageBuilder().SongTitle("Second"));  // byte $D2 zero
  const std::string text = (folder_.Path() / "notes.txt").string();

  TagEditorModel editor((folder_.Path() / "game.zst").string());
  // A drop without an SPC file is refused and leaves the editor as it was. The text file need not
  // exist, since its name is enough to rule it out.
  EXPECT_FALSE(editor.DropFiles({text}));
  EXPECT_EQ(editor.State(), TagEditorState::kDisabled);

  EXPECT_TRUE(editor.DropFiles({first, text, second}));
  EXPECT_EQ(editor.State(), TagEditorState::kEditingDroppedFile);
  EXPECT_EQ(editor.ShownPath(), second);
  EXPECT_EQ(editor.Fields().songTitle, "Second");
  EXPECT_TRUE(editor.FieldsEnabled());
  EXPECT_TRUE(editor.ApplyShown());
  EXPECT_FALSE(editor.SaveEnabled()) << "Save keeps the state it had";
  // The 3 comes from the first dropped file, so that one was read before the second replaced it.
  // On opening, a zero byte picks radio 1 instead.
  EXPECT_EQ(editor.DumpedFrom(), 3) << "a zero byte in a dropped file leaves the radios alone";
}

TEST_F(TagEditorModelTest, RemoveClearsTheFileShownNotTheLoadedSong) {
  const std::string loaded = Song("loaded.spc", SpcImageBuilder().SongTitle("Loaded").DumpedFrom(2));
  const std::string dropped = Song("dropped.spc", SpcImageBuilder().SongTitle("Dropped").LengthText("120"));
  const std::vector<uint8_t> loadedBefore = FileBytes(loaded);

  TagEditorModel editor(loaded);
  EXPECT_TRUE(editor.SaveEnabled());
  ASSERT_TRUE(editor.DropFiles({dropped}));
  EXPECT_TRUE(editor.SaveEnabled());
  // Remove acts on the path shown, which the drop has changed to the second song.
  ASSERT_TRUE(editor.Remove());
  EXPECT_EQ(FileBytes(loaded), loadedBefore);
  EXPECT_EQ(ReadTagTitle(dropped), "");
  EXPECT_EQ(editor.Fields().songTitle, "");
  // A cleared length reads back as "0", while a cleared title reads back as empty text.
  EXPECT_EQ(editor.Fields().lengthText, "0");
  EXPECT_EQ(editor.DumpedFrom(), 2) << "after clearing, the radios stay as they were";
}

}  // namespace
}  // namespace sorvel
