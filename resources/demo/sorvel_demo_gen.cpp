// sorvel_demo_gen OUT.spc: writes Sorvel's demo song, an SPC file whose sound
// RAM holds the sequencer, the pitch table, the instruments and the events.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "demo_song.h"
#include "tools/spc_image_builder.h"

namespace {

using namespace sorvel::demo;

// The tag: the loop's length, and a fade that runs into the second time round.
constexpr char kLengthSeconds[] = "42";
constexpr char kFadeMilliseconds[] = "5000";
constexpr uint8_t kStackTop = 0xEF;

sorvel::test::SpcImageBuilder BuildDemoSong() {
  sorvel::test::SpcImageBuilder image;
  const Score score = MakeScore();
  uint16_t loopOffset = 0;
  const std::vector<uint8_t> events = EncodeEvents(score, loopOffset);
  image.Registers(kProgramAddress, 0, 0, 0, 0, kStackTop);
  image.Ram(kProgramAddress, AssembleSequencer(loopOffset));
  image.Ram(kPitchTableAddress, MakePitchTable());
  image.Ram(kEventAddress, events);

  // Samples one after another, each with its directory entry (start, loop).
  uint16_t address = kSampleAddress;
  const std::vector<SampleData> samples = MakeInstruments();
  for (size_t srcn = 0; srcn < samples.size(); ++srcn) {
    const uint16_t entry = static_cast<uint16_t>(kDirectoryPage * 256 + srcn * 4);
    const uint16_t loop = static_cast<uint16_t>(address + samples[srcn].loopOffset);
    const uint8_t directory[4] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                                  static_cast<uint8_t>(loop), static_cast<uint8_t>(loop >> 8)};
    image.Ram(entry, directory);
    image.Ram(address, samples[srcn].brr);
    address = static_cast<uint16_t>(address + samples[srcn].brr.size());
  }
  if (address > kEventAddress || kEventAddress + events.size() > kEchoPage * 256u) {
    std::fprintf(stderr, "sorvel_demo_gen: the song does not fit its RAM layout\n");
    std::exit(1);
  }

  image.SongTitle("Lantern Waltz")
      .GameTitle("Sorvel")
      .Artist("Sorvel developers")
      .DumperName("sorvel_demo_gen")
      .Comments("An original tune made for Sorvel")
      .LengthText(kLengthSeconds)
      .FadeText(kFadeMilliseconds)
      .DumpedFrom(0);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sorvel_demo_gen OUT.spc\n");
    return 2;
  }
  const std::filesystem::path target = argv[1];
  std::filesystem::path temp = target;
  temp += ".tmp";
  std::error_code ec;
  if (!BuildDemoSong().WriteTo(temp) || (std::filesystem::rename(temp, target, ec), ec)) {
    std::filesystem::remove(temp, ec);
    std::fprintf(stderr, "sorvel_demo_gen: %s: cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
