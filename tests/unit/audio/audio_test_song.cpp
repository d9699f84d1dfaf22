/*
 * Builds a small program and sample in emulated sound memory, renders reference audio from it, and
 * wraps an instant null device so that a driver's output can be compared with those references.
 * The song is assembled in live RAM, copied into the unit's snapshot and restored from there, so a
 * later restore starts the same song again. Played buffers and the completion count share one
 * mutex, because device callbacks write them while a test reads or waits.
 */
#include "audio_test_song.h"

#include <algorithm>
#include <cstring>

#include "tools/brr_encoder.h"
#include "emulation/dsp.h"
#include "tools/spc700_assembler.h"

namespace sorvel::test {

namespace {

constexpr uint16_t kProgramStart = 0x0400;
constexpr uint8_t kDirectoryPage = 0x02;
constexpr uint16_t kSampleStart = 0x1000;

}  // namespace

std::unique_ptr<SoundUnit> MakeSongUnit() {
  auto unit = std::make_unique<SoundUnit>();
  ResetApu(*unit);

  // The DSP address is selected once, so later writes to $F3 all reach the pitch's low byte. INC
  // $10 falls through BNE after 256 passes, when it wraps to 0; $11 then becomes 1 and the pitch
  // moves from $1000 to $1001.
  const std::vector<uint8_t> program = Assemble(R"(
        MOV $F2,#$02      // DSP address: voice 0 pitch, low byte
    loop:
        INC $10
        BNE loop
        INC $11
        MOV $F3,$11
        BRA loop)",
                                                kProgramStart);
  std::memcpy(unit->apu.ram + kProgramStart, program.data(), program.size());

  std::vector<int16_t> square(64);
  // One full period, 32 samples high and 32 low, fills four whole 16-sample BRR blocks, so the
  // loop joins on a block boundary.
  for (size_t i = 0; i < square.size(); ++i) square[i] = i < 32 ? 8000 : -8000;
  const std::vector<uint8_t> brr = EncodeBrr(square, true, 0);
  PlaceSample(*unit, kDirectoryPage, 0, kSampleStart, brr, kSampleStart);
  std::memset(unit->apu.ram + 0x10, 0, 2);

  ApuSnapshot& image = unit->snapshot;
  // The copy takes RAM as it stands now, so the program, the sample and the zeroed counters at $10
  // and $11 must already be in place.
  std::memcpy(image.ram, unit->apu.ram, sizeof image.ram);
  // clang-format off
  const std::pair<uint8_t, uint8_t> registers[] = {
      {0x00, 0x60}, {0x01, 0x40},  // voice 0 volume left, right
      {0x02, 0x00}, {0x03, 0x10},  // pitch $1000: the sample's own rate
      {0x04, 0x00},                // source 0
      {0x05, 0x00}, {0x07, 0x7F},  // direct gain, full
      {0x0C, 0x7F}, {0x1C, 0x7F},  // main volume
      {0x5D, kDirectoryPage},
      {0x6C, 0x20},                // not muted, echo writes off
      {0x4C, 0x01},                // key on voice 0
  };
  // clang-format on
  for (const auto& [reg, value] : registers) image.dsp[reg] = value;
  image.pc = kProgramStart;
  image.sp = 0xEF;
  // Bit 5 is clear, so direct-page operands such as $10 and $F2 address page 0, where the DSP
  // ports lie.
  image.psw = 0x02;
  RestoreApu(*unit);
  return unit;
}

std::vector<std::vector<uint8_t>> ReferenceFills(SoundUnit& unit, const SoundFormat& format,
                                                 std::span<const int32_t> speeds) {
  SetDspOutputFormat(unit, static_cast<int>(format.sample_rate), format.channels == 2, format.bits == 16);
  SetMuted(unit, false);
  // A chunk is 10 ms. At 32000 Hz, 16-bit stereo, that is 1280 bytes and 640 samples counted over
  // both channels; 25 chunks fill the 32000-byte quarter second.
  const uint32_t bytesPerChunk = format.bytes_per_second / 100;
  const int samplesPerChunk = static_cast<int>(format.channels * format.sample_rate / 100);
  std::vector<std::vector<uint8_t>> fills;
  // The unit is not reset between fills, so the order of speeds matters: a fill starts in the
  // state the one before it left.
  for (const int32_t speed : speeds) {
    std::vector<uint8_t>& fill = fills.emplace_back(format.bytes_per_second / 4);
    for (int k = 0; k < 25; ++k) RunChunk(unit, fill.data() + k * bytesPerChunk, samplesPerChunk, speed);
  }
  return fills;
}

