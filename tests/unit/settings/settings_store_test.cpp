/*
 * Checks the settings store as a reader and writer of an INI text file. Most tests write through
 * WriteProfileString or WriteProfileInt, read back through the matching getters, and then compare
 * the file's exact bytes or open a second store on the same path to see what really reached the
 * disk. A store made without a path works in memory only and serves where the file does not
 * matter. Rules with many variants are kept in tables of cases, each run with its name or input in
 * the failure message. The last two tests depend on the environment and the default profile path.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <functional>
#include <iostream>
#include <vector>

#include "support/scratch_home.h"

namespace sorvel {
namespace {

SORVEL_USE_SCRATCH_HOME();

using test::FileText;
using test::ScratchFolder;
using test::WriteText;

constexpr char kS[] = "Settings";

// A stored value is read as an optional minus sign and the digits that follow, up to the first
// other character: "23900x" gives 23900. With no digit at that place the result is 0, and numbers
// out of range stop at the nearest int32_t limit. The default 12345 comes back only when the key
// is absent, not when its text is unusable.
TEST(SettingsStore, IntegerReadsTakeTheLeadingDigits) {
  struct Case {
    const char* stored;
    int32_t expected;
  };
  const std::vector<Case> cases{
      {"640", 640},
      {"23900x", 23900},
      {"abc", 0},  // letters give 0, not the default
      {"", 0},
      {"-5", -5},
      {"-", 0},
      {"-x7", 0},
      {" 5", 0},  // a blank is not a digit
      {"007", 7},
      {"2147483647", std::numeric_limits<int32_t>::max()},
      {"99999999999", std::numeric_limits<int32_t>::max()},
      {"-99999999999", std::numeric_limits<int32_t>::min()},
  };
  SettingsStore store;
  for (const Case& c : cases) {
    ASSERT_TRUE(store.WriteProfileString(kS, "Value", c.stored));
    EXPECT_EQ(store.GetProfileInt(kS, "Value", 12345), c.expected) << "stored \"" << c.stored << "\"";
  }
  EXPECT_EQ(store.GetProfileInt(kS, "Absent", 12345), 12345);
}

TEST(SettingsStore, IntegersAreWrittenInSignedDecimal) {
  SettingsStore store;
  // The smallest value is the delicate one: its magnitude, 2147483648, does not fit in an int32_t,
  // so a reader that collects the digits as a positive int32_t and negates them at the end would
  // overflow.
  for (int32_t value : {0, 640, -5, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    ASSERT_TRUE(store.WriteProfileInt(kS, "Speed", value));
    EXPECT_EQ(store.GetProfileString(kS, "Speed"), std::to_string(value));
    EXPECT_EQ(store.GetProfileInt(kS, "Speed", 1), value);
  }
}

TEST(SettingsStore, KeysAndSectionsIgnoreCase) {
  ScratchFolder folder;
  SettingsStore store(folder / "sorvel.INI");
  ASSERT_TRUE(store.WriteProfileString(kS, "SPCEngine", "2"));
  for (const char* key : {"SpcEngine", "spcengine", "SPCENGINE", "SPCEngine"}) {
    EXPECT_EQ(store.GetProfileInt(kS, key, 1), 2) << key;
    EXPECT_EQ(store.GetProfileInt("settings", key, 1), 2) << key;
  }
  // Writing under another spelling changes the same key; the file keeps one line for it.
  ASSERT_TRUE(store.WriteProfileString("SETTINGS", "spcengine", "0"));
  EXPECT_EQ(store.GetProfileInt(kS, "SPCEngine", 1), 0);
  // Section and key keep the spelling of the first write, although the last one came as SETTINGS
  // and spcengine.
  EXPECT_EQ(FileText(store.Path()), "[Settings]\nSPCEngine=0\n");
}

TEST(SettingsStore, TheSectionArgumentIsHonoured) {
  SettingsStore store;
  ASSERT_TRUE(store.WriteProfileString("Settings", "Path", "/a"));
  ASSERT_TRUE(store.WriteProfileString("Other", "Path", "/b"));
  EXPECT_EQ(store.GetProfileString("Settings", "Path"), "/a");
  EXPECT_EQ(store.GetProfileString("Other", "Path"), "/b");
  EXPECT_EQ(store.GetProfileString("Third", "Path", "none"), "none");
}

TEST(SettingsStore, DeletingAKeyBringsBackTheDefault) {
  ScratchFolder folder;
  SettingsStore store(folder / "sorvel.INI");
  ASSERT_TRUE(store.WriteProfileString(kS, "Stop", "1"));
  ASSERT_TRUE(store.WriteProfileString(kS, "Pause", "1"));
  // The delete uses another spelling than the write, so it also shows that deleting ignores case.
  ASSERT_TRUE(store.WriteProfileString(kS, "stop", std::nullopt));
  EXPECT_EQ(store.GetProfileString(kS, "Stop", "0"), "0");
  EXPECT_EQ(store.GetProfileInt(kS, "Stop", 7), 7);
  // Deleting an absent key succeeds and changes nothing.
  EXPECT_TRUE(store.WriteProfileString(kS, "Never", std::nullopt));
  EXPECT_TRUE(store.WriteProfileString("NoSuchSection", "Never", std::nullopt));
  EXPECT_EQ(FileText(store.Path()), "[Settings]\nPause=1\n");
}

TEST(SettingsStore, LongValuesReadAsTheirFirst4095Characters) {
  ScratchFolder folder;
  const std::string longText(5000, 'x');
  {
    SettingsStore store(folder / "sorvel.INI");
    ASSERT_TRUE(store.WriteProfileString(kS, "Label", longText));
    EXPECT_EQ(store.GetProfileString(kS, "Label"), longText.substr(0, 4095));
    // A default is cut to the same length as a stored value, so a caller gets at most 4095 bytes
    // either way.
    EXPECT_EQ(store.GetProfileString(kS, "Absent", longText), longText.substr(0, 4095));
  }
  // The whole text is kept in the file; only reads are cut.
  SettingsStore reloaded(folder / "sorvel.INI");
  EXPECT_EQ(reloaded.GetProfileString(kS, "Label"), longText.substr(0, 4095));
  EXPECT_NE(FileText(folder / "sorvel.INI")->find(longText), std::string::npos);
}

TEST(SettingsStore, TheReadCutNeverSplitsAUtf8Character) {
  SettingsStore store;
  // 4094 ASCII bytes and then "é" (two bytes): a cut at 4095 would keep half of it.
  const std::string text = std::string(4094, 'a') + "\xC3\xA9" + "tail";
  // The two bytes of the last full character stand at offsets 4094 and 4095. Keeping 4095 bytes
  // would take in the first and lose the second, so the read has to step back to 4094.
  ASSERT_TRUE(store.WriteProfileString(kS, "Label", text));
  EXPECT_EQ(store.GetProfileString(kS, "Label"), std::string(4094, 'a'));
}

// The results are those of comparing the text with "0" character by character. "00" and "01" are
// greater because they go on after the same start, and letters come after digits. "-1", " 1" and
// "/" begin with characters below '0', and an empty text is less than anything else. The text is
// not read as a number: "00" is on, although its integer value is 0.
TEST(SettingsStore, FlagsReadAsTextAreOnWhenGreaterThanZero) {
  struct Case {
    const char* text;
    bool on;
  };
  // clang-format off
  const std::vector<Case> cases{
      {"1", true}, {"0", false}, {"", false},   {"2", true},   {"00", true},  {"a", true},
      {"A", true}, {"-1", false}, {" 1", false}, {"/", false}, {"01", true},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(IsSettingOn(c.text), c.on) << "\"" << c.text << "\"";
}

// An empty text counts as stored, so the default 1 is not used: the flag is off as text and 0 as
// an integer. ShowCur was not stored, and there both readers give the default.
TEST(SettingsStore, AFlagStoredEmptyIsOffAndZeroButAnAbsentFlagReadsItsDefault) {
  SettingsStore store;
  ASSERT_TRUE(store.WriteProfileString(kS, "DisName", ""));
  EXPECT_FALSE(IsSettingOn(store.GetProfileString(kS, "DisName", "1")));
  EXPECT_EQ(store.GetProfileInt(kS, "DisName", 1), 0);
  EXPECT_TRUE(IsSettingOn(store.GetProfileString(kS, "ShowCur", "1")));
  EXPECT_EQ(store.GetProfileInt(kS, "ShowCur", 1), 1);
}

TEST(SettingsStore, TwoRequestsBeforeOnePollAreCarriedOutOnce) {
  SettingsStore store;
  int stops = 0;
  const auto playerTick = [&] {
    if (IsSettingOn(store.GetProfileString(kS, "Stop", "0"))) {
      // The request is a key that its reader deletes when it acts on it. Two writes of the same
      // value leave one key, so the first tick finds a single request and the second falls back to
      // "0".
      store.WriteProfileString(kS, "Stop", std::nullopt);
      ++stops;
    }
  };
  store.WriteProfileString(kS, "Stop", "1");
  store.WriteProfileString(kS, "Stop", "1");
  playerTick();
  playerTick();
  EXPECT_EQ(stops, 1);
}

TEST(SettingsStore, ValuesSurviveAReloadExactly) {
  // These values could be mistaken for file syntax when they are read back. Blanks at the ends
  // would be trimmed and enclosing quotes removed, as the test of hand-written profiles shows, so
  // the writer has to protect them. An equals sign, semicolon or bracket inside a value must not
  // start a new key, comment or section.
  const std::vector<std::string> values{
      "plain",
      "",
      "  leading blanks",
      "trailing blanks  ",
      "\"quoted\"",
      "\"",
      "a=b=c",
      "; not a comment",
      "[not a section]",
      "tab\tinside",
      "caf\xC3\xA9",
      "/path/with spaces/song.spc",
  };
  ScratchFolder folder;
  {
    SettingsStore store(folder / "sorvel.INI");
    for (size_t i = 0; i < values.size(); ++i)
      ASSERT_TRUE(store.WriteProfileString(kS, "Key" + std::to_string(i), values[i]));
  }
  SettingsStore reloaded(folder / "sorvel.INI");
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(reloaded.GetProfileString(kS, "Key" + std::to_string(i), "absent"), values[i]) << i;
}

// Covers what an editor may leave behind: a byte-order mark, CRLF endings, blanks around names and
// values, and lines that are not settings. Unquoted values lose their outer blanks, while quotes
// keep them, as Label shows. A key before the first section belongs to none, so orphan is not
// found.
TEST(SettingsStore, HandWrittenProfilesAreRead) {
  ScratchFolder folder;
  ASSERT_TRUE(WriteText(folder / "sorvel.INI",
                        "\xEF\xBB\xBF; made by hand\r\n"
                        "orphan=before any section\r\n"
                        "[ settings ]\r\n"
                        "  Speed =  320  \r\n"
                        "Speed=999\r\n"  // a second line for a key does not count
                        "Label=\"  /music/a.spc \"\r\n"
                        "no equals sign\r\n"
                        "[Other]\r\n"
                        "Speed=1\r\n"));
  SettingsStore store(folder / "sorvel.INI");
  EXPECT_EQ(store.GetProfileInt(kS, "Speed", 0), 320);
  EXPECT_EQ(store.GetProfileString(kS, "Label"), "  /music/a.spc ");
  EXPECT_EQ(store.GetProfileString(kS, "orphan", "none"), "none");
  EXPECT_EQ(store.GetProfileInt("Other", "Speed", 0), 1);
}

// Each case writes or deletes one key in Settings and compares the whole file, so an unwanted
// change to any other byte fails too. An edited line is written anew as key=value with its own
// line ending, and an added line follows the ending in use. The byte-order mark stays in front.
TEST(SettingsStore, ARewriteKeepsOtherSectionsCommentsBlankLinesAndUnknownKeys) {
  struct Case {
    const char* name;
    std::string before;
    const char* key;
    // No value stands for a delete, as in the call it is passed to.
    std::optional<std::string_view> value;
    std::string after;
  };
  const std::vector<Case> cases{
      {"changed key keeps its place and spelling",
       "; profile\n\n[Settings]\nSPCEngine=1\nUnknownKey=x\n\n[Other]\nSPCEngine=5\n# end\n", "spcengine", "2",
       "; profile\n\n[Settings]\nSPCEngine=2\nUnknownKey=x\n\n[Other]\nSPCEngine=5\n# end\n"},
      {"new key goes after the section's last line, before the blank one", "[Settings]\nA=1\n\n[Other]\nB=2\n", "Speed",
       "640", "[Settings]\nA=1\nSpeed=640\n\n[Other]\nB=2\n"},
      {"new section is appended after a blank line", "[Other]\nB=2\n", "Speed", "640",
       "[Other]\nB=2\n\n[Settings]\nSpeed=640\n"},
      {"deleted key leaves its neighbours", "[Settings]\nA=1\nLabel=/x\nB=2\n", "Label", std::nullopt,
       "[Settings]\nA=1\nB=2\n"},
      {"deleting removes every line of the key", "[Settings]\nLabel=/x\nLabel=/y\nB=2\n", "LABEL", std::nullopt,
       "[Settings]\nB=2\n"},
      {"Windows line endings are kept", "; c\r\n[Settings]\r\nA=1\r\n", "B", "2",
       "; c\r\n[Settings]\r\nA=1\r\nB=2\r\n"},
      {"a byte-order mark is kept", "\xEF\xBB\xBF[Settings]\nA=1\n", "A", "3", "\xEF\xBB\xBF[Settings]\nA=3\n"},
      {"a last line without a line break gets one", "[Settings]\nA=1", "A", "2", "[Settings]\nA=2\n"},
      // Lines the write does not edit keep their bytes, line endings included.
      {"a stray CR on one line", "[Settings]\nA=1\r\nB=2\n", "B", "3", "[Settings]\nA=1\r\nB=3\n"},
      {"an edited line keeps its own ending", "[Settings]\nA=1\nB=2\r\n", "B", "3", "[Settings]\nA=1\nB=3\r\n"},
      {"a lone CR inside a line", "[Settings]\nNote=a\rb\nB=2\n", "B", "3", "[Settings]\nNote=a\rb\nB=3\n"},
      {"an untouched last line without a line break", "[Settings]\nA=1\n[Other]\nX=1", "B", "2",
       "[Settings]\nA=1\nB=2\n[Other]\nX=1"},
      {"blanks and tabs around an untouched line", "[Settings]\n  A = 1 \t\nB=2\n", "B", "3",
       "[Settings]\n  A = 1 \t\nB=3\n"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    ASSERT_TRUE(WriteText(folder / "sorvel.INI", c.before));
    SettingsStore store(folder / "sorvel.INI");
    ASSERT_TRUE(store.WriteProfileString(kS, c.key, c.value)) << c.name;
    EXPECT_EQ(FileText(folder / "sorvel.INI"), c.after) << c.name;
  }
}

TEST(SettingsStore, TheFileAndItsFolderAreMadeByTheFirstWrite) {
  ScratchFolder folder;
  const auto profile = folder / "config" / "sorvel" / "sorvel.INI";
  // Neither the file nor the two folders above it exist yet. The constructor accepts that, reads
  // give their defaults, and the first write has to make the whole chain of folders.
  SettingsStore store(profile);
  EXPECT_EQ(store.GetProfileInt(kS, "Speed", 640), 640);
  EXPECT_FALSE(std::filesystem::exists(profile.parent_path()));  // reading creates nothing
  ASSERT_TRUE(store.WriteProfileInt(kS, "Speed", 320));
  EXPECT_EQ(FileText(profile), "[Settings]\nSpeed=320\n");
}

TEST(SettingsStore, AMissingOrUnreadableFileReadsEmpty) {
  ScratchFolder folder;
  SettingsStore missing(folder / "none.INI");
  EXPECT_EQ(missing.GetProfileString(kS, "Label", "No File Loaded."), "No File Loaded.");
  std::filesystem::create_directory(folder / "folder.INI");  // a folder where the file should be
  SettingsStore unreadable(folder / "folder.INI");
  EXPECT_EQ(unreadable.GetProfileInt(kS, "Speed", 640), 640);
}

// Each way a write can fail: the store says so (false, and one line on stderr for a run of
// failures), leaves the old file as it was, and still takes the new value in memory, so the
// running program stays coherent. The next write that succeeds stores what was missed.
TEST(SettingsStore, AFailedWriteKeepsTheOldFileButTakesTheNewValue) {
  struct Case {
    const char* name;
    // Makes the profile under `folder` unwritable; false when this machine cannot show it.
    std::function<bool(const std::filesystem::path& folder, SettingsStore& store)> breakIt;
    // Undoes breakIt, so that the next write on the same store can succeed.
    std::function<void(const std::filesystem::path& folder, SettingsStore& store)> mendIt;
    std::string profileName;
  };
  const std::vector<Case> cases{
      {"parent of the profile is a regular file",
       [](const std::filesystem::path& folder, SettingsStore&) { return WriteText(folder / "notafolder", "x"); },
       [](const std::filesystem::path& folder, SettingsStore&) { std::filesystem::remove(folder / "notafolder"); },
       "notafolder/sorvel.INI"},
      {"folder without write permission",
       [](const std::filesystem::path& folder, SettingsStore&) {
         ::chmod(folder.c_str(), 0500);
         // Root writes anyway: then this case cannot be shown here.
         const bool blocked = ::access(folder.c_str(), W_OK) != 0;
         return blocked;
       },
       [](const std::filesystem::path& folder, SettingsStore&) { ::chmod(folder.c_str(), 0700); }, "sorvel.INI"},
      {"the disk refuses the new file (injected)",
       [](const std::filesystem::path&, SettingsStore& store) {
         // The hook's false stands for a disk error, which makes this case work for root too, whom
         // folder permissions do not stop.
         store.SetRewriteHookForTesting([](const std::filesystem::path&) { return false; });
         return true;
       },
       [](const std::filesystem::path&, SettingsStore& store) { store.SetRewriteHookForTesting({}); }, "sorvel.INI"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    const auto profile = folder / c.profileName;
    SettingsStore store(profile);
    // In the first case the parent folder does not exist yet and must stay absent, because breakIt
    // puts a regular file there. That case starts without a profile, and before records that there
    // was none.
    if (std::filesystem::exists(profile.parent_path())) {
      ASSERT_TRUE(store.WriteProfileString(kS, "Speed", "640"));
      ASSERT_TRUE(store.WriteProfileString(kS, "Label", "/music/old.spc"));
    }
    const std::optional<std::string> before = FileText(profile);
    if (!c.breakIt(folder.Path(), store)) {
      // breakIt has already taken the write permission away, so it is given back before the case
      // is left.
      std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
      std::cout << "not shown here: " << c.name << " (permissions do not stop this user)\n";
      continue;
    }
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(store.WriteProfileString(kS, "Speed", "320")) << c.name;
    // In the first case Label was never stored, and deleting an absent key would normally succeed.
    // It still has to report false here, because the new Speed has not reached the file either.
    EXPECT_FALSE(store.WriteProfileString(kS, "Label", std::nullopt)) << c.name << ": delete";
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(store.GetProfileInt(kS, "Speed", 0), 320) << c.name;
    EXPECT_EQ(store.GetProfileString(kS, "Label", "none"), "none") << c.name;
    EXPECT_EQ(FileText(profile), before) << c.name;
    // One line break means one message, although two writes failed. The message must also name the
    // profile, so that the user can find the file.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.name << ": " << said;
    EXPECT_NE(said.find(profile.string()), std::string::npos) << c.name << ": " << said;
    // No temporary file is left behind.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++files;
    // The one entry allowed is the file notafolder in the first case and the profile itself in the
    // others.
    EXPECT_LE(files, 1u) << c.name;

    c.mendIt(folder.Path(), store);
    // Writes an unrelated key. The earlier changes must travel with it, the new Speed as well as
    // the deletion of Label, which a store that saves only the current key would lose.
    EXPECT_TRUE(store.WriteProfileString(kS, "Other", "1")) << c.name;
    SettingsStore reread(profile);
    EXPECT_EQ(reread.GetProfileInt(kS, "Speed", 0), 320) << c.name << ": the missed write reaches the file";
    EXPECT_EQ(reread.GetProfileString(kS, "Label", "none"), "none") << c.name;
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
  }
}

TEST(SettingsStore, TextsThatWouldBreakTheLineAreRefused) {
  ScratchFolder folder;
  SettingsStore store(folder / "sorvel.INI");
  ASSERT_TRUE(store.WriteProfileString(kS, "Label", "/music/a.spc"));
  struct Case {
    std::string key;
    // A std::string can carry the NUL in one of the values below; a plain pointer would end the
    // text there.
    std::string value;
  };
  const std::vector<Case> cases{
      {"PlaySPC", "/tmp/x.spc\nBMPFile=/evil.bmp"},
      {"PlaySPC", "/tmp/x.spc\r[Other]"},
      {"PlaySPC", std::string("a\0b", 3)},
      {"Bad\nKey", "1"},
      {"Key=Value", "1"},
      {"", "1"},
      {" ", "1"},
      {"[Section]", "1"},
      {";Comment", "1"},
  };
  // A line break in a value would start a line of its own, and the first case would smuggle in a
  // BMPFile key. Keys are refused when they hold a line break or an equals sign, start like a
  // section or a comment, or are empty once blanks are trimmed. The same holds for a section name
  // that is empty or contains the closing bracket.
  for (const Case& c : cases) EXPECT_FALSE(store.WriteProfileString(kS, c.key, c.value)) << c.key;
  EXPECT_FALSE(store.WriteProfileString("Bad]Section", "Key", "1"));
  EXPECT_FALSE(store.WriteProfileString("", "Key", "1"));
  EXPECT_EQ(store.GetProfileString(kS, "BMPFile", "none"), "none");
  // The refused writes must leave the file as it was, with the one valid line from the start.
  EXPECT_EQ(FileText(store.Path()), "[Settings]\nLabel=/music/a.spc\n");
}

TEST(SettingsStore, TheFileModeIsKeptAcrossARewrite) {
  ScratchFolder folder;
  SettingsStore store(folder / "sorvel.INI");
  ASSERT_TRUE(store.WriteProfileString(kS, "A", "1"));
  ::chmod(store.Path().c_str(), 0640);
  // A rewrite puts a new file in the place of the old one, so the mode survives only if the store
  // carries it over. 0640 differs from both 0600 and the 0644 that a common umask gives, so
  // neither could pass by chance.
  ASSERT_TRUE(store.WriteProfileString(kS, "A", "2"));
  struct stat info {};
  ASSERT_EQ(::stat(store.Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(SettingsStore, AMemoryStoreNeverTouchesAFile) {
  ScratchFolder folder;
  const auto before = std::filesystem::current_path();
  // Moves into an empty folder, so that a file written under a relative name would show up there.
  // The store's block ends before the check, which covers its destructor as well. The working
  // folder belongs to the whole process and is put back before the scratch folder goes away.
  std::filesystem::current_path(folder.Path());
  {
    SettingsStore store;
    EXPECT_TRUE(store.Path().empty());
    EXPECT_TRUE(store.WriteProfileString(kS, "spclength", "120"));
    EXPECT_EQ(store.GetProfileInt(kS, "spclength", 0), 120);
  }
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(SettingsStore, TheDefaultProfileFollowsXdgConfigHome) {
  // An unset variable is saved as an empty text. For the default path the two mean the same, as
  // the second and third cases below show.
  const std::string savedXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  // HOME must be set, because a std::string cannot be made from a null pointer.
  const std::string home = std::getenv("HOME");
  struct Case {
    std::optional<std::string> xdg;
    std::filesystem::path expected;
  };
  const std::vector<Case> cases{
      {"/custom/config", "/custom/config/sorvel/sorvel.INI"},
      {std::nullopt, std::filesystem::path(home) / ".config/sorvel/sorvel.INI"},
      {"", std::filesystem::path(home) / ".config/sorvel/sorvel.INI"},
      {"relative/config", std::filesystem::path(home) / ".config/sorvel/sorvel.INI"},  // XDG wants absolute paths
  };
  // Only an absolute XDG_CONFIG_HOME is used; unset, empty and relative ones all lead to .config
  // under HOME. The path is worked out anew on each call, so a change of the variable takes effect
  // at once.
  for (const Case& c : cases) {
    if (c.xdg) {
      ::setenv("XDG_CONFIG_HOME", c.xdg->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_EQ(SettingsStore::DefaultProfilePath(), c.expected) << c.xdg.value_or("(unset)");
  }
  ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}

TEST(SettingsStore, TheAppStoreIsMadeOnceOverTheDefaultProfile) {
  SettingsStore& first = AppSettings();
  // Equal addresses show that both calls give the same store, so all callers share one set of
  // values in memory.
  EXPECT_EQ(&first, &AppSettings());
  EXPECT_EQ(first.Path(), SettingsStore::DefaultProfilePath());
  ASSERT_TRUE(first.WriteProfileString(kS, "SPCCORE", "0"));
  // The exact text holds only if no profile stood at the default path before, since a write keeps
  // whatever other keys it finds. A further test that writes through AppSettings in this program
  // would have to allow for that.
  EXPECT_EQ(FileText(SettingsStore::DefaultProfilePath()), "[Settings]\nSPCCORE=0\n");
}

}  // namespace
}  // namespace sorvel
