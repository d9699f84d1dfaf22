// The desktop extras on a desktop of their own: the About box and its fire, the
// volume slider against the stream's volume, the level bars while a song plays,
// and the media-player interface on the session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>
#include <string>
#include <thread>

#include "gui_session.h"
#include "player_test_support.h"

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

// The fraction of pixels that differ between the same rectangle of two screenshots; -1 when unreadable.
double DifferentPixels(const std::filesystem::path& a, const std::filesystem::path& b, int x, int y, int width,
                       int height) {
  const Picture pa = ReadPicture(a, x, y, width, height), pb = ReadPicture(b, x, y, width, height);
  // A picture that can't be read differs in size or is empty, and both end here, which also keeps
  // the division below away from zero. The callers ask for more than a positive share, so -1 reads
  // as "no change seen" and a poll tries again.
  if (pa.Empty() || pa.pixels.size() != pb.pixels.size()) return -1;
  size_t differ = 0;
  for (size_t i = 0; i < pa.pixels.size(); ++i) differ += !(pa.pixels[i] == pb.pixels[i]);
  return static_cast<double>(differ) / pa.pixels.size();
}

// The number of pixels of a rectangle whose red is above 128 and blue below 64.
int RedPixels(const std::filesystem::path& file, int x, int y, int width, int height) {
  int count = 0;
  // Green isn't looked at, so red, orange and yellow count alike, while white and grey drop out
  // through their blue. A picture without pixels gives 0.
  for (const Rgb& pixel : ReadPicture(file, x, y, width, height).pixels) count += pixel.r > 128 && pixel.b < 64;
  return count;
}

// Drives the box by keyboard alone and judges the fire from two screenshots: the first must show
// flames, the second must differ from it. The player gets no song and no sound server, as neither
// plays a part here.
TEST(Extras, AboutBoxOpensWithAFireThatBurns) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const pid_t pid = session.StartPlayer({});
  const auto player = WaitForPlayerWindow(session, pid);
  ASSERT_TRUE(player) << session.PlayerOutput(0);

  ASSERT_TRUE(session.Key(*player, "F4"));
  // The name is an extended regular expression, so ^ and $ pin the whole title, and the pid keeps
  // windows of other processes out. The same query later tells that the box has gone.
  WindowQuery about;
  about.pid = pid;
  about.name = "^About Sorvel$";
  const auto box = session.WaitForWindow(about);
  ASSERT_TRUE(box) << "F4 shows no About box";
  const auto g = session.Geometry(*box);
  ASSERT_TRUE(g);
  // The rectangles below are counted from the window's corner, so a box of another size would make
  // the pixel checks look at the wrong place.
  EXPECT_EQ(g->width, 283);
  EXPECT_EQ(g->height, 277);

  // The fire lies in the top left corner: 88 x 34 pixels from (6, 4).
  const std::filesystem::path first = session.Root() / "about-1.png", second = session.Root() / "about-2.png";
  // Each try overwrites the first picture, so on success the file holds the very frame that showed
  // flames. The rectangle has 88 x 17 = 1496 pixels, of which at least 21 must be red.
  ASSERT_TRUE(GuiSession::WaitUntil(
      [&] {
        // Flames in the upper half of the fire, not only its base line.
        return session.Screenshot(*box, first) && RedPixels(first, 6, 4, 88, 17) > 20;
      },
      10s, 100ms))
      << "the fire never rises";
  ASSERT_TRUE(session.Screenshot(*box, second));
  // Of 88 x 34 = 2992 pixels, 5% is 149.6, so at least 150 must have changed between the two
  // frames.
  EXPECT_GT(DifferentPixels(first, second, 6, 4, 88, 34), 0.05) << "the fire does not move";

  // Enter is OK: the box goes, the player stays.
  ASSERT_TRUE(session.Key(*box, "Return"));
  EXPECT_TRUE(session.WaitForNoWindow(about));
  // IsRunning collects the exit status of a process that has ended, so after a false here
  // WaitForExit below would find no child and return nullopt.
  EXPECT_TRUE(session.IsRunning(pid));
  ASSERT_TRUE(session.Key(*player, "Escape"));
  EXPECT_EQ(session.WaitForExit(pid), 0) << session.PlayerOutput(0);
}

