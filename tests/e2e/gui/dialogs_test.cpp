// The options dialog, the tag editor and the core tweak dialog on a desktop of
// their own: what Cancel and Save do to the profile, the core choice dimming
// the other core's branches, the bytes a tag Save writes, Remove acting on
// the file shown, and the tempo and the mutes reaching the sound.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui_session.h"
#include "player_test_support.h"
#include "support/child_process.h"
#include "support/pulse_daemon.h"
#include "support/scratch_home.h"
#include "tools/spc700_assembler.h"
#include "tools/spc_image_builder.h"
#include "support/test_files.h"
#include "ui/dialog_layout.h"

SORVEL_USE_SCRATCH_HOME();

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ui::PixelsOf;

constexpr int kSinkRate = 32000;
constexpr char kOptionsTitle[] = "^Configure Sorvel$";
constexpr char kTagEditorTitle[] = "^SPC File Info Box \\+ ID666 Tag Editor$";
constexpr char kCoreTweakTitle[] = "^Alter SPC Core\\(s\\)$";

std::optional<std::string> WaitForDialog(const GuiSession& session, pid_t pid, const char* title) {
  WindowQuery query;
  query.pid = pid;
  query.name = title;
  const auto window = session.WaitForWindow(query);
  if (!window) return window;
  // Mapped is not yet drawn: wait until the window has its size.
  GuiSession::WaitUntil(
      [&] {
        const auto g = session.Geometry(*window);
        return g && g->width > 100 && g->height > 100;
      },
      5s);
  return window;
}
bool DialogGone(const GuiSession& session, pid_t pid, const char* title) {
  WindowQuery query;
  query.pid = pid;
  query.name = title;
  return session.WaitForNoWindow(query);
}

