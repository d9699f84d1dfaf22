// The null device: a play queue with no sound behind it. Each buffer is
// "played" for as long as its sound lasts on the steady clock (or not at all
// in instant mode) and then handed back, on the device's own thread.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "playback/audio_device.h"
#include "play_queue.h"

namespace sorvel {

namespace {

using Clock = std::chrono::steady_clock;

class NullAudioDevice final : public AudioDevice {
 public:
  explicit NullAudioDevice(NullDeviceOptions options) : options_(std::move(options)) {}
  ~NullAudioDevice() override { Close(); }

  bool Open(const SoundFormat& format, std::string_view, Completion done) override {
    Close();
    if (format.bytes_per_second == 0) {
      error_ = "null device: format without a byte rate";
      return false;
    }
    bytes_per_second_ = format.bytes_per_second;
    done_ = std::move(done);
    stop_ = false;
    queue_.Clear();
    head_started_ = false;
    draining_ = false;
    played_ = 0;
    last_end_ = Clock::time_point::min();
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  void Queue(std::span<const QueuedBuffer> buffers) override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      for (const QueuedBuffer& buffer : buffers) {
        if (!queue_.Push({buffer, resetting_ ? BufferEvent::kReturned : BufferEvent::kPlayed})) break;
      }
    }
    wake_.notify_all();
  }

  void Reset() override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_.joinable()) return;
    resetting_ = true;
    for (size_t i = 0; i < queue_.Size(); ++i) queue_[i].event = BufferEvent::kReturned;
    wake_.notify_all();
    idle_.wait(lock, [this] { return queue_.Empty() && !in_callback_; });
    resetting_ = false;
    draining_ = false;
    head_started_ = false;
    last_end_ = Clock::time_point::min();
  }

  void Drain() override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      draining_ = true;
    }
    wake_.notify_all();
  }

  bool Drained() override {
    std::lock_guard<std::mutex> guard(mutex_);
    return queue_.Empty() && !in_callback_;
  }

  void Close() override {
    if (!thread_.joinable()) return;
    Reset();
    {
      std::lock_guard<std::mutex> guard(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  std::string LastError() const override { return error_; }

 private:
  struct Entry {
    QueuedBuffer buffer{};
    BufferEvent event = BufferEvent::kPlayed;
  };

  // A drain plays everything queued, past the play limit too.
  bool LimitReached() const { return !draining_ && options_.play_limit >= 0 && played_ >= options_.play_limit; }

  Entry& Head() { return queue_.Front(); }

  // True when the head entry can be handed back now, or stop_ is set.
  bool HeadReady() {
    if (stop_) return true;
    if (queue_.Empty()) return false;
    if (Head().event == BufferEvent::kReturned) return true;
    if (LimitReached()) return false;
    if (options_.instant) return true;
    if (!head_started_) {
      // A buffer starts when the one before it ends, or now after a gap.
      const Clock::time_point start = std::max(Clock::now(), last_end_);
      due_ = start + std::chrono::nanoseconds(uint64_t{Head().buffer.length} * 1'000'000'000u / bytes_per_second_);
      head_started_ = true;
    }
    return Clock::now() >= due_;
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      while (!HeadReady()) {
        if (head_started_ && !queue_.Empty() && Head().event == BufferEvent::kPlayed && !options_.instant &&
            !LimitReached()) {
          wake_.wait_until(lock, due_);
        } else {
          wake_.wait(lock);
        }
      }
      if (stop_) return;
      const Entry entry = queue_.Pop();
      head_started_ = false;
      if (entry.event == BufferEvent::kPlayed) {
        ++played_;
        if (!options_.instant) last_end_ = due_;
      }
      in_callback_ = true;
      lock.unlock();
      if (entry.event == BufferEvent::kPlayed && options_.on_played) {
        options_.on_played(entry.buffer.id, {entry.buffer.data, entry.buffer.length});
      }
      done_(entry.buffer.id, entry.event);
      lock.lock();
      in_callback_ = false;
      idle_.notify_all();
    }
  }

  const NullDeviceOptions options_;
  Completion done_;
  uint32_t bytes_per_second_ = 0;
  std::string error_;

  std::mutex mutex_;
  std::condition_variable wake_;  // something was queued, reset or stopped
  std::condition_variable idle_;  // a hand-back finished
  PlayQueue<Entry> queue_;
  bool head_started_ = false;
  Clock::time_point due_{};
  Clock::time_point last_end_ = Clock::time_point::min();
  int64_t played_ = 0;
  bool resetting_ = false;
  bool draining_ = false;
  bool in_callback_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioDevice> MakeNullAudioDevice(NullDeviceOptions options) {
  return std::make_unique<NullAudioDevice>(std::move(options));
}

}  // namespace sorvel