// Our stream's index and its volume in percent (first channel, and the second), from pactl.
struct SinkInput {
  // Kept as text, since it is only compared with other indexes and handed back to pactl.
  std::string index;
  // -1 means that no volume has been read yet. A stream with one channel leaves the right value at
  // -1.
  int percent = -1;
  int right = -1;
};
// Reads pactl's long listing block by block. The owner's pid and the volume stand on separate
// lines of a block, so the values are gathered first and the block is judged when the next one
// starts or the text ends. Returns nullopt when pactl fails or no block carries the pid; with
// several matches the last one wins.
std::optional<SinkInput> OurSinkInput(const GuiSession& session, pid_t pid) {
  const auto out = session.Capture({"pactl", "list", "sink-inputs"});
  if (!out) return std::nullopt;
  std::istringstream lines(*out);
  SinkInput current;
  bool ours = false;
  std::optional<SinkInput> found;
  auto finish = [&] {
    if (ours && !current.index.empty()) found = current;
  };
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Sink Input #", 0) == 0) {
      // Closes the block before this header. At the first header nothing has been gathered, so the
      // call does nothing.
      finish();
      // "Sink Input #" has 12 characters, so "Sink Input #42" leaves "42". The right channel falls
      // back to its default of -1.
      current = {line.substr(12), -1};
      ours = false;
    } else if (line.find("application.process.id = \"" + std::to_string(pid) + "\"") != std::string::npos) {
      // The search text includes both quotes, so pid 123 does not match a stream of pid 1234.
      ours = true;
    } else if (line.find("Volume:") != std::string::npos && current.percent < 0 &&
               line.find('%') != std::string::npos) {
      // For "front-left: 52429 /  80% / -5.81 dB,   front-right: 26214 /  40% / ..." the text
      // between the first slash and the next % is "  80", and atoi skips the blanks to give 80.
      const size_t slash = line.find('/');
      const size_t percent = line.find('%', slash);
      if (slash != std::string::npos && percent != std::string::npos) {
        current.percent = std::atoi(line.substr(slash + 1, percent - slash - 1).c_str());
        // Starting at the comma steps over the slash before the decibel value, so the next slash
        // belongs to the second channel (40 in the example). Without a comma or a second slash the
        // searches return npos and the right value stays unset.
        const size_t second = line.find('/', line.find(',', percent));
        const size_t secondPercent = line.find('%', second);
        if (second != std::string::npos && secondPercent != std::string::npos)
          current.right = std::atoi(line.substr(second + 1, secondPercent - second - 1).c_str());
      }
    }
  }
  // The last block has no header after it, so it must be closed here.
  finish();
  return found;
}

// Starts the player on the demo song and returns its window once sound is heard. The pid is handed
// out before the first wait, so the caller has it even when nullopt comes back. ADD_FAILURE stands
// in for an ASSERT, which can't be used in a function that returns a value.
std::optional<std::string> StartPlaying(GuiSession& session, pid_t& pid) {
  pid = session.StartPlayer({GuiSession::DemoSong().string()});
  const auto window = WaitForPlayerWindow(session, pid);
  if (!window) return window;
  if (!WaitForSound(session)) {
    ADD_FAILURE() << "the demo song does not play";
    return std::nullopt;
  }
  return window;
}

// The volume slider (1025) lies at x 84..195, y 65..84 of the player window.
constexpr int kVolumeLeft = 84, kVolumeTop = 65, kVolumeWidth = 111, kVolumeHeight = 19;