// Several keys, one after the other, to the window.
bool Keys(const GuiSession& session, const std::string& window, const std::vector<std::string>& keys) {
  session.Activate(window);
  std::vector<std::string> argv = {"xdotool", "key", "--clearmodifiers", "--delay", "80"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  return session.Capture(argv).has_value();
}

// A click at (x, y) of the window's client area. xdotool places the pointer relative to the
// window itself, which stays right under the window manager's decorations.
bool ClickInDialog(const GuiSession& session, const std::string& window, int x, int y) {
  return session
      .Capture({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"})
      .has_value();
}
bool ClickControl(const GuiSession& session, const std::string& window, const ui::LayoutControl& control) {
  const ui::LayoutRect r = PixelsOf(control);
  return ClickInDialog(session, window, r.CentreX(), r.CentreY());
}

// The left channel of what reaches the sink during `duration`.
std::vector<int16_t> RecordSamples(const GuiSession& session, std::chrono::milliseconds duration) {
  ChildOptions options = session.Environment();
  static int count = 0;
  options.stdout_file = session.Root() / ("samples-" + std::to_string(count++) + ".raw");
  const pid_t recorder =
      StartChild({"parec", "-d", std::string(kTestSink) + ".monitor", "--rate=" + std::to_string(kSinkRate),
                  "--channels=2", "--format=s16le", "--latency-msec=20"},
                 options);
  if (recorder <= 0) return {};
  std::error_code ignored;
  GuiSession::WaitUntil([&] { return fs::file_size(options.stdout_file, ignored) > 0 && !ignored; }, 5s, 10ms);
  const uintmax_t start = fs::file_size(options.stdout_file, ignored) & ~uintmax_t{3};
  std::this_thread::sleep_for(duration);
  StopChild(recorder);
  const std::string bytes = ReadWholeFile(options.stdout_file);
  std::vector<int16_t> left;
  for (size_t i = start; i + 3 < bytes.size(); i += 4) {
    int16_t sample;
    std::memcpy(&sample, bytes.data() + i, 2);
    left.push_back(sample);
  }
  return left;
}

// How often the sound starts after a silence of at least 20 ms (peaks over 5 ms windows).
int CountOnsets(const std::vector<int16_t>& samples) {
  constexpr size_t kWindow = kSinkRate / 200;
  int onsets = 0;
  int quietWindows = 0;
  for (size_t at = 0; at + kWindow <= samples.size(); at += kWindow) {
    int peak = 0;
    for (size_t i = at; i < at + kWindow; ++i) peak = std::max(peak, std::abs(int(samples[i])));
    if (peak < kSoundPeak / 4) {
      ++quietWindows;
    } else {
      if (quietWindows >= 4) ++onsets;
      quietWindows = 0;
    }
  }
  return onsets;
}

int PeakOf(const std::vector<int16_t>& samples) {
  int peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
  return peak;
}

// Songs written for these tests: voice 0 holds a quiet note and voice 1 ("Channel 1") a loud
// one, both keyed once and never again; or voice 1 alone beating four times a second of song
// time (timer 0 at 100 Hz, 12 ticks on, 13 off).
constexpr char kVoiceSetup[] = R"(
        MOV X,#$EF
        MOV SP,X
        MOV $F2,#$5D
        MOV $F3,#$20
        MOV $F2,#$6C
        MOV $F3,#$20
        MOV $F2,#$0C
        MOV $F3,#$7F
        MOV $F2,#$1C
        MOV $F3,#$7F
        MOV X,#$00
setup:  MOV A,X
        OR A,#$02
        MOV $F2,A
        MOV $F3,#$00
        INC A
        MOV $F2,A
        MOV $F3,#$08
        INC A
        MOV $F2,A
        MOV $F3,#$00
        INC A
        MOV $F2,A
        MOV $F3,#$8F
        INC A
        MOV $F2,A
        MOV $F3,#$E0
        MOV A,X
        CLRC
        ADC A,#$10
        MOV X,A
        CMP X,#$20
        BNE setup
        MOV $F2,#$00
        MOV $F3,#$10
        MOV $F2,#$01
        MOV $F3,#$10
        MOV $F2,#$10
        MOV $F3,#$50
        MOV $F2,#$11
        MOV $F3,#$50
)";
constexpr char kHeldNotes[] = R"(
        MOV $F2,#$4C
        MOV $F3,#$03
hold:   BRA hold
)";
constexpr char kBeat[] = R"(
        MOV $F2,#$00
        MOV $F3,#$00
        MOV $F2,#$01
        MOV $F3,#$00
        MOV $FA,#$50
        MOV $F1,#$01
beat:   MOV $F2,#$4C
        MOV $F3,#$02
        MOV Y,#12
on:     MOV A,$FD
        BEQ on
        DBNZ Y,on
        MOV $F2,#$5C
        MOV $F3,#$02
        MOV Y,#13
off:    MOV A,$FD
        BEQ off
        DBNZ Y,off
        MOV $F2,#$5C
        MOV $F3,#$00
        BRA beat
)";

SpcImageBuilder SongOf(const std::string& program) {
  // One period of a square-ish wave, looping.
  std::vector<uint8_t> brr;
  for (int block = 0; block < 4; ++block) {
    brr.push_back(static_cast<uint8_t>(0xB0 | (block == 3 ? 0x03 : 0x00)));
    for (int i = 0; i < 8; ++i) brr.push_back(block < 2 ? 0x44 : 0xCC);
  }
  const uint8_t directory[4] = {0x00, 0x30, 0x00, 0x30};
  SpcImageBuilder image;
  image.Registers(0x0200, 0, 0, 0, 0, 0xEF)
      .Ram(0x0200, Assemble(std::string(kVoiceSetup) + program, 0x0200))
      .Ram(0x2000, directory)
      .Ram(0x3000, brr);
  return image;
}

// --- Options dialog ----------------------------------------------------------

