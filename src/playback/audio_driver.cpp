#include "playback/audio_driver.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "emulation/dsp.h"
#include "settings/settings_store.h"

namespace sorvel {

namespace {

// The "Speed" setting runs from 320 to 1280. A profile edited by hand could hold any
// number; far beyond that range one refill would run for minutes and stall
// StopAudio behind it, so the tempo is held to ten times the fastest setting.
constexpr int32_t kMaxSpeed = 12800;

constexpr int32_t kFullScale = 32767;

int32_t PeakOf16Bit(const uint8_t* bytes, uint32_t samples) {
  int32_t peak = 0;
  for (uint32_t i = 0; i < samples; ++i) {
    int16_t sample;
    std::memcpy(&sample, bytes + 2 * i, sizeof sample);
    peak = std::max(peak, sample < 0 ? -int32_t{sample} : int32_t{sample});
  }
  return std::min(peak, kFullScale);
}

// 8-bit output is unsigned with silence at 128; one step is 256 on the 16-bit scale.
int32_t PeakOf8Bit(const uint8_t* bytes, uint32_t samples) {
  int32_t peak = 0;
  for (uint32_t i = 0; i < samples; ++i) {
    const int32_t centred = int32_t{bytes[i]} - 128;
    peak = std::max(peak, centred < 0 ? -centred : centred);
  }
  return std::min(peak * 256, kFullScale);
}

}  // namespace

AudioDriver::AudioDriver(SoundUnit& unit, SettingsStore& settings) : unit_(unit), settings_(settings) {}

AudioDriver::~AudioDriver() { CloseAudio(); }

bool AudioDriver::OpenAudio(const SoundFormat& format) {
  CloseAudio();
  if (!IsPlayableSoundFormat(format)) {
    last_error_ = "unsupported sound format (" + std::to_string(format.sample_rate) + " Hz, " +
                  std::to_string(format.bits) + " bits, " + std::to_string(format.channels) +
                  " channels)";
    return false;
  }

  // The mixer renders in the device's format; the rate also drives its pitch
  // and envelope arithmetic.
  SetDspOutputFormat(unit_, static_cast<int>(format.sample_rate), format.channels == 2,
                     format.bits == 16);
  SetMuted(unit_, false);

  std::string error;
  std::unique_ptr<AudioDevice> device =
      make_device_ ? make_device_() : MakeAudioDevice(ChosenAudioDeviceName(settings_), &error);
  const bool opened =
      device && device->Open(format, stream_name_,
                             [this](int buffer, BufferEvent event) { RefillBuffer(buffer, event); });
  if (!opened) {
    last_error_ = device ? device->LastError() : error;
    settings_.WriteProfileString(kSettingsSection, "DeviceError", "1");
    return false;
  }

  bytes_per_buffer_ = format.bytes_per_second / kBufferCount;
  bytes_per_chunk_ = format.bytes_per_second / 100;
  samples_per_chunk_ = format.channels * format.sample_rate / 100;
  sixteen_bit_ = format.bits == 16;
  for (Buffer& buffer : buffers_) {
    buffer.bytes.assign(bytes_per_buffer_, 0);
    buffer.busy = false;
  }
  device_ = std::move(device);
  last_error_.clear();
  last_peak_.store(0, std::memory_order_relaxed);
  open_.store(true, std::memory_order_release);
  return true;
}

void AudioDriver::StartAudio() {
  if (!device_) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (playing_) return;
  }
  // No refill runs while playing_ is clear, so this thread owns the sound unit here.
  const int32_t speed = CurrentSpeed();
  std::array<AudioDevice::QueuedBuffer, kBufferCount> batch;
  int32_t peak = 0;
  for (int i = 0; i < kBufferCount; ++i) {
    peak = FillBuffer(buffers_[i], speed);
    batch[i] = {i, buffers_[i].bytes.data(), bytes_per_buffer_};
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    playing_ = true;
  }
  last_peak_.store(peak, std::memory_order_relaxed);
  device_->Queue(batch);
}

void AudioDriver::StopAudio() {
  if (!device_) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!playing_) return;
    playing_ = false;
  }
  device_->Reset();
  std::unique_lock<std::mutex> lock(lock_);
  WaitUntilNoRefill(lock);
}

void AudioDriver::CloseAudio() {
  if (!device_) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    playing_ = false;
  }
  device_->Close();
  {
    std::unique_lock<std::mutex> lock(lock_);
    WaitUntilNoRefill(lock);
  }
  open_.store(false, std::memory_order_release);
  last_peak_.store(-1, std::memory_order_relaxed);
  device_.reset();
  for (Buffer& buffer : buffers_) buffer.bytes = {};
  bytes_per_buffer_ = bytes_per_chunk_ = samples_per_chunk_ = 0;
}

void AudioDriver::RefillBuffer(int index, BufferEvent event) {
  if (event != BufferEvent::kPlayed || index < 0 || index >= kBufferCount) return;
  Buffer& buffer = buffers_[index];
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!playing_) return;
    buffer.busy = true;
  }
  const int32_t peak = FillBuffer(buffer, CurrentSpeed());
  std::lock_guard<std::mutex> guard(lock_);
  buffer.busy = false;
  // Queued under the lock, so a StopAudio that clears playing_ either sees
  // this buffer in the device's queue when it resets, or keeps it from being
  // queued at all.
  if (playing_) {
    const AudioDevice::QueuedBuffer again{index, buffer.bytes.data(), bytes_per_buffer_};
    device_->Queue({&again, 1});
    last_peak_.store(peak, std::memory_order_relaxed);
  }
  refill_done_.notify_all();
}

int32_t AudioDriver::FillBuffer(Buffer& buffer, int32_t speed) {
  uint8_t* chunk = buffer.bytes.data();
  const int samples = static_cast<int>(samples_per_chunk_);
  int32_t peak = 0;
  for (int k = 0; k < kChunksPerBuffer; ++k, chunk += bytes_per_chunk_) {
    RunChunk(unit_, chunk, samples, speed);
    peak = std::max(peak, sixteen_bit_ ? PeakOf16Bit(chunk, samples_per_chunk_)
                                       : PeakOf8Bit(chunk, samples_per_chunk_));
  }
  return peak;
}

int32_t AudioDriver::CurrentSpeed() const {
  const int32_t speed = settings_.GetProfileInt(kSettingsSection, "Speed", kDefaultSpeed);
  return std::clamp(speed, int32_t{0}, kMaxSpeed);
}

void AudioDriver::WaitUntilNoRefill(std::unique_lock<std::mutex>& lock) {
  refill_done_.wait(lock, [this] {
    return std::none_of(buffers_.begin(), buffers_.end(), [](const Buffer& b) { return b.busy; });
  });
}

bool AudioDriver::IsOpen() const { return open_.load(std::memory_order_acquire); }

bool AudioDriver::IsPlaying() const {
  std::lock_guard<std::mutex> guard(lock_);
  return playing_;
}

int32_t AudioDriver::LastPeak() const { return last_peak_.load(std::memory_order_relaxed); }

std::string AudioDriver::LastError() const { return last_error_; }

void AudioDriver::SetStreamName(std::string name) { stream_name_ = std::move(name); }

void AudioDriver::SetDeviceMaker(DeviceMaker make) { make_device_ = std::move(make); }

}  // namespace sorvel