int32_t PeakOf(std::span<const uint8_t> bytes, uint16_t bits) {
  int32_t peak = 0;
  if (bits == 16) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const int16_t s = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
      // Widening before abs lets -32768 become 32768, which the final min brings down to 32767.
      peak = std::max(peak, std::abs(int32_t{s}));
    }
  } else {
    // Unsigned 8-bit silence is 128: a byte of 255 gives 127 * 256 = 32512, and 0 gives 32768
    // before the clamp.
    for (const uint8_t b : bytes) peak = std::max(peak, std::abs((int32_t{b} - 128) * 256));
  }
  return std::min(peak, 32767);
}

bool SameEmulationState(const SoundUnit& a, const SoundUnit& b) {
  const ApuState& x = a.apu;
  const ApuState& y = b.apu;
  return std::memcmp(x.ram, y.ram, sizeof x.ram) == 0 && std::memcmp(x.dsp, y.dsp, sizeof x.dsp) == 0 && x.pc == y.pc &&
         x.a == y.a && x.x == y.x && x.y == y.y && x.sp == y.sp && x.timerPrescaler == y.timerPrescaler &&
         std::equal(std::begin(x.timerCount), std::end(x.timerCount), std::begin(y.timerCount));
}

// Keeps a reference to its record, which must therefore outlive the device.
class RecordingDevice::Device final : public AudioDevice {
 public:
  explicit Device(RecordingDevice& record) : record_(record) {
    NullDeviceOptions options;
    options.instant = true;
    options.play_limit = record.play_limit_;
    options.on_played = [this](int, std::span<const uint8_t> bytes) {
      int64_t n;
      {
        std::lock_guard<std::mutex> guard(record_.mutex_);
        record_.played_.emplace_back(bytes.begin(), bytes.end());
        n = static_cast<int64_t>(record_.played_.size());
      }
      // Called after the lock is released, so a hook may call Played() without deadlocking on the
      // non-recursive mutex.
      if (record_.hook_) record_.hook_(n);
    };
    inner_ = MakeNullAudioDevice(std::move(options));
  }

  bool Open(const SoundFormat& format, std::string_view name, Completion done) override {
    return inner_->Open(format, name, [this, done = std::move(done)](int buffer, BufferEvent event) {
      // The driver's completion runs first and without the lock; counting afterwards means a woken
      // waiter knows it has returned.
      done(buffer, event);
      if (event != BufferEvent::kPlayed) return;
      std::lock_guard<std::mutex> guard(record_.mutex_);
      ++record_.completions_;
      record_.changed_.notify_all();
    });
  }
  void Queue(std::span<const QueuedBuffer> buffers) override { inner_->Queue(buffers); }
  void Reset() override { inner_->Reset(); }
  void Drain() override { inner_->Drain(); }
  bool Drained() override { return inner_->Drained(); }
  void Close() override { inner_->Close(); }
  std::string LastError() const override { return inner_->LastError(); }

 private:
  RecordingDevice& record_;
  std::unique_ptr<AudioDevice> inner_;
};

std::unique_ptr<AudioDevice> RecordingDevice::Make() { return std::make_unique<Device>(*this); }

void RecordingDevice::WaitForCompletions(int64_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The count runs from the last ClearPlayed, and a count already reached returns at once.
  changed_.wait(lock, [&] { return completions_ >= count; });
}

std::vector<std::vector<uint8_t>> RecordingDevice::Played() {
  std::lock_guard<std::mutex> guard(mutex_);
  return played_;
}

void RecordingDevice::ClearPlayed() {
  std::lock_guard<std::mutex> guard(mutex_);
  played_.clear();
  completions_ = 0;
}

}  // namespace sorvel::test
