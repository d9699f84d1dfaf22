// The PulseAudio device (PipeWire's PulseAudio server serves it too), on
// libpulse's threaded main loop.
//
// PulseAudio pulls sound instead of taking whole buffers, so the play queue
// lives here: when the server asks for bytes, they are copied from the queued
// buffers in order, and a buffer whose last byte has gone to the server is
// handed back. The server itself keeps a quarter second (one buffer), so
// with the driver's four buffers about a second of sound waits in all, and
// three quarters of a second remain while one buffer is refilled.
//
// A song that ends by itself drains: the queued buffers go to the server and
// the server plays them out (pa_stream_drain) before the stream closes.
//
// A connection that breaks while open (the server restarts, as it does when
// the user's session restarts it or it crashes) is made again for a few
// seconds: the buffers wait meanwhile, so the song stands still, and once a
// new stream is ready it plays on from the first byte the old server had not
// been given (what that server held but had not played, a quarter second at
// most, is lost with it). The reconnection is said on stderr. A server that
// stays away, or a stream that fails on its own, hands every waiting buffer
// back as failed, and LastError says why.
//
// Every completion runs on the main loop's thread, from a deferred event, with
// the main-loop lock held; the other methods run on the caller's thread and
// take that lock.
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>
#include <pulse/utf8.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "playback/audio_device.h"
#include "play_queue.h"

namespace sorvel {

namespace {

constexpr char kApplicationName[] = "Sorvel";
// A server that accepts the connection but does not answer within this time
// is taken as absent rather than waited on.
constexpr pa_usec_t kConnectTimeout = 3 * PA_USEC_PER_SEC;
// How long a server that went away may take to come back, and how often it is
// tried meanwhile.
constexpr pa_usec_t kReconnectWindow = 5 * PA_USEC_PER_SEC;
constexpr pa_usec_t kReconnectInterval = PA_USEC_PER_SEC / 4;

class PulseAudioDevice final : public AudioDevice {
 public:
  ~PulseAudioDevice() override { Close(); }

  bool Open(const SoundFormat& format, std::string_view streamName, Completion done) override {
    Close();
    done_ = std::move(done);
    format_ = format;
    stream_name_ = std::string(streamName);
    if (!Connect(format, streamName)) {
      Close();
      return false;
    }
    return true;
  }

  void Queue(std::span<const QueuedBuffer> buffers) override {
    if (!loop_) return;
    Locked locked(loop_);
    for (const QueuedBuffer& buffer : buffers) {
      if (!queue_.Push({buffer, 0, failed_ ? BufferEvent::kFailed : BufferEvent::kPlayed})) break;
    }
    if (failed_) {
      ScheduleDelivery();
      return;
    }
    WriteRequested();
  }

  void Drain() override {
    if (!loop_) return;
    Locked locked(loop_);
    draining_ = true;
    StartServerDrainWhenEmpty();
  }

  bool Drained() override {
    if (!loop_) return true;
    Locked locked(loop_);
    return drained_ || failed_;
  }

  void Reset() override {
    if (!loop_) return;
    Locked locked(loop_);
    CancelServerDrain();
    // Drop what the server still holds, then hand every queued buffer back.
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) {
      if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
    }
    for (size_t i = 0; i < queue_.Size(); ++i) {
      Entry& entry = queue_[i];
      if (entry.event == BufferEvent::kPlayed) entry.event = BufferEvent::kReturned;
    }
    ScheduleDelivery();
    while (!queue_.Empty()) pa_threaded_mainloop_wait(loop_);
    draining_ = false;
    drained_ = false;
  }

  void Close() override {
    if (!loop_) return;
    Reset();
    pa_threaded_mainloop_lock(loop_);
    ready_ = false;  // what follows is our own doing, not a failure
    reconnecting_ = false;
    if (retry_event_) api_->time_free(retry_event_);
    retry_event_ = nullptr;
    if (deliver_event_) api_->defer_free(deliver_event_);
    deliver_event_ = nullptr;
    DropConnection();
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    api_ = nullptr;
    queue_.Clear();
    failed_ = false;
  }

  bool TakeReconnected() override { return reconnected_.exchange(false); }