// Checks both directions on one stream: a click on the slider must change the server's volume, and
// a change made through pactl must move the thumb. It then stops and restarts the song to see that
// the level of each channel carries over to a new stream.
TEST(Extras, VolumeSliderAndTheStreamVolumeFollowEachOther) {
  GuiSession session;
  SORVEL_REQUIRE_SESSION(session);
  pid_t pid = 0;
  const auto player = StartPlaying(session, pid);
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  // The polls below assign to this variable again and again, and it is empty whenever a lookup
  // finds nothing. That is why an ASSERT on the poll comes before the code that reads through it.
  std::optional<SinkInput> stream;
  ASSERT_TRUE(GuiSession::WaitUntil([&] { return (stream = OurSinkInput(session, pid)) && stream->percent >= 0; }))
      << "no stream of ours on the server";
  EXPECT_EQ(stream->percent, 100);

  // A click at a quarter of the slider sets the stream to about a quarter.
  ASSERT_TRUE(GuiSession::WaitUntil(
      [&] {
        // With 111 / 4 = 27 and 19 / 2 = 9 the click lands at (111, 74) in the window, 27 of 111
        // pixels along, or about 24%. The click is repeated on each try, so one that came too
        // early does no harm; 10 to 40% leaves room for the thumb's width.
        session.ClickIn(*player, kVolumeLeft + kVolumeWidth / 4, kVolumeTop + kVolumeHeight / 2);
        stream = OurSinkInput(session, pid);
        return stream && stream->percent < 40;
      },
      10s, 300ms))
      << "the slider does not move the stream's volume (now " << (stream ? stream->percent : -1) << "%)";
  EXPECT_GT(stream->percent, 10);

  // Another program sets the volume: the slider's thumb moves.
  const std::filesystem::path before = session.Root() / "volume-before.png",
                              after = session.Root() / "volume-after.png";
  ASSERT_TRUE(session.Screenshot(*player, before));
  ASSERT_TRUE(session.Capture({"pactl", "set-sink-input-volume", stream->index, "90%"}));
  // The slider covers 111 x 19 = 2109 pixels, so more than 42 of them must differ from the picture
  // taken at a quarter.
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        return session.Screenshot(*player, after) &&
               DifferentPixels(before, after, kVolumeLeft, kVolumeTop, kVolumeWidth, kVolumeHeight) > 0.02;
      },
      5s, 100ms))
      << "the slider does not follow pactl";
  // The slider's thumb now stands in the right part.
  const Picture thumb = ReadPicture(after, kVolumeLeft, kVolumeTop + kVolumeHeight / 2, kVolumeWidth, 1);
  // One row through the middle of the slider. The size check proves that the picture was read and
  // keeps the loop below within its pixels.
  ASSERT_EQ(thumb.pixels.size(), static_cast<size_t>(kVolumeWidth));
  int brightest = -1, best = -1;
  for (int x = 0; x < kVolumeWidth; ++x) {
    const int g = thumb.pixels[x].g;
    // The strict comparison keeps the leftmost of equally bright columns, so a wide thumb is
    // placed by its left edge.
    if (g > best) best = g, brightest = x;
  }
  // 111 * 3 / 4 is 83 in whole numbers, so the thumb must start at column 84 or later after the
  // 90% set above.
  EXPECT_GT(brightest, kVolumeWidth * 3 / 4) << "thumb at " << brightest;

  // The player keeps its volume and balance: the stream of the next start gets them,
  // though this server restores no volumes of its own.
  ASSERT_TRUE(session.Capture({"pactl", "set-sink-input-volume", stream->index, "80%", "40%"}));
  // Two different levels make volume and balance tell apart later. The wait makes sure the server
  // reports them before the song is stopped.
  ASSERT_TRUE(GuiSession::WaitUntil([&] { return (stream = OurSinkInput(session, pid)) && stream->right == 40; }));
  // A copy, because the variable is emptied and refilled below while the old index is still needed
  // for the comparison.
  const std::string first = stream->index;
  ASSERT_TRUE(session.Key(*player, "v"));
  // The old stream must be gone before Play, or the next lookup could still find it.
  ASSERT_TRUE(GuiSession::WaitUntil([&] { return !OurSinkInput(session, pid); })) << "Stop left the stream open";
  ASSERT_TRUE(session.Key(*player, "x"));
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        stream = OurSinkInput(session, pid);
        // The new index proves that this is another stream and not the old one with its volume
        // intact. One percent either way allows for rounding.
        return stream && stream->index != first && std::abs(stream->percent - 80) <= 1 &&
               std::abs(stream->right - 40) <= 1;
      },
      10s))
      << "the new stream is at " << (stream ? stream->percent : -1) << "% / " << (stream ? stream->right : -1) << "%";
  ASSERT_TRUE(session.Key(*player, "Escape"));
  EXPECT_EQ(session.WaitForExit(pid), 0);
}

