// What a connection's topic does to the player: requests left in the settings,
// the two commands that act at once, the cut of long topics, the error texts.
#include "playback/remote_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_store.h"
#include "support/scratch_folder.h"
#include "support/scratch_home.h"

SORVEL_USE_SCRATCH_HOME();

namespace sorvel::test {
namespace {

class RecordingTarget : public RemoteCommandTarget {
 public:
  void RemotePlay() override { ++plays; }
  void RemoteQuit() override { ++quits; }
  void RemoteShowWindow() override { ++shows; }
  int plays = 0;
  int quits = 0;
  int shows = 0;
};

constexpr const char* kRequestKeys[] = {"PlaySPC", "Stop", "Pause", "BMPFile"};

struct TopicCase {
  const char* topic;
  std::map<std::string, std::string> written;  // request keys present afterwards, with their text
  int plays = 0;
  int quits = 0;
};

TEST(RemoteCommand, EachTopicLeavesItsRequestsAndCallsItsCommand) {
  const std::vector<TopicCase> cases = {
      {"stop", {{"Stop", "1"}}},
      {"STOP", {{"Stop", "1"}}},
      {"Pause", {{"Pause", "1"}}},
      {"play", {}, 1, 0},
      {"PlAy", {}, 1, 0},
      {"quit", {}, 0, 1},
      {"QUIT", {}, 0, 1},
      // Six characters or more is a file to play, whatever it says.
      {"resume", {{"PlaySPC", "resume"}}},
      {"/music/song.spc", {{"PlaySPC", "/music/song.spc"}}},
      {"stopit", {{"PlaySPC", "stopit"}}},
      // Five characters or fewer that are no command word do nothing.
      {"a.spc", {}},
      {"stop ", {}},
      {"", {}},
      // The length counts characters, not bytes: five two-byte letters are still a bare name.
      {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4", {}},
      {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4x", {{"PlaySPC", "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4x"}}},
      // A skin command is never a song, and a picture that is not there is not kept.
      {"bmp:/skins/missing.bmp", {}},
      {"BMP /missing.bmp", {}},
      {"bmp", {}},
      {"bmp:", {}},
  };
  for (const TopicCase& c : cases) {
    ScratchFolder folder;
    SettingsStore settings(folder / "sorvel.INI");
    RecordingTarget target;
    HandleRemoteTopic(c.topic, settings, target);
    for (const char* key : kRequestKeys) {
      const auto expected = c.written.find(key);
      const std::string absent = "<absent>";
      EXPECT_EQ(settings.GetProfileString(kSettingsSection, key, absent),
                expected == c.written.end() ? absent : expected->second)
          << "topic \"" << c.topic << "\", key " << key;
    }
    EXPECT_EQ(target.plays, c.plays) << "topic \"" << c.topic << "\"";
    EXPECT_EQ(target.quits, c.quits) << "topic \"" << c.topic << "\"";
  }
}

TEST(RemoteCommand, ASkinCommandStoresAnExistingPictureAndChangesNothingElse) {
  ScratchFolder folder;
  const std::string picture = (folder / "blue skin.bmp").string();
  std::FILE* file = std::fopen(picture.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("BM", file);
  std::fclose(file);
  struct SkinCase {
    std::string topic;
    std::string stored;  // "BMPFile" afterwards
  };
  const std::vector<SkinCase> cases = {
      {"bmp:" + picture, picture},
      {"BMP " + picture, picture},
      {"bmp:" + folder.Path().string(), "/old.bmp"},  // a folder is no picture
      {"bmp:" + picture + ".gone", "/old.bmp"},
      {"bmp", "/old.bmp"},
  };
  for (const SkinCase& c : cases) {
    SettingsStore settings(folder / "sorvel.INI");
    ASSERT_TRUE(settings.WriteProfileString(kSettingsSection, "BMPFile", "/old.bmp"));
    ASSERT_TRUE(settings.WriteProfileString(kSettingsSection, "PlaySPC", "/music/playing.spc"));
    RecordingTarget target;
    HandleRemoteTopic(c.topic, settings, target);
    EXPECT_EQ(settings.GetProfileString(kSettingsSection, "BMPFile"), c.stored) << c.topic;
    EXPECT_EQ(settings.GetProfileString(kSettingsSection, "PlaySPC"), "/music/playing.spc")
        << c.topic << ": the skin command was queued as a song";
    EXPECT_EQ(settings.GetProfileString(kSettingsSection, "Stop", "<absent>"), "<absent>") << c.topic;
    EXPECT_EQ(target.plays + target.quits + target.shows, 0) << c.topic;
  }
}

TEST(RemoteCommand, AStoredRequestSurvivesInTheProfileFile) {
  // The tick that acts on a request may belong to a store that reads the file afresh.
  ScratchFolder folder;
  {
    SettingsStore settings(folder / "sorvel.INI");
    RecordingTarget target;
    HandleRemoteTopic("/music/next.spc", settings, target);
  }
  SettingsStore reread(folder / "sorvel.INI");
  EXPECT_EQ(reread.GetProfileString(kSettingsSection, "PlaySPC"), "/music/next.spc");
}

TEST(RemoteCommand, ATopicThatCannotBeStoredChangesNothing) {
  // A line break cannot be stored in the profile; the request is dropped, nothing else is touched.
  ScratchFolder folder;
  SettingsStore settings(folder / "sorvel.INI");
  ASSERT_TRUE(settings.WriteProfileString(kSettingsSection, "PlaySPC", "/music/old.spc"));
  RecordingTarget target;
  HandleRemoteTopic("/music/a\nb.spc", settings, target);
  EXPECT_EQ(settings.GetProfileString(kSettingsSection, "PlaySPC"), "/music/old.spc");
}

TEST(RemoteCommand, TopicsAreCutToNinetyNineCharacters) {
  const std::string e = "\xc3\xa9";  // one character, two bytes
  struct CutCase {
    std::string topic;
    std::string expected;
  };
  std::string hundredE, ninetyNineE;
  for (int i = 0; i < 100; ++i) hundredE += e;
  for (int i = 0; i < 99; ++i) ninetyNineE += e;
  const std::vector<CutCase> cases = {
      {std::string(120, 'x'), std::string(99, 'x')},
      {std::string(99, 'x'), std::string(99, 'x')},
      {std::string(98, 'x'), std::string(98, 'x')},
      {std::string(98, 'a') + e + "b", std::string(98, 'a') + e},
      {hundredE, ninetyNineE},
      {"stop", "stop"},
      {"", ""},
  };
  for (const CutCase& c : cases) {
    EXPECT_EQ(CutTopic(c.topic), c.expected) << "topic of " << c.topic.size() << " bytes";
  }
}

TEST(RemoteCommand, ErrorTextsFollowTheLibraryCodes) {
  struct ErrorCase {
    uint32_t code;
    const char* reason;
    const char* text;
  };
  const ErrorCase cases[] = {
      {0x4000, "", "A request for a synchronous advise transaction has timed out."},
      {0x4003, "ignored",
       "A DDEML function was called without first calling the DdeInitialize function,\n\ror an invalid instance "
       "identifier\n\rwas passed to a DDEML function."},
      {0x400C, "", "An internal call to the PostMessage function has failed. "},
      {0x4011, "",
       "An invalid transaction identifier was passed to a DDEML function.\n\rOnce the application has returned "
       "from an XTYP_XACT_COMPLETE callback,\n\rthe transaction identifier for that callback is no longer valid."},
      {0x3FFF, "", "Unrecognised error type."},
      {0x4012, "", "Unrecognised error type."},
      {0, "Address already in use", "Unrecognised error type.\nAddress already in use"},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(DdeErrorText(c.code, c.reason), c.text) << "code " << std::hex << c.code;
  }
}

}  // namespace
}  // namespace sorvel::test