  std::string LastError() const override {
    if (!loop_) return error_;
    Locked locked(loop_);
    return error_;
  }

 private:
  struct Entry {
    QueuedBuffer buffer{};
    uint32_t written = 0;  // bytes already given to the server
    BufferEvent event = BufferEvent::kPlayed;
  };

  // The main-loop lock, taken unless this thread is the main loop's own
  // (where it is already held).
  class Locked {
   public:
    explicit Locked(pa_threaded_mainloop* loop) : loop_(pa_threaded_mainloop_in_thread(loop) ? nullptr : loop) {
      if (loop_) pa_threaded_mainloop_lock(loop_);
    }
    ~Locked() {
      if (loop_) pa_threaded_mainloop_unlock(loop_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  // Lets go of the stream and the context (never from inside their own callbacks).
  void DropConnection() {
    CancelServerDrain();
    if (stream_) {
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_write_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
  }

  bool Fail(const std::string& what) {
    const int code = context_ ? pa_context_errno(context_) : PA_ERR_UNKNOWN;
    error_ = "PulseAudio: " + what + ": " + pa_strerror(code);
    return false;
  }

  bool Connect(const SoundFormat& format, std::string_view streamName) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return Fail("cannot make a main loop");
    api_ = pa_threaded_mainloop_get_api(loop_);
    context_ = pa_context_new(api_, kApplicationName);
    if (!context_) return Fail("cannot make a context");
    pa_context_set_state_callback(context_, &PulseAudioDevice::OnStateChange, this);
    // Never start a server of our own: no server means no sound, said at once.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return Fail("no sound server");
    }
    if (pa_threaded_mainloop_start(loop_) < 0) return Fail("cannot start the main loop");

    Locked locked(loop_);
    timed_out_ = false;
    pa_time_event* timeout =
        pa_context_rttime_new(context_, pa_rtclock_now() + kConnectTimeout, &PulseAudioDevice::OnTimeout, this);
    const bool connected = WaitFor([this] {
                             const pa_context_state_t state = pa_context_get_state(context_);
                             return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                           }) &&
                           pa_context_get_state(context_) == PA_CONTEXT_READY;
    if (!connected) {
      if (timeout) api_->time_free(timeout);
      return timed_out_ ? Fail("the sound server does not answer") : Fail("cannot connect to the sound server");
    }

    if (!stream_ && !OpenStream(format, streamName)) {
      if (timeout) api_->time_free(timeout);
      return Fail(stream_ ? "cannot open a playback stream" : "cannot make a playback stream");
    }
    const bool ready = WaitFor([this] {
                         const pa_stream_state_t state = pa_stream_get_state(stream_);
                         return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
                       }) &&
                       pa_stream_get_state(stream_) == PA_STREAM_READY;
    if (timeout) api_->time_free(timeout);
    if (!ready) return timed_out_ ? Fail("the sound server does not answer") : Fail("cannot open a playback stream");

    deliver_event_ = api_->defer_new(api_, &PulseAudioDevice::OnDeliver, this);
    if (!deliver_event_) return Fail("cannot make a main-loop event");
    api_->defer_enable(deliver_event_, 0);
    ready_ = true;
    return true;
  }

  // Makes the playback stream on the ready context and starts connecting it.
  bool OpenStream(const SoundFormat& format, std::string_view streamName) {
    const pa_sample_spec sampleFormat{format.bits == 16 ? PA_SAMPLE_S16LE : PA_SAMPLE_U8, format.sample_rate,
                                      static_cast<uint8_t>(format.channels)};
    // Song titles come from tags in any code page; the server takes UTF-8 only.
    std::string name = streamName.empty() ? std::string(kApplicationName) : std::string(streamName);
    if (char* clean = pa_utf8_filter(name.c_str())) {
      name = clean;
      pa_xfree(clean);
    }
    stream_ = pa_stream_new(context_, name.c_str(), &sampleFormat, nullptr);
    if (!stream_) return false;
    pa_stream_set_state_callback(stream_, &PulseAudioDevice::OnStateChange, this);
    pa_stream_set_write_callback(stream_, &PulseAudioDevice::OnWritable, this);

    const uint32_t quarterSecond = format.bytes_per_second / 4;
    pa_buffer_attr attributes{};
    attributes.maxlength = format.bytes_per_second * 2;
    attributes.tlength = quarterSecond;
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
    return pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) >= 0;
  }