// Reads the bars from screenshots: red pixels while the song sounds, then a dark display after
// Stop.
TEST(Extras, LevelBarsLightWhileASongPlays) {
  GuiSession session;
  SORVEL_REQUIRE_SESSION(session);
  pid_t pid = 0;
  const auto player = StartPlaying(session, pid);
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  // The level display (1027): x 13..25, y 37..86; lit bars are red to yellow.
  const std::filesystem::path shot = session.Root() / "level.png";
  // The area has 12 x 49 = 588 pixels, and more than 48 must be lit, the equal of four full rows.
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] { return session.Screenshot(*player, shot) && RedPixels(shot, 13, 37, 12, 49) > 12 * 4; }, 10s, 100ms))
      << "no bars are lit";
  // Stop: the display drops to dark and stays so.
  ASSERT_TRUE(session.Key(*player, "v"));
  // Dark means that no pixel has red or green above 64; blue isn't looked at. A failed screenshot
  // counts as not dark, so the poll goes on.
  auto dark = [&] {
    if (!session.Screenshot(*player, shot)) return false;
    for (const Rgb& pixel : ReadPicture(shot, 13, 37, 12, 49).pixels) {
      if (pixel.r > 64 || pixel.g > 64) return false;
    }
    return true;
  };
  EXPECT_TRUE(GuiSession::WaitUntil(dark, 5s, 100ms)) << "the level display stays lit after Stop";
  std::this_thread::sleep_for(1200ms);  // past the next tick
  // Asked once and not polled: a poll would wait for the bars to go out again and hide that they
  // had lit up.
  EXPECT_TRUE(dark()) << "the level display lit again while stopped";
  ASSERT_TRUE(session.Key(*player, "Escape"));
  EXPECT_EQ(session.WaitForExit(pid), 0);
}