// Text lines of the tree, top to bottom: how many green and how many grey text pixels each has.
struct TreeLine {
  int green = 0;
  int grey = 0;
  bool Green() const { return green > grey; }
};
std::string Describe(const std::vector<TreeLine>& lines) {
  std::ostringstream text;
  for (const TreeLine& line : lines) text << '[' << line.green << '/' << line.grey << ']';
  return text.str();
}
std::vector<TreeLine> TreeLines(const GuiSession& session, const fs::path& shot) {
  const ui::LayoutRect tree = PixelsOf(ui::kOptionsTree);
  const std::string crop = std::to_string(tree.width - 8) + "x" + std::to_string(tree.height - 8) + "+" +
                           std::to_string(tree.x + 4) + "+" + std::to_string(tree.y + 4);
  const auto text = session.Capture({"convert", shot.string(), "-crop", crop, "txt:-"}, 30s);
  std::vector<TreeLine> lines;
  if (!text) return lines;
  std::map<int, TreeLine> rows;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) {
    const size_t comma = line.find(','), colon = line.find(':'), hash = line.find('#');
    if (line.empty() || line[0] == '#' || comma == std::string::npos || hash == std::string::npos) continue;
    const int y = std::stoi(line.substr(comma + 1, colon - comma - 1));
    const unsigned long rgb = std::stoul(line.substr(hash + 1, 6), nullptr, 16);
    const int r = int(rgb >> 16) & 255, g = int(rgb >> 8) & 255, b = int(rgb) & 255;
    TreeLine& row = rows[y];
    if (g > 150 && r < 170 && b < 120 && g - r > 60) ++row.green;
    if (std::abs(r - g) < 12 && std::abs(g - b) < 12 && r > 100 && r < 190) ++row.grey;
  }
  // Rows with text next to each other make one line.
  int last = -10;
  for (const auto& [y, row] : rows) {
    if (row.green + row.grey < 2) continue;
    if (y > last + 1) lines.emplace_back();
    lines.back().green += row.green;
    lines.back().grey += row.grey;
    last = y;
  }
  // A few pixels are the edges of the pictures on the dark tree, not a line of text.
  std::erase_if(lines, [](const TreeLine& line) { return line.green + line.grey < 20; });
  return lines;
}

// The first check box picture of the tree (its frame is drawn in (40,40,40)): its centre in the
// dialog's coordinates.
std::optional<std::pair<int, int>> FirstCheckBox(const GuiSession& session, const fs::path& shot) {
  const ui::LayoutRect tree = PixelsOf(ui::kOptionsTree);
  const std::string crop = std::to_string(tree.width) + "x" + std::to_string(tree.height) + "+" +
                           std::to_string(tree.x) + "+" + std::to_string(tree.y);
  const auto text = session.Capture({"convert", shot.string(), "-crop", crop, "+repage", "txt:-"}, 30s);
  if (!text) return std::nullopt;
  std::map<int, std::vector<int>> frameRows;  // y -> x of frame pixels
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) {
    const size_t comma = line.find(','), colon = line.find(':');
    if (line.empty() || line[0] == '#' || comma == std::string::npos) continue;
    if (line.find("#282828") == std::string::npos) continue;
    frameRows[std::stoi(line.substr(comma + 1, colon - comma - 1))].push_back(std::stoi(line.substr(0, comma)));
  }
  for (const auto& [y, xs] : frameRows) {
    if (xs.size() < 10) continue;  // the top edge is a run of 12
    const int left = *std::min_element(xs.begin(), xs.end());
    return std::make_pair(tree.x + left + 6, tree.y + y + 6);
  }
  return std::nullopt;
}

TEST(OptionsDialog, CancelPutsAToggledOptionBackAndSaveWritesIt) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const pid_t pid = session.StartPlayer({});
  const auto player = WaitForPlayerWindow(session, pid);
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  const std::string before = ProfileValue(session, "ShowCur");

  // F1 opens the dialog with the "Options" line selected; Right opens it, Down goes to
  // "Use Sorvel cursor", Space is a click on its picture.
  auto openAndToggle = [&](bool toggle) -> std::optional<std::string> {
    if (!session.Key(*player, "F1")) return std::nullopt;
    auto dialog = WaitForDialog(session, pid, kOptionsTitle);
    if (!dialog) return dialog;
    if (toggle && !Keys(session, *dialog, {"Right", "Down", "space"})) return std::nullopt;
    return dialog;
  };
  auto dialog = openAndToggle(true);
  ASSERT_TRUE(dialog) << session.PlayerOutput(0);
  Shot(session, *dialog, "options-toggled");
  ASSERT_TRUE(session.Key(*dialog, "Escape"));
  ASSERT_TRUE(DialogGone(session, pid, kOptionsTitle));
  EXPECT_EQ(ProfileValue(session, "ShowCur"), before) << "Cancel wrote the option";

  // Save right after: the value Cancel put back is the one written.
  dialog = openAndToggle(false);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(session.Key(*dialog, "alt+s"));
  ASSERT_TRUE(DialogGone(session, pid, kOptionsTitle));
  // The dialog is gone before Save has written: wait for the write.
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return ProfileValue(session, "ShowCur") == "1"; }, 3s))
      << "Cancel did not put the option back";

  // And a toggle that is saved is written. This time with the mouse: a click on the label only
  // selects the line, a click on the picture toggles it.
  dialog = openAndToggle(false);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(Keys(session, *dialog, {"Right"}));
  std::optional<std::pair<int, int>> box;
  ASSERT_TRUE(GuiSession::WaitUntil(
      [&] {
        box = FirstCheckBox(session, Shot(session, *dialog, "options-expanded"));
        return box.has_value();
      },
      5s))
      << "no check box picture in the tree";
  ASSERT_TRUE(ClickInDialog(session, *dialog, box->first + 60, box->second));  // "Use Sorvel cursor"
  ASSERT_TRUE(ClickInDialog(session, *dialog, box->first, box->second));
  Shot(session, *dialog, "options-clicked");
  ASSERT_TRUE(session.Key(*dialog, "alt+s"));
  ASSERT_TRUE(DialogGone(session, pid, kOptionsTitle));
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return ProfileValue(session, "ShowCur") == "0"; }, 3s))
      << "the label click toggled too, or the picture click did not";
}