  // Waits with the main-loop lock held until done() or the connect timeout.
  template <typename Done>
  bool WaitFor(Done done) {
    while (!done()) {
      if (timed_out_) return false;
      pa_threaded_mainloop_wait(loop_);
    }
    return true;
  }

  // Copies queued bytes into the server for as much as it asks; a buffer that
  // has gone over completely is due to be handed back.
  void WriteRequested() {
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    size_t wanted = pa_stream_writable_size(stream_);
    for (size_t i = 0; i < queue_.Size() && wanted > 0; ++i) {
      Entry& entry = queue_[i];
      if (entry.event != BufferEvent::kPlayed || entry.written == entry.buffer.length) continue;
      const size_t bytes = std::min<size_t>(wanted, entry.buffer.length - entry.written);
      // With no free function the server library copies the bytes.
      if (pa_stream_write(stream_, entry.buffer.data + entry.written, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        break;
      }
      entry.written += static_cast<uint32_t>(bytes);
      wanted -= bytes;
    }
    if (!queue_.Empty() && HeadDone()) ScheduleDelivery();
  }

  bool HeadDone() const {
    const Entry& head = queue_.Front();
    return head.event != BufferEvent::kPlayed || head.written == head.buffer.length;
  }

  // Once the last queued byte has gone to the server, asks the server to play
  // out what it holds; OnServerDrained marks the end.
  void StartServerDrainWhenEmpty() {
    if (!draining_ || drained_ || drain_op_ || !queue_.Empty() || failed_ || reconnecting_) return;
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) {
      drained_ = true;
      return;
    }
    drain_op_ = pa_stream_drain(stream_, &PulseAudioDevice::OnServerDrained, this);
    if (!drain_op_) drained_ = true;
  }

  void CancelServerDrain() {
    if (!drain_op_) return;
    pa_operation_cancel(drain_op_);
    pa_operation_unref(drain_op_);
    drain_op_ = nullptr;
  }

  // The stream or the connection broke while open. A lost connection is made
  // again (Reconnect); a stream the server ended on a good connection, or a
  // server that stays away, plays nothing more.
  void CheckForFailure() {
    if (!ready_ || failed_) return;
    if (reconnecting_) {
      AdvanceReconnect();
      return;
    }
    const bool contextGood = context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
    const bool streamGood = stream_ && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
    if (contextGood && streamGood) return;
    const int code = context_ ? pa_context_errno(context_) : PA_ERR_UNKNOWN;
    error_ = std::string("PulseAudio: the sound server stopped playing the stream: ") + pa_strerror(code);
    if (contextGood) {
      GiveUp();
      return;
    }
    reconnecting_ = true;
    reconnect_deadline_ = pa_rtclock_now() + kReconnectWindow;
    std::fputs("sorvel: the sound server went away; waiting for it to come back\n", stderr);
    ScheduleRetry(0);
  }

  void GiveUp() {
    reconnecting_ = false;
    failed_ = true;
    for (size_t i = 0; i < queue_.Size(); ++i) queue_[i].event = BufferEvent::kFailed;
    ScheduleDelivery();
  }

  void ScheduleRetry(pa_usec_t delay) {
    if (retry_event_) {
      api_->time_free(retry_event_);
      retry_event_ = nullptr;
    }
    struct timeval when {};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, delay);
    retry_event_ = api_->time_new(api_, &when, &PulseAudioDevice::OnRetry, this);
    if (!retry_event_) GiveUp();
  }

  // On the main loop: drops the broken connection and starts a new one, or
  // gives up once the window has passed.
  void Retry() {
    if (retry_event_) api_->time_free(retry_event_);
    retry_event_ = nullptr;
    if (!reconnecting_) return;
    DropConnection();
    if (pa_rtclock_now() >= reconnect_deadline_) {
      GiveUp();
      return;
    }
    context_ = pa_context_new(api_, kApplicationName);
    if (!context_) {
      ScheduleRetry(kReconnectInterval);
      return;
    }
    pa_context_set_state_callback(context_, &PulseAudioDevice::OnStateChange, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) ScheduleRetry(kReconnectInterval);
  }