// A private session bus for one test: dbus-daemon on a socket in the session's folder.
class PrivateBus {
 public:
  // The bus keeps a reference to the session, so the session must be declared first. It is then
  // destroyed last, and the daemon has stopped before the session's folder is removed.
  explicit PrivateBus(const GuiSession& session) : session_(session) {
    const std::filesystem::path socket = session.Root() / "run" / "session-bus";
    address_ = "unix:path=" + socket.string();
    ChildOptions options = session.Environment();
    options.stderr_file = session.Root() / "dbus-daemon.err";
    // With --nofork the daemon stays the process that was started, so the destructor's StopChild
    // reaches it.
    pid_ = StartChild({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_}, options);
    // The result is not used here: the socket file only shows that the daemon has got this far,
    // and Up() asks it a real question.
    if (pid_ > 0) GuiSession::WaitUntil([&] { return std::filesystem::exists(socket); }, 5s);
  }
  ~PrivateBus() {
    if (pid_ > 0) StopChild(pid_);
  }
  // GetId is answered by the bus itself, so this works before a player has connected.
  bool Up() const {
    return pid_ > 0 && Call({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetId"})
                           .has_value();
  }
  const std::string& Address() const { return address_; }
  // Runs a bus tool against this bus; its output, or nullopt when it failed.
  std::optional<std::string> Call(const std::vector<std::string>& argv) const {
    // GuiSession::Capture can't serve here, as it runs tools with a bus address that leads
    // nowhere. The override points --session at this daemon.
    ChildOptions options = session_.Environment({{"DBUS_SESSION_BUS_ADDRESS", address_}});
    // One file serves all calls: RunChild waits for the tool, and the output is read before the
    // next call can overwrite it.
    options.stdout_file = session_.Root() / "bus-call.out";
    if (RunChild(argv, options, 10s) != 0) return std::nullopt;
    return ReadWholeFile(options.stdout_file);
  }
  // gdbus prints the value as a variant in a tuple, such as "(<'Playing'>,)", which is why callers
  // search for the text with its quotes.
  std::optional<std::string> PlayerProperty(const std::string& name) const {
    return Call({"gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.sorvel", "--object-path",
                 "/org/mpris/MediaPlayer2", "--method", "org.freedesktop.DBus.Properties.Get",
                 "org.mpris.MediaPlayer2.Player", name});
  }
  // --print-reply makes dbus-send wait for the answer, so a method that is refused shows as a
  // failed call. Without it the tool would end as soon as the message was sent.
  bool Send(const std::string& method) const {
    return Call({"dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.sorvel",
                 "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player." + method})
        .has_value();
  }

 private:
  const GuiSession& session_;
  std::string address_;
  pid_t pid_ = -1;
};

// Each command is checked twice, by the sound on the test's server and by the status told on the
// bus, so that neither can change without the other.
TEST(Extras, MediaPlayerInterfacePausesAndResumesTheSong) {
  GuiSession session;
  SORVEL_REQUIRE_SESSION(session);
  PrivateBus bus(session);
  ASSERT_TRUE(bus.Up()) << ReadWholeFile(session.Root() / "dbus-daemon.err");

  // The address must be passed in explicitly: the session's own environment names a socket that
  // doesn't exist.
  const pid_t pid =
      session.StartPlayer({GuiSession::DemoSong().string()}, {{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}});
  const auto player = WaitForPlayerWindow(session, pid);
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  // A failed call becomes an empty text that matches no status, so the polls just try again.
  auto status = [&] { return bus.PlayerProperty("PlaybackStatus").value_or(""); };
  ASSERT_TRUE(GuiSession::WaitUntil([&] { return status().find("'Playing'") != std::string::npos; }))
      << "status: " << status();
  const std::string metadata = bus.PlayerProperty("Metadata").value_or("");
  // The file is called sorvel-demo.spc, so this title can't have been made from its name.
  EXPECT_NE(metadata.find("'xesam:title': <'Lantern Waltz'>"), std::string::npos) << metadata;
  // MPRIS wants the length as a 64-bit integer in microseconds. Only the type is checked, not the
  // value.
  EXPECT_NE(metadata.find("'mpris:length': <int64 "), std::string::npos) << metadata;

  ASSERT_TRUE(bus.Send("PlayPause"));
  EXPECT_TRUE(WaitForSilence(session)) << "PlayPause does not pause the song";
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return status().find("'Paused'") != std::string::npos; })) << status();

  ASSERT_TRUE(bus.Send("PlayPause"));
  EXPECT_TRUE(WaitForSound(session)) << "PlayPause does not resume the song";
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return status().find("'Playing'") != std::string::npos; })) << status();

  ASSERT_TRUE(bus.Send("Stop"));
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return status().find("'Stopped'") != std::string::npos; })) << status();
  ASSERT_TRUE(session.Key(*player, "Escape"));
  EXPECT_EQ(session.WaitForExit(pid), 0);
}

// The first number after "<int64 " or "<" in a gdbus reply such as "(<int64 1500000>,)", or -1.
double NumberInReply(const std::optional<std::string>& reply) {
  if (!reply) return -1;
  const size_t open = reply->find('<');
  // When '<' is missing, the search starts at npos and finds nothing either, so the next line
  // covers both.
  const size_t close = reply->find('>', open);
  if (open == std::string::npos || close == std::string::npos) return -1;
  size_t start = reply->rfind(' ', close);  // after a type ("int64 ") when there is one
  // In "(<int64 1500000>,)" the last blank before '>' is at 7, so the number is the 7 characters
  // from 8 on. "(<0.5>,)" has no blank there, so the number starts right after '<' and gives 0.5.
  if (start == std::string::npos || start < open) start = open;
  return std::atof(reply->substr(start + 1, close - start - 1).c_str());
}