TEST(OptionsDialog, TheSpcToolChoiceUndimsItsGroupsAndDimsTheOthers) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const pid_t pid = session.StartPlayer({});
  const auto player = WaitForPlayerWindow(session, pid);
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  ASSERT_TRUE(session.Key(*player, "F1"));
  const auto dialog = WaitForDialog(session, pid, kOptionsTitle);
  ASSERT_TRUE(dialog);
  const auto opened = TreeLines(session, Shot(session, *dialog, "options-opened"));
  // The selected "Options" shows in the selection's colours, "SPC Core" below it in green.
  EXPECT_EQ(opened.size(), 1u) << "only \"Options\" and \"SPC Core\" show at first" << Describe(opened);

  // "SPC Core" open, then "SNES9x" and "SPCTool" open; the selection goes back to the top, out
  // of the way of the lines looked at.
  ASSERT_TRUE(Keys(session, *dialog,
                   {"Down", "Right", "Down", "Down", "Right", "Down", "Down", "Down", "Down", "Right", "Home"}));
  // From the bottom edge up: three of SPCTool's four groups ("Interpolation" is below the
  // edge), SPCTool, SNES9x's three groups.
  auto check = [&](const std::vector<TreeLine>& lines, bool spcTool) {
    ASSERT_GE(lines.size(), 9u) << Describe(lines);
    const size_t n = lines.size();
    for (size_t i = n - 3; i < n; ++i)
      EXPECT_EQ(lines[i].Green(), spcTool) << "SPCTool's line " << i << Describe(lines);
    for (size_t i = n - 7; i < n - 4; ++i)
      EXPECT_EQ(lines[i].Green(), !spcTool) << "SNES9x's line " << i << Describe(lines);
  };
  check(TreeLines(session, Shot(session, *dialog, "options-snes9x")), false);

  // Down to "SPCTool" again and Space: the core is chosen.
  ASSERT_TRUE(Keys(session, *dialog, {"Down", "Down", "Down", "Down", "Down", "Down", "Down", "space", "Home"}));
  check(TreeLines(session, Shot(session, *dialog, "options-spctool")), true);
  ASSERT_TRUE(session.Key(*dialog, "Escape"));
  ASSERT_TRUE(DialogGone(session, pid, kOptionsTitle));
}