  // A state change of the new context or stream while reconnecting.
  void AdvanceReconnect() {
    if (retry_event_) return;  // the connection at hand is being replaced anyway
    const pa_context_state_t contextState = context_ ? pa_context_get_state(context_) : PA_CONTEXT_FAILED;
    if (!PA_CONTEXT_IS_GOOD(contextState)) {
      ScheduleRetry(kReconnectInterval);
      return;
    }
    if (contextState != PA_CONTEXT_READY) return;
    if (!stream_) {
      if (!OpenStream(format_, stream_name_)) ScheduleRetry(kReconnectInterval);
      return;
    }
    const pa_stream_state_t streamState = pa_stream_get_state(stream_);
    if (!PA_STREAM_IS_GOOD(streamState)) {
      ScheduleRetry(kReconnectInterval);
      return;
    }
    if (streamState != PA_STREAM_READY) return;
    reconnecting_ = false;
    error_.clear();
    std::fputs("sorvel: reconnected to the sound server; playing on\n", stderr);
    reconnected_ = true;
    WriteRequested();
    StartServerDrainWhenEmpty();
  }

  void ScheduleDelivery() {
    if (deliver_event_) {
      api_->defer_enable(deliver_event_, 1);
    } else {
      pa_threaded_mainloop_signal(loop_, 0);
    }
  }

  // On the main loop: hands back, in order, every buffer that is done. A
  // completion may queue again, which may finish further buffers.
  void Deliver() {
    api_->defer_enable(deliver_event_, 0);
    while (!queue_.Empty() && HeadDone()) {
      const Entry entry = queue_.Pop();
      done_(entry.buffer.id, entry.event);
    }
    StartServerDrainWhenEmpty();
    pa_threaded_mainloop_signal(loop_, 0);
  }

  static void OnStateChange(pa_context*, void* self) {
    auto* device = static_cast<PulseAudioDevice*>(self);
    device->CheckForFailure();
    pa_threaded_mainloop_signal(device->loop_, 0);
  }
  static void OnStateChange(pa_stream*, void* self) {
    auto* device = static_cast<PulseAudioDevice*>(self);
    device->CheckForFailure();
    pa_threaded_mainloop_signal(device->loop_, 0);
  }
  static void OnServerDrained(pa_stream*, int, void* self) {
    auto* device = static_cast<PulseAudioDevice*>(self);
    if (device->drain_op_) pa_operation_unref(device->drain_op_);
    device->drain_op_ = nullptr;
    device->drained_ = true;
    pa_threaded_mainloop_signal(device->loop_, 0);
  }
  static void OnTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* device = static_cast<PulseAudioDevice*>(self);
    device->timed_out_ = true;
    pa_threaded_mainloop_signal(device->loop_, 0);
  }
  static void OnRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    static_cast<PulseAudioDevice*>(self)->Retry();
  }
  static void OnWritable(pa_stream*, size_t, void* self) { static_cast<PulseAudioDevice*>(self)->WriteRequested(); }
  static void OnDeliver(pa_mainloop_api*, pa_defer_event*, void* self) {
    static_cast<PulseAudioDevice*>(self)->Deliver();
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_mainloop_api* api_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_defer_event* deliver_event_ = nullptr;
  pa_operation* drain_op_ = nullptr;
  pa_time_event* retry_event_ = nullptr;
  pa_usec_t reconnect_deadline_ = 0;
  SoundFormat format_{};
  std::string stream_name_;
  bool reconnecting_ = false;             // the connection broke; a new one is being made
  std::atomic<bool> reconnected_{false};  // a reconnection the player has not been told of
  bool timed_out_ = false;
  bool ready_ = false;     // open and playing: a state change now is a failure
  bool failed_ = false;    // the stream or connection broke while open
  bool draining_ = false;  // Drain was asked for
  bool drained_ = false;   // the server has played everything out
  Completion done_;
  PlayQueue<Entry> queue_;
  std::string error_;
};

}  // namespace

std::unique_ptr<AudioDevice> MakePulseAudioDevice() { return std::make_unique<PulseAudioDevice>(); }

}  // namespace sorvel
