/*
 * Keeps an audio device fed with sound rendered by the sound unit. OpenAudio prepares the device
 * and the buffers, StartAudio renders and queues the first batch, and from then on a buffer the
 * device reports as played is rendered anew and queued again on the device's thread. playing_,
 * guarded by lock_, decides whether that cycle goes on: stopping, draining and closing clear it
 * first, then tell the device, then wait for a refill still rendering. After that wait the
 * caller's thread may use the sound unit.
 */
#include "playback/audio_driver.h"

#include <algorithm>
#include <utility>

#include "emulation/dsp.h"
#include "playback/peak_meter.h"
#include "settings/settings_store.h"

namespace sorvel {

AudioDriver::AudioDriver(SoundUnit& unit, SettingsStore& settings) : unit_(unit), settings_(settings) {}

AudioDriver::~AudioDriver() { CloseAudio(); }

bool AudioDriver::OpenAudio(const SoundFormat& format) {
  CloseAudio();
  if (!IsPlayableSoundFormat(format)) {
    last_error_ = "unsupported sound format (" + std::to_string(format.sample_rate) + " Hz, " +
                  std::to_string(format.bits) + " bits, " + std::to_string(format.channels) + " channels)";
    return false;
  }

  // The mixer renders in the device's format; the rate also drives its pitch
  // and envelope arithmetic.
  SetDspOutputFormat(unit_, static_cast<int>(format.sample_rate), format.channels == 2, format.bits == 16);
  SetMuted(unit_, false);

  std::string error;
  std::unique_ptr<AudioDevice> device =
      make_device_ ? make_device_() : MakeAudioDevice(ChosenAudioDeviceName(settings_), &error);
  // The callback takes the device as a raw pointer because device_ is set only after Open has
  // succeeded.
  const bool opened =
      device && device->Open(format, stream_name_, [this, raw = device.get()](int buffer, BufferEvent event) {
        if (event == BufferEvent::kFailed) {
          ReportDeviceFailure(raw->LastError());
        } else {
          RefillBuffer(buffer, event);
        }
      });
  if (!opened) {
    std::lock_guard<std::mutex> guard(lock_);
    last_error_ = device ? device->LastError() : error;
    settings_.WriteProfileString(kSettingsSection, "DeviceError", "1");
    return false;
  }

  // Completions come only for queued buffers, and none is queued before StartAudio, so these
  // fields can be set without the lock.
  bytes_per_chunk_ = format.bytes_per_second / kChunksPerSecond;
  // Counts both channels of stereo: 44100 Hz gives 88200 samples a second, divided among the
  // chunks.
  samples_per_chunk_ = format.channels * format.sample_rate / kChunksPerSecond;
  sixteen_bit_ = format.bits == 16;
  ring_.Allocate(QuarterSecondBytes(format));
  busy_.fill(false);
  device_ = std::move(device);
  {
    std::lock_guard<std::mutex> guard(lock_);
    last_error_.clear();
    device_failed_ = false;
  }
  last_peak_.store(0, std::memory_order_relaxed);
  // Set last, with release order, so a thread that sees IsOpen return true also sees the fields
  // written above.
  open_.store(true, std::memory_order_release);
  return true;
}

void AudioDriver::StartAudio() {
  if (!device_) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (playing_) return;
  }
  // A drain still playing out is cut: the device starts afresh.
  if (draining_) StopAudio();
  // No refill runs while playing_ is clear, so this thread owns the sound unit here.
  const int32_t speed = CurrentSpeed();
  std::array<AudioDevice::QueuedBuffer, kBufferCount> batch;
  int32_t peak = 0;
  size_t count = 0;
  for (int i = 0; i < kBufferCount; ++i) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!MayFillAnother()) break;
      ++buffers_filled_;
    }
    peak = FillBuffer(i, speed);
    batch[count++] = ring_.ToQueue(i);
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Must be set before the batch is queued: a buffer that finished while this was clear would
    // not be refilled and would drop out of the cycle.
    playing_ = true;
  }
  // Stored before Queue, since a refill may publish a newer peak as soon as the device has the
  // buffers.
  last_peak_.store(peak, std::memory_order_relaxed);
  device_->Queue({batch.data(), count});
}

void AudioDriver::StopAudio() {
  if (!device_) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!playing_ && !draining_) return;
    playing_ = false;
  }
  // Called without lock_, because Reset waits for a completion under way, and that may need the
  // lock in RefillBuffer.
  device_->Reset();
  draining_ = false;
  std::unique_lock<std::mutex> lock(lock_);
  WaitUntilNoRefill(lock);
}

// Stops refills but lets the queued buffers play out, where StopAudio has them handed back.
// draining_ then stays set until StopAudio or CloseAudio clears it.
void AudioDriver::DrainAudio() {
  if (!device_) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!playing_) return;
    playing_ = false;
  }
  draining_ = true;
  device_->Drain();
  std::unique_lock<std::mutex> lock(lock_);
  WaitUntilNoRefill(lock);
}

bool AudioDriver::AudioDrained() {
  if (!device_) return true;
  if (draining_) return device_->Drained();
  std::lock_guard<std::mutex> guard(lock_);
  // Playing but out of its LimitSound budget: done once the device is.
  if (playing_ && !MayFillAnother()) return device_->Drained();
  return !playing_;
}