TEST(OptionsDialog, TwentyTwoKilohertzSaves23900AndTheSongGoesOn) {
  GuiSession session;
  SORVEL_REQUIRE_SESSION(session);
  const pid_t pid = session.StartPlayer({GuiSession::DemoSong().string()});
  const auto player = WaitForPlayerWindow(session, pid);
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  ASSERT_TRUE(WaitForSound(session));

  ASSERT_TRUE(session.Key(*player, "F1"));
  const auto dialog = WaitForDialog(session, pid, kOptionsTitle);
  ASSERT_TRUE(dialog);
  // SPC Core > SNES9x > Frequency > "22kHz".
  ASSERT_TRUE(Keys(
      session, *dialog,
      {"Down", "Right", "Down", "Down", "Right", "Down", "Down", "Down", "Right", "Down", "Down", "Down", "space"}));
  Shot(session, *dialog, "options-22khz");
  ASSERT_TRUE(session.Key(*dialog, "alt+s"));
  ASSERT_TRUE(DialogGone(session, pid, kOptionsTitle));
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return ProfileValue(session, "Frequency") == "23900"; }, 3s));
  EXPECT_EQ(ProfileValue(session, "SPCEngine"), "1");
  // The device was reopened in the new format and the song plays on.
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        return session.Capture({"pactl", "list", "sink-inputs"}).value_or("").find("23900Hz") != std::string::npos;
      },
      5s))
      << "the stream was not reopened at 23900 Hz";
  EXPECT_TRUE(WaitForSound(session)) << "the song stopped with the new format";
  Shot(session, *player, "player-23.9khz");
}

// --- Tag editor ---------------------------------------------------------------

constexpr size_t kTitleOffset = 0x2E;
constexpr size_t kTitleWidth = 32;

// The player started on `song` (silent) with the tag editor opened by Alt+F3: the player's pid
// and the editor's window, or no window when either did not come up.
struct OpenedTagEditor {
  pid_t pid = -1;
  std::optional<std::string> dialog;
};
OpenedTagEditor OpenTagEditor(GuiSession& session, const fs::path& song, std::map<std::string, std::string> env = {}) {
  env["SORVEL_AUDIO"] = "null";
  OpenedTagEditor opened;
  opened.pid = session.StartPlayer({song.string()}, env);
  const auto player = WaitForPlayerWindow(session, opened.pid);
  if (!player || !GuiSession::WaitUntil([&] { return !ProfileValue(session, "Label").empty(); }, 5s) ||
      !session.Key(*player, "alt+F3"))
    return opened;
  opened.dialog = WaitForDialog(session, opened.pid, kTagEditorTitle);
  return opened;
}

TEST(TagEditor, SaveWritesTheFieldsBytesAndNothingElse) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const fs::path song = session.Root() / "tagged.spc";
  // The game title in Shift-JIS, as Japanese dumping tools wrote it: "ゼルダの伝説".
  const uint8_t japanese[] = {0x83, 0x5B, 0x83, 0x8B, 0x83, 0x5F, 0x82, 0xCC, 0x93, 0x60, 0x90, 0xE0};
  ASSERT_TRUE(SongOf(kHeldNotes)
                  .SongTitle("Original title")
                  .TagBytes(0x4E, japanese)
                  .Artist("Composer")
                  .DumperName("Dumper")
                  .Comments("A comment")
                  .DumpDate("12/18/2026")
                  .LengthText("120")
                  .FadeText("5000")
                  .DumpedFrom(2)
                  .WriteTo(song));
  const std::vector<uint8_t> before = FileBytes(song);

  const auto [pid, dialog] = OpenTagEditor(session, song);
  ASSERT_TRUE(dialog) << session.PlayerOutput(0);
  Shot(session, *dialog, "tag-editor-opened");

  ASSERT_TRUE(ClickControl(session, *dialog, ui::kTagEdits[0]));
  ASSERT_TRUE(Keys(session, *dialog, {"ctrl+a", "H", "i"}));
  ASSERT_TRUE(session.Key(*dialog, "Return"));  // Save is the default button
  ASSERT_TRUE(DialogGone(session, pid, kTagEditorTitle));

  const std::vector<uint8_t> after = FileBytes(song);
  ASSERT_EQ(after.size(), before.size());
  std::vector<uint8_t> expected = before;
  std::fill_n(expected.begin() + kTitleOffset, kTitleWidth, 0);
  expected[kTitleOffset] = 'H';
  expected[kTitleOffset + 1] = 'i';
  for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], expected[i]) << "byte $" << std::hex << i;
}