// The track id in a gdbus reply of Metadata, or "".
std::string TrackIdInReply(const std::optional<std::string>& reply) {
  if (!reply) return {};
  const size_t key = reply->find("'mpris:trackid': <objectpath '");
  if (key == std::string::npos) return {};
  // The search text is 30 characters long, its last one the opening quote, so this is the first
  // character of the id, which runs to the closing quote.
  const size_t start = key + 30;
  return reply->substr(start, reply->find('\'', start) - start);
}

// Needs no key presses: playing, volume, opening a file and stopping go over the bus, and the
// results are read from the bus, pactl and the player's profile. Position is in microseconds, so
// the 2e6 below is two seconds of play.
TEST(Extras, MediaPlayerInterfaceTellsTheTimeSetsOurVolumeAndOpensAFile) {
  GuiSession session;
  SORVEL_REQUIRE_SESSION(session);
  PrivateBus bus(session);
  ASSERT_TRUE(bus.Up()) << ReadWholeFile(session.Root() / "dbus-daemon.err");
  const pid_t pid =
      session.StartPlayer({GuiSession::DemoSong().string()}, {{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}});
  ASSERT_TRUE(WaitForPlayerWindow(session, pid)) << session.PlayerOutput(0);
  ASSERT_TRUE(GuiSession::WaitUntil(
      [&] { return bus.PlayerProperty("PlaybackStatus").value_or("").find("'Playing'") != std::string::npos; }));

  // Position: the elapsed time, counting on.
  ASSERT_TRUE(GuiSession::WaitUntil([&] { return NumberInReply(bus.PlayerProperty("Position")) >= 2e6; }, 8s))
      << "Position does not follow the elapsed time: " << bus.PlayerProperty("Position").value_or("");

  // Volume: our stream's, and setting it sets the stream.
  ASSERT_TRUE(GuiSession::WaitUntil([&] { return OurSinkInput(session, pid).has_value(); }, 5s));
  // "<0.5>" is GVariant text for a variant that holds a double, the form in which Properties.Set
  // takes its value.
  ASSERT_TRUE(bus.Call({"gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.sorvel", "--object-path",
                        "/org/mpris/MediaPlayer2", "--method", "org.freedesktop.DBus.Properties.Set",
                        "org.mpris.MediaPlayer2.Player", "Volume", "<0.5>"}));
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        const auto stream = OurSinkInput(session, pid);
        return stream && stream->percent == 50;
      },
      5s))
      << "setting Volume to 0.5 does not set our stream to 50%";
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        const double volume = NumberInReply(bus.PlayerProperty("Volume"));
        // A small range and not an exact 0.5, because PulseAudio keeps volumes as whole steps. A
        // failed call gives -1 and lies outside it.
        return volume > 0.49 && volume < 0.51;
      },
      5s))
      << "Volume: " << bus.PlayerProperty("Volume").value_or("");

  // OpenUri: another file plays as a new track.
  const std::string firstTrack = TrackIdInReply(bus.PlayerProperty("Metadata"));
  // With an empty id here, the comparison below would accept the old track as a new one.
  ASSERT_FALSE(firstTrack.empty());
  // The blank in the name is on purpose: the URI carries it as %20, and the profile must show the
  // plain path, so the player has to decode it.
  const std::filesystem::path other = session.Root() / "other song.spc";
  std::filesystem::copy_file(GuiSession::DemoSong(), other);
  gchar* uri = g_filename_to_uri(other.c_str(), nullptr, nullptr);
  ASSERT_TRUE(bus.Call({"gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.sorvel", "--object-path",
                        "/org/mpris/MediaPlayer2", "--method", "org.mpris.MediaPlayer2.Player.OpenUri", uri}));
  g_free(uri);
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] { return ReadWholeFile(session.Profile()).find("Label=" + other.string()) != std::string::npos; }, 5s))
      << "OpenUri did not play the file";
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        const std::string track = TrackIdInReply(bus.PlayerProperty("Metadata"));
        return !track.empty() && track != firstTrack;
      },
      5s))
      << "the new song kept the track id " << firstTrack;
  EXPECT_TRUE(WaitForSound(session));
  // gdbus ends with an error when the method is refused, which Call turns into nullopt.
  EXPECT_FALSE(bus.Call({"gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.sorvel", "--object-path",
                         "/org/mpris/MediaPlayer2", "--method", "org.mpris.MediaPlayer2.Player.OpenUri",
                         "http://example.org/a.spc"}))
      << "an http URI was answered as played";
  ASSERT_TRUE(bus.Send("Stop"));
  // A second start of the program carries the command to end the first. Its own exit code is not
  // looked at; the next line checks that of the first.
  session.RunPlayer({"quit"}, 10s);
  EXPECT_EQ(session.WaitForExit(pid), 0);
}