void AudioDriver::LimitSound(std::optional<uint32_t> seconds) {
  std::lock_guard<std::mutex> guard(lock_);
  buffers_filled_ = 0;
  buffer_limit_.reset();
  // A buffer lasts a quarter second, so with four buffers 3 seconds allow 12 fills. StartAudio
  // does not reset the count, so the budget carries over a stop and restart.
  if (seconds) buffer_limit_ = uint64_t{*seconds} * kBufferCount;
}

void AudioDriver::CloseAudio() {
  if (!device_) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    playing_ = false;
  }
  // Queued buffers point into the ring's memory, so the device is closed before the ring is freed.
  device_->Close();
  draining_ = false;
  {
    std::unique_lock<std::mutex> lock(lock_);
    WaitUntilNoRefill(lock);
  }
  open_.store(false, std::memory_order_release);
  // -1 marks a closed device; a freshly opened one starts at 0.
  last_peak_.store(-1, std::memory_order_relaxed);
  device_.reset();
  ring_.Free();
  bytes_per_chunk_ = samples_per_chunk_ = 0;
}

void AudioDriver::RefillBuffer(int index, BufferEvent event) {
  if (event == BufferEvent::kFailed) {
    ReportDeviceFailure({});
    return;
  }
  if (event != BufferEvent::kPlayed || !BufferRing::IsBuffer(index)) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Once the budget is used up, the buffer is not queued again and the device's queue runs
    // empty.
    if (!playing_ || !MayFillAnother()) return;
    ++buffers_filled_;
    // Marks the buffer while it is rendered without the lock, so a stopping thread can wait for
    // it.
    busy_[index] = true;
  }
  const int32_t peak = FillBuffer(index, CurrentSpeed());
  std::lock_guard<std::mutex> guard(lock_);
  busy_[index] = false;
  // Queued under the lock, so a StopAudio that clears playing_ either sees
  // this buffer in the device's queue when it resets, or keeps it from being
  // queued at all.
  if (playing_) {
    const AudioDevice::QueuedBuffer again = ring_.ToQueue(index);
    device_->Queue({&again, 1});
    last_peak_.store(peak, std::memory_order_relaxed);
  }
  refill_done_.notify_all();
}

int32_t AudioDriver::FillBuffer(int buffer, int32_t speed) {
  uint8_t* chunk = ring_.Bytes(buffer);
  const int samples = static_cast<int>(samples_per_chunk_);
  int32_t peak = 0;
  for (int k = 0; k < kChunksPerBuffer; ++k, chunk += bytes_per_chunk_) {
    RunChunk(unit_, chunk, samples, speed);
    peak = std::max(peak, PeakOfSamples({chunk, bytes_per_chunk_}, sixteen_bit_));
  }
  return peak;
}

int32_t AudioDriver::CurrentSpeed() const {
  // Read anew for each refill, so a changed speed is heard after the buffers already queued.
  // Values outside the range are clamped: -5 becomes 0.
  const int32_t speed = settings_.GetProfileInt(kSettingsSection, "Speed", kDefaultSpeed);
  return std::clamp(speed, int32_t{0}, kMaxSpeed);
}

// The caller holds the lock and has cleared playing_, so no new refill can begin; the wait
// releases the lock to let a running one clear its busy_ flag.
void AudioDriver::WaitUntilNoRefill(std::unique_lock<std::mutex>& lock) {
  refill_done_.wait(lock, [this] { return std::none_of(busy_.begin(), busy_.end(), [](bool busy) { return busy; }); });
}

bool AudioDriver::IsOpen() const { return open_.load(std::memory_order_acquire); }

bool AudioDriver::IsPlaying() const {
  std::lock_guard<std::mutex> guard(lock_);
  return playing_;
}

int32_t AudioDriver::LastPeak() const { return last_peak_.load(std::memory_order_relaxed); }

// On the device's thread, once per failure: the device will play nothing more.
// Told like a failed open, so the player's tick stops the song and says so.
void AudioDriver::ReportDeviceFailure(std::string reason) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A failing device may hand back several buffers as failed: the first report is kept, and
    // later ones are dropped, as is a failure once playing_ is clear.
    if (device_failed_ || !playing_) return;
    device_failed_ = true;
    last_error_ = reason.empty() ? "the audio device stopped playing" : std::move(reason);
  }
  settings_.WriteProfileString(kSettingsSection, "DeviceError", "1");
}

bool AudioDriver::TakeReconnected() {
  // device_ changes only on the thread that opens and closes, which is the one asking.
  return device_ && device_->TakeReconnected();
}

std::string AudioDriver::LastError() const {
  std::lock_guard<std::mutex> guard(lock_);
  return last_error_;
}

bool AudioDriver::DeviceFailed() const {
  std::lock_guard<std::mutex> guard(lock_);
  return device_failed_;
}

// Used at the next OpenAudio; a stream already open keeps its name.
void AudioDriver::SetStreamName(std::string name) { stream_name_ = std::move(name); }

void AudioDriver::SetDeviceMaker(DeviceMaker make) { make_device_ = std::move(make); }

}  // namespace sorvel