TEST(TagEditor, ATypedTitleThatDoesNotFitIsCutAtACharacterAndShown) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const fs::path song = session.Root() / "long.spc";
  ASSERT_TRUE(SongOf(kHeldNotes).SongTitle("Short").WriteTo(song));
  const auto [pid, dialog] = OpenTagEditor(session, song);
  ASSERT_TRUE(dialog) << session.PlayerOutput(0);
  ASSERT_TRUE(ClickControl(session, *dialog, ui::kTagEdits[0]));
  // 31 ASCII letters and an "é" (two bytes): 33 bytes for a 32-byte field.
  ASSERT_TRUE(Keys(session, *dialog, {"ctrl+a"}));
  ASSERT_TRUE(session.Capture({"xdotool", "type", "--delay", "20", std::string(31, 'a') + "\xC3\xA9"}));
  Shot(session, *dialog, "tag-editor-too-long");
  // The first Save writes what fits and stays open, showing it; the second closes.
  ASSERT_TRUE(session.Key(*dialog, "Return"));
  const auto stored = [&] {
    const std::vector<uint8_t> bytes = FileBytes(song);
    return std::string(bytes.begin() + kTitleOffset, bytes.begin() + kTitleOffset + kTitleWidth);
  };
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return stored() == std::string(31, 'a') + '\0'; }, 5s))
      << "the title was not cut before the two-byte character";
  Shot(session, *dialog, "tag-editor-cut");
  WindowQuery query;
  query.pid = pid;
  query.name = kTagEditorTitle;
  EXPECT_EQ(session.FindWindows(query).size(), 1u) << "the editor closed before showing the cut title";
  ASSERT_TRUE(session.Key(*dialog, "Return"));
  ASSERT_TRUE(DialogGone(session, pid, kTagEditorTitle));
}

TEST(TagEditor, RemoveClearsTheDroppedFileNotThePlayingOne) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const fs::path playing = session.Root() / "playing.spc";
  const fs::path dropped = session.Root() / "dropped.sp2";
  ASSERT_TRUE(SongOf(kHeldNotes).SongTitle("Playing song").GameTitle("Game").WriteTo(playing));
  ASSERT_TRUE(SongOf(kHeldNotes).SongTitle("Dropped song").GameTitle("Other").WriteTo(dropped));
  const std::vector<uint8_t> playingBefore = FileBytes(playing);
  const std::vector<uint8_t> droppedBefore = FileBytes(dropped);

  const auto [pid, dialog] = OpenTagEditor(session, playing, {{"SORVEL_TEST_TAG_DROP_FILES", dropped.string()}});
  ASSERT_TRUE(dialog) << session.PlayerOutput(0);
  Shot(session, *dialog, "tag-editor-dropped");
  ASSERT_TRUE(ClickControl(session, *dialog, ui::kTagRemoveButton));
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return FileBytes(dropped) != droppedBefore; }, 5s));
  const std::vector<uint8_t> droppedAfter = FileBytes(dropped);
  ASSERT_EQ(droppedAfter.size(), droppedBefore.size());
  EXPECT_TRUE(std::all_of(droppedAfter.begin() + kTitleOffset, droppedAfter.begin() + kTitleOffset + 64, [](uint8_t b) {
    return b == 0;
  })) << "the dropped file's titles are still there";
  EXPECT_EQ(FileBytes(playing), playingBefore) << "Remove touched the song that is playing";
  ASSERT_TRUE(session.Key(*dialog, "Escape"));
  ASSERT_TRUE(DialogGone(session, pid, kTagEditorTitle));
}