TEST(Extras, WebBrowserOpensTheStartPage) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const pid_t pid = session.StartPlayer({});
  const auto player = WaitForPlayerWindow(session, pid);
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  ASSERT_TRUE(session.Key(*player, "alt+t"));
  WindowQuery browser;
  browser.pid = pid;
  browser.name = "^Sorvel Web - Sorvel Start Page$";
  const auto window = session.WaitForWindow(browser, 30s);
  ASSERT_TRUE(window) << "no browser window with the start page's title; " << session.PlayerOutput(0);
  // With nothing stored, the window opens 300 x 400.
  const auto g = session.Geometry(*window);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 300);
  EXPECT_EQ(g->height, 400);
  // The page itself is drawn: the start page is black with green text.
  const std::filesystem::path shot = session.Root() / "browser.png";
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        if (!session.Screenshot(*window, shot)) return false;
        // One pixel stands for the page: the middle of the 300-pixel width, well below the address
        // field.
        const auto p = GuiSession::Pixel(shot, 150, 300);
        return p && p->r < 40 && p->g < 40 && p->b < 40;
      },
      20s, 200ms))
      << "the start page is not shown";

  // The browser's keys are its own: F1 does not open the player's options, and Enter or
  // keypad Enter in the address field goes to the typed address (local pages too).
  ASSERT_TRUE(session.Key(*window, "F1"));
  WindowQuery options;
  options.pid = pid;
  options.name = "^Configure Sorvel$";
  // When all is well this waits the full 1.5 seconds, as absence can only be told by waiting.
  EXPECT_FALSE(session.WaitForWindow(options, 1500ms)) << "F1 in the browser opened the player's options";
  for (const auto& [key, title] : {std::pair<std::string, std::string>{"Return", "Typed Page"},
                                   std::pair<std::string, std::string>{"KP_Enter", "Keypad Page"}}) {
    const std::filesystem::path page = session.Root() / (key + ".html");
    // The stream is a temporary, so it is closed and the page written out when the statement ends,
    // before the browser is sent there.
    std::ofstream(page) << "<html><head><title>" << title << "</title></head><body>" << title << "</body></html>";
    ASSERT_TRUE(session.ClickIn(*window, 100, 48));  // the address field
    // Selects the old address, so that the typing replaces it. Key also activates the window, and
    // xdotool type sends to whichever window is active.
    ASSERT_TRUE(session.Key(*window, "ctrl+a"));
    ASSERT_TRUE(session.Capture({"xdotool", "type", "--delay", "10", "file://" + page.string()}));
    ASSERT_TRUE(session.Key(*window, key));
    WindowQuery typed;
    typed.pid = pid;
    typed.name = "^Sorvel Web - " + title + "$";
    EXPECT_TRUE(session.WaitForWindow(typed, 20s)) << key << " in the address field did not go to the page";
  }
  // Nothing reads this picture; it remains only when the session's folder is kept.
  ASSERT_TRUE(session.Screenshot(*window, session.Root() / "browser-typed.png"));
  // The title is now that of the last typed page, so the old query would match nothing and pass at
  // once. The open-ended name matches the browser on whatever page it shows.
  browser.name = "^Sorvel Web - ";
  ASSERT_TRUE(session.Key(*window, "Escape"));
  EXPECT_TRUE(session.WaitForNoWindow(browser));
  ASSERT_TRUE(session.Key(*player, "Escape"));
  EXPECT_EQ(session.WaitForExit(pid), 0);
}

}  // namespace
}  // namespace sorvel::test
