// What the GUI tests share about the player on a test desktop: its window, the sound on the
// null sink, and screenshots (kept for a person to look at) with their pixels.
//
// Screenshots go to the session's folder, which goes with the session. When the environment
// variable SORVEL_TEST_SHOTS names a folder, every screenshot a test takes is also copied
// there, so that a person can judge the windows as a user would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/brr_encoder.h"
#include "tools/spc_image_builder.h"

#include <gtest/gtest.h>

#include "gui_session.h"
#include "profile_text.h"

namespace sorvel::test {

// The player window's own size, in pixels.
inline constexpr int kPlayerWidth = 299;
inline constexpr int kPlayerHeight = 138;
// Louder than this on the sink is the song; below kSilencePeak, silence.
inline constexpr int kSoundPeak = 1000;
inline constexpr int kSilencePeak = 50;

// The player window of `pid`: visible, titled "Sorvel" or "Sorvel - ...".
inline WindowQuery PlayerWindowQuery(pid_t pid) {
  WindowQuery query = WindowQuery::OfPid(pid);
  query.name = "^Sorvel( - .*)?$";
  return query;
}

// Waits for the player window of `pid` and then, for up to 5 s, for it to have its own size
// (mapped is not yet placed).
inline std::optional<std::string> WaitForPlayerWindow(const GuiSession& session, pid_t pid) {
  using namespace std::chrono_literals;
  const auto window = session.WaitForWindow(PlayerWindowQuery(pid));
  if (!window) return window;
  GuiSession::WaitUntil(
      [&] {
        const auto g = session.Geometry(*window);
        return g && g->width == kPlayerWidth && g->height == kPlayerHeight;
      },
      5s);
  return window;
}

// Waits up to 8 s for a 300 ms stretch of the sink that is louder than kSoundPeak (or, for
// silence, quieter than kSilencePeak).
inline bool WaitForSound(const GuiSession& session) {
  using namespace std::chrono_literals;
  return GuiSession::WaitUntil([&] { return session.RecordPeak(300ms).value_or(0) > kSoundPeak; }, 8s, 10ms);
}
inline bool WaitForSilence(const GuiSession& session) {
  using namespace std::chrono_literals;
  return GuiSession::WaitUntil([&] { return session.RecordPeak(300ms).value_or(kSoundPeak) < kSilencePeak; }, 8s, 10ms);
}

// Copies a screenshot to the folder SORVEL_TEST_SHOTS names, when it is set.
inline void KeepShot(const std::filesystem::path& file) {
  const char* keep = std::getenv("SORVEL_TEST_SHOTS");
  if (!keep || !*keep) return;
  std::error_code ignored;
  std::filesystem::create_directories(keep, ignored);
  std::filesystem::copy_file(file, std::filesystem::path(keep) / file.filename(),
                             std::filesystem::copy_options::overwrite_existing, ignored);
}

// A screenshot of `window` as <name>.png in the session's folder (a failure to take it fails
// the test), kept as KeepShot does.
inline std::filesystem::path Shot(const GuiSession& session, const std::string& window, const std::string& name) {
  const std::filesystem::path file = session.Root() / (name + ".png");
  EXPECT_TRUE(session.Screenshot(window, file)) << name;
  KeepShot(file);
  return file;
}

// An image read through ImageMagick as plain RGB.
struct Picture {
  int left = 0;  // where the part read lies in the file's image
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  bool Empty() const { return pixels.empty(); }
  // The pixel at (x, y) of the file's image; black outside the part read.
  Rgb At(int x, int y) const {
    x -= left;
    y -= top;
    if (x < 0 || y < 0 || x >= width || y >= height) return Rgb{};
    return pixels[static_cast<size_t>(y) * width + x];
  }
};

// The part (x, y, w, h) of an image file; the whole image with w = 0. Empty when it cannot be
// read.
inline Picture ReadPicture(const std::filesystem::path& file, int x = 0, int y = 0, int w = 0, int h = 0) {
  // convert writes the pixels to its standard output, so tests that read the same picture at
  // once never share a file (and nothing is written beside the picture).
  std::string command = "convert '" + file.string() + "'";
  if (w > 0)
    command += " -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
               std::to_string(y) + " +repage";
  command += " -depth 8 ppm:-";
  Picture picture;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return picture;
  std::string data;
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) data.append(buffer, got);
  if (::pclose(pipe) != 0) return picture;
  std::istringstream in(data);
  std::string magic;
  int maxValue = 0;
  in >> magic >> picture.width >> picture.height >> maxValue;
  in.get();
  if (magic != "P6" || maxValue != 255) return Picture();
  picture.left = x;
  picture.top = y;
  std::vector<unsigned char> bytes(static_cast<size_t>(picture.width) * picture.height * 3);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) return Picture();
  for (size_t i = 0; i < bytes.size(); i += 3) picture.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
  return picture;
}

// The pixels of the scrolling title's well in a shot of the player window (default skin).
inline std::vector<Rgb> TitleWell(const std::filesystem::path& shot) {
  return ReadPicture(shot, 10, 17, 280, 14).pixels;
}

// A song of one steady square tone on voice 0 (pitch's high byte `pitchHigh`), `seconds` long by
// its tag with no fade; callers add the tag fields they need.
inline SpcImageBuilder ToneSongImage(const std::string& title, const std::string& seconds, uint8_t pitchHigh) {
  constexpr uint16_t kProgram = 0x0400, kSample = 0x1000;
  constexpr uint8_t kDirectoryPage = 0x02;
  std::vector<int16_t> square(64);
  for (size_t i = 0; i < square.size(); ++i) square[i] = i < 32 ? 8000 : -8000;
  const std::vector<uint8_t> brr = EncodeBrr(square, true, 0);
  const uint8_t directory[] = {kSample & 0xFF, kSample >> 8, kSample & 0xFF, kSample >> 8};
  const uint8_t parkForever[] = {0x2F, 0xFE};  // BRA to itself
  SpcImageBuilder song;
  song.Registers(kProgram, 0, 0, 0, 0x02, 0xEF)
      .Ram(kProgram, parkForever)
      .Ram(kDirectoryPage << 8, directory)
      .Ram(kSample, brr)
      .SongTitle(title)
      .LengthText(seconds)
      .FadeText("0");
  // clang-format off
  const std::pair<uint8_t, uint8_t> registers[] = {
      {0x00, 0x60}, {0x01, 0x60}, {0x02, 0x00}, {0x03, pitchHigh}, {0x04, 0x00}, {0x05, 0x00}, {0x07, 0x7F},
      {0x0C, 0x7F}, {0x1C, 0x7F}, {0x5D, kDirectoryPage}, {0x6C, 0x20}, {0x4C, 0x01},
  };
  // clang-format on
  for (const auto& [reg, value] : registers) song.Dsp(reg, value);
  return song;
}

}  // namespace sorvel::test