// A Save that cannot write keeps the dialog and the typed edits and says why; Length takes
// digits only.
TEST(TagEditor, ASaveThatCannotWriteSaysWhyAndKeepsTheEdits) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const fs::path song = session.Root() / "song.spc";
  ASSERT_TRUE(SongOf(kHeldNotes).SongTitle("Before").LengthText("60").WriteTo(song));
  const std::vector<uint8_t> image = FileBytes(song);
  const auto [pid, dialog] = OpenTagEditor(session, song);
  ASSERT_TRUE(dialog) << session.PlayerOutput(0);
  ASSERT_TRUE(ClickControl(session, *dialog, ui::kTagEdits[0]));
  ASSERT_TRUE(Keys(session, *dialog, {"ctrl+a", "K", "e", "p", "t"}));
  ASSERT_TRUE(ClickControl(session, *dialog, ui::kTagEdits[6]));
  ASSERT_TRUE(Keys(session, *dialog, {"ctrl+a", "1", "a", "2", "b"}));  // the letters are refused

  // The file is no longer one that can be written (here a FIFO stands in its place).
  fs::remove(song);
  ASSERT_EQ(::mkfifo(song.c_str(), 0600), 0);
  ASSERT_TRUE(session.Key(*dialog, "Return"));
  WindowQuery query;
  query.pid = pid;
  query.name = "^Sorvel Error\\.$";
  const auto message = session.WaitForWindow(query);
  ASSERT_TRUE(message) << "no message says the save failed";
  GuiSession::WaitUntil(
      [&] {
        const auto g = session.Geometry(*message);
        return g && g->width > 100;
      },
      5s);
  Shot(session, *message, "tag-editor-save-failed");
  ASSERT_TRUE(session.Key(*message, "Return"));
  ASSERT_TRUE(session.WaitForNoWindow(query));
  query.name = kTagEditorTitle;
  EXPECT_EQ(session.FindWindows(query).size(), 1u) << "the editor closed after a failed save";
  Shot(session, *dialog, "tag-editor-edits-kept");

  // With the file back, Save writes what was typed before the failure.
  fs::remove(song);
  ASSERT_TRUE(WriteFileBytes(song, image));
  ASSERT_TRUE(session.Key(*dialog, "Return"));
  ASSERT_TRUE(DialogGone(session, pid, kTagEditorTitle));
  const std::vector<uint8_t> after = FileBytes(song);
  ASSERT_EQ(after.size(), image.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.data()) + kTitleOffset), "Kept");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.data()) + 0xA9, 3), std::string("12\0", 3));
}

// --- Core tweak dialog ----------------------------------------------------------

TEST(CoreTweak, MutingChannelOneSilencesTheSoundingVoiceOne) {
  GuiSession session;
  SORVEL_REQUIRE_SESSION(session);
  const fs::path song = session.Root() / "held.spc";
  ASSERT_TRUE(SongOf(kHeldNotes).WriteTo(song));
  const pid_t pid = session.StartPlayer({song.string()});
  const auto player = WaitForPlayerWindow(session, pid);
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  ASSERT_TRUE(WaitForSound(session));
  const int both = PeakOf(RecordSamples(session, 500ms));

  ASSERT_TRUE(session.Key(*player, "alt+g"));
  const auto dialog = WaitForDialog(session, pid, kCoreTweakTitle);
  ASSERT_TRUE(dialog) << session.PlayerOutput(0);
  EXPECT_EQ(ProfileValue(session, "SPCCORE"), "1");
  // A second command while it is open makes no second dialog.
  ASSERT_TRUE(session.Key(*player, "alt+g"));
  WindowQuery query;
  query.pid = pid;
  query.name = kCoreTweakTitle;
  // The command raises the open dialog, which a busy window manager may list
  // again only a moment later: count the first listing that has it.
  std::vector<std::string> listed;
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        listed = session.FindWindows(query);
        return !listed.empty();
      },
      5s));
  EXPECT_EQ(listed.size(), 1u);

  // Both notes were keyed once and never again: only a mute that acts on the running voice
  // takes voice 1 out. Voice 0 (a quarter of the level) plays on.
  ASSERT_TRUE(ClickControl(session, *dialog, ui::kMuteBoxes[0]));
  Shot(session, *dialog, "core-tweak-muted");
  int alone = both;
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        alone = PeakOf(RecordSamples(session, 300ms));
        return alone < both / 2;
      },
      8s))
      << "muting Channel 1 left voice 1 sounding (" << alone << " of " << both << ")";
  EXPECT_GT(alone, kSilencePeak) << "voice 0 went silent too";

  // Unchecked, the voice is back: it ran on meanwhile.
  ASSERT_TRUE(ClickControl(session, *dialog, ui::kMuteBoxes[0]));
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return PeakOf(RecordSamples(session, 300ms)) > both * 3 / 4; }, 8s));

  // Closing clears the mutes and the open mark.
  ASSERT_TRUE(ClickControl(session, *dialog, ui::kMuteBoxes[0]));
  ASSERT_TRUE(session.Key(*dialog, "Escape"));
  ASSERT_TRUE(DialogGone(session, pid, kCoreTweakTitle));
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return ProfileValue(session, "SPCCORE") == "0"; }, 3s));
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return PeakOf(RecordSamples(session, 300ms)) > both * 3 / 4; }, 8s));
}

TEST(CoreTweak, TempoOneHundredFiftyStoresSpeed960AndTheBeatRunsFaster) {
  GuiSession session;
  SORVEL_REQUIRE_SESSION(session);
  const fs::path song = session.Root() / "beat.spc";
  ASSERT_TRUE(SongOf(kBeat).WriteTo(song));
  const pid_t pid = session.StartPlayer({song.string()});
  const auto player = WaitForPlayerWindow(session, pid);
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  ASSERT_TRUE(WaitForSound(session));
  const int normal = CountOnsets(RecordSamples(session, 4s));
  EXPECT_GE(normal, 12) << "four beats a second";
  EXPECT_LE(normal, 17);

  ASSERT_TRUE(session.Key(*player, "alt+g"));
  const auto dialog = WaitForDialog(session, pid, kCoreTweakTitle);
  ASSERT_TRUE(dialog) << session.PlayerOutput(0);
  // The slider takes the keys once clicked; each key released is a position set.
  const ui::LayoutRect slider = PixelsOf(ui::kTempoSlider);
  ASSERT_TRUE(ClickInDialog(session, *dialog, slider.CentreX(), slider.y + slider.height / 3));
  auto position = [&] {
    const std::string text = ProfileValue(session, "SpeedSlider");
    return text.empty() ? 100 : std::atoi(text.c_str());
  };
  GuiSession::WaitUntil([&] { return !ProfileValue(session, "SpeedSlider").empty(); }, 2s);
  std::string up = "Up", down = "Down";
  for (int step = 0; step < 200 && position() != 150; ++step) {
    const int was = position();
    ASSERT_TRUE(Keys(session, *dialog, {was < 150 ? up : down}));
    GuiSession::WaitUntil([&] { return position() != was; }, 2s);
    // Which key raises the slider is the toolkit's business: learn it from the first move.
    if (step == 0 && (position() < was) == (was < 150)) std::swap(up, down);
  }
  ASSERT_EQ(position(), 150);
  EXPECT_EQ(ProfileValue(session, "Speed"), "960");
  Shot(session, *dialog, "core-tweak-tempo-150");

  // The next buffers come at the new speed, after the sound queued before it
  // (longer on a busy machine): wait until two seconds of it are faster, then count.
  GuiSession::WaitUntil([&] { return CountOnsets(RecordSamples(session, 2s)) * 2 * 100 >= normal * 130; }, 12s);
  const int faster = CountOnsets(RecordSamples(session, 4s));
  EXPECT_GE(faster * 100, normal * 130) << normal << " beats at 100 %, " << faster << " at 150 %";
  EXPECT_LE(faster * 100, normal * 170) << normal << " beats at 100 %, " << faster << " at 150 %";
  ASSERT_TRUE(session.Key(*dialog, "Escape"));
  ASSERT_TRUE(DialogGone(session, pid, kCoreTweakTitle));
  EXPECT_EQ(ProfileValue(session, "Speed"), "960") << "the tempo outlives the dialog";
}

TEST(CoreTweak, TheZsnesCoreIsRefusedWithAMessage) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  SeedProfile(session, "SPCEngine=0\n");
  const pid_t pid = session.StartPlayer({});
  const auto player = WaitForPlayerWindow(session, pid);
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  ASSERT_TRUE(session.Key(*player, "alt+g"));
  WindowQuery error;
  error.pid = pid;
  error.name = "^Error!$";
  const auto box = session.WaitForWindow(error);
  ASSERT_TRUE(box) << "no refusal";
  Shot(session, *box, "core-tweak-zsnes-refused");
  WindowQuery tweak;
  tweak.pid = pid;
  tweak.name = kCoreTweakTitle;
  EXPECT_TRUE(session.FindWindows(tweak).empty());
  ASSERT_TRUE(session.Key(*box, "Return"));
  ASSERT_TRUE(session.WaitForNoWindow(error));
  EXPECT_NE(ProfileValue(session, "SPCCORE"), "1");
}

}  // namespace
}  // namespace sorvel::test
