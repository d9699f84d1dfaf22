#include "extras/stream_mixer.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sorvel {

namespace {

constexpr char kMixerName[] = "Sorvel mixer";
// The monitor stream carries one float per 50 ms, the meter's reading period:
// PulseAudio's peak detection folds the samples in between into that one value,
// so metering costs next to nothing here. The server sends them in fragments of
// two. A fragment's length becomes the latency of the sink it monitors, which
// then asks every stream on it, our own playback too, for sound as often: one
// value per fragment would wake the server, the playback and the meter twenty
// times a second, two wake them ten times. The values are taken one per reading,
// so the display still moves every 50 ms (and, handed out over the next 100 ms,
// they follow the sound that the sink plays out over that time).
constexpr uint32_t kPeakRate = 20;
constexpr size_t kPeaksPerFragment = 2;
// Values not taken yet beyond this many (a reader that stopped or fell behind) are
// folded into the oldest kept, so that the display never lags far behind the sound.
constexpr size_t kKeptPeaks = 4;
// How long after losing the sound server the mixer tries again (and again).
constexpr pa_usec_t kReconnectDelayUs = 1000 * 1000;

}  // namespace

void PeakQueue::Keep(float value) {
  if (values_.size() >= kept_) {
    const float oldest = values_.front();
    values_.pop_front();
    if (values_.empty()) {
      value = std::max(value, oldest);
    } else {
      values_.front() = std::max(values_.front(), oldest);
    }
  }
  values_.push_back(value);
}

std::optional<float> PeakQueue::Take() {
  if (values_.empty()) return std::nullopt;
  const float value = values_.front();
  values_.pop_front();
  return value;
}

// Volumes above PA_VOLUME_NORM, which other mixers can set, show as 100. A balance of -1 gives 0,
// 0 gives 50 and 0.5 gives (0.5 + 1) * 50 = 75.
StreamVolume SliderPositionsOf(uint32_t maxVolume, float balance) {
  StreamVolume v;
  v.volume = static_cast<int>(std::lround(std::min<double>(maxVolume, PA_VOLUME_NORM) * 100.0 / PA_VOLUME_NORM));
  v.balance = static_cast<int>(std::lround((std::clamp(balance, -1.0f, 1.0f) + 1.0) * 50.0));
  return v;
}

// With PA_VOLUME_NORM at 65536, position 25 gives 16384, which SliderPositionsOf turns back into
// 25.
uint32_t StreamVolumeOfSlider(int position) {
  return static_cast<uint32_t>(std::lround(std::clamp(position, 0, 100) * static_cast<double>(PA_VOLUME_NORM) / 100.0));
}

float StreamBalanceOfSlider(int position) { return static_cast<float>(std::clamp(position, 0, 100) / 50.0 - 1.0); }

struct StreamMixer::Impl {
  // The callbacks reach connected_ and changes_ through this; both are atomics, so the window
  // reads them without the mutex.
  StreamMixer* owner = nullptr;
  bool meterMonitor = false;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  // Touched on the loop's thread, and by Stop once that thread has ended, so the mutex does not
  // cover it.
  pa_stream* peakStream = nullptr;

  mutable std::mutex mutex;  // guards what follows; held only for copies
  int64_t index = -1;
  pa_cvolume volume{};
  pa_channel_map map{};
  StreamVolume positions;
  std::optional<StreamVolume> remembered;  // what every new stream of ours is given
  bool monitoring = false;                 // a monitor stream is connected
  PeakQueue peaks{kKeptPeaks};
  std::function<void()> onChange;
  bool metering = false;  // guarded by the loop's lock

  // Under `mutex`: counts a change and announces it.
  void Changed() {
    owner->changes_++;
    if (onChange) onChange();
  }

  void Start() {
    loop = pa_threaded_mainloop_new();
    if (!loop) return;
    // A server that is not there yet is tried again like one that goes away.
    if (!Connect()) ScheduleReconnect();
    pa_threaded_mainloop_start(loop);
  }

  void Stop() {
    if (!loop) return;
    pa_threaded_mainloop_stop(loop);
    DropConnection();
    pa_threaded_mainloop_free(loop);  // frees a pending reconnection too
  }

  // A new context on the loop, connecting; false when it cannot even start.
  bool Connect() {
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), kMixerName);
    if (!context) return false;
    pa_context_set_state_callback(context, &Impl::OnContextState, this);
    pa_context_set_subscribe_callback(context, &Impl::OnEvent, this);
    return pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0;
  }

  // Lets go of the context and the monitor stream, telling neither's callbacks.
  void DropConnection() {
    if (peakStream) {
      pa_stream_set_read_callback(peakStream, nullptr, nullptr);
      pa_stream_set_state_callback(peakStream, nullptr, nullptr);
      pa_stream_disconnect(peakStream);
      pa_stream_unref(peakStream);
      peakStream = nullptr;
    }
    if (context) {
      pa_context_set_state_callback(context, nullptr, nullptr);
      pa_context_set_subscribe_callback(context, nullptr, nullptr);
      pa_context_disconnect(context);
      pa_context_unref(context);
      context = nullptr;
    }
  }

  // The sound server went away (restarted, crashed) or is not up yet: a new connection in a
  // second, and every second after until one is made, so that the sliders and the level meter
  // come back with the server. Runs on the loop's thread (or before it starts).
  void ScheduleReconnect() {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), kReconnectDelayUs);
    api->time_new(api, &when, &Impl::OnReconnectTime, this);
  }

  static void OnReconnectTime(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* data) {
    api->time_free(event);
    auto* self = static_cast<Impl*>(data);
    self->DropConnection();
    if (!self->Connect()) self->ScheduleReconnect();
  }

  static void OnContextState(pa_context* c, void* data) {
    auto* self = static_cast<Impl*>(data);
    switch (pa_context_get_state(c)) {
      case PA_CONTEXT_READY: {
        self->owner->connected_ = true;
        pa_operation_unref(pa_context_subscribe(
            c, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SERVER),
            nullptr, nullptr));
        self->RefreshStreams();
        if (self->meterMonitor) self->FindMonitor();
        break;
      }
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED: {
        self->owner->connected_ = false;
        {
          // Our stream and the monitor were the old server's.
          std::lock_guard lock(self->mutex);
          self->monitoring = false;
          self->peaks.Clear();
          if (self->index >= 0) {
            self->index = -1;
            self->Changed();
          }
        }
        self->ScheduleReconnect();
        break;
      }
      default: break;
    }
  }

  static void OnEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* data) {
    auto* self = static_cast<Impl*>(data);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    // New, changed and removed streams are treated alike, as the listing shows the outcome of
    // each.
    if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) self->RefreshStreams();
    // A new default sink: meter its monitor instead.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER && self->meterMonitor) self->FindMonitor();
  }

  // Runs on the loop's thread.
  // One listing of the sink inputs; listings may overlap, so each keeps its own account.
  struct Listing {
    Impl* self;
    bool seen = false;
  };

  // The listing is freed by the closing call of OnSinkInput, or here when the request could not be
  // made.
  void RefreshStreams() {
    auto* listing = new Listing{this};
    if (pa_operation* op = pa_context_get_sink_input_info_list(context, &Impl::OnSinkInput, listing)) {
      pa_operation_unref(op);
    } else {
      delete listing;
    }
  }

  static void OnSinkInput(pa_context* c, const pa_sink_input_info* info, int eol, void* data) {
    auto* listing = static_cast<Listing*>(data);
    Impl* self = listing->self;
    if (eol) {
      {
        std::lock_guard lock(self->mutex);
        if (!listing->seen && self->index >= 0) {
          self->index = -1;
          self->Changed();
        }
      }
      delete listing;
      return;
    }
    if (!info || !info->has_volume) return;
    const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (!pid || std::strtol(pid, nullptr, 10) != static_cast<long>(::getpid())) return;
    // A monitor's peak stream is a recording stream, never a sink input; every
    // sink input of this process is the player's own output.
    std::lock_guard lock(self->mutex);
    if (listing->seen) return;  // the first of ours counts
    listing->seen = true;
    const bool newStream = self->index != static_cast<int64_t>(info->index);
    const bool changed = newStream || !pa_cvolume_equal(&self->volume, &info->volume);
    self->index = info->index;
    self->volume = info->volume;
    self->map = info->channel_map;
    self->positions =
        SliderPositionsOf(pa_cvolume_max(&info->volume), pa_cvolume_get_balance(&info->volume, &info->channel_map));
    // A mono stream has no balance: the one remembered stays for the next stereo stream.
    const bool mono = info->volume.channels < 2;
    StreamVolume kept = self->positions;
    if (mono && self->remembered) kept.balance = self->remembered->balance;
    if (newStream && self->remembered && !(*self->remembered == kept)) {
      // A new stream starts where the last one was; the change comes back as an event.
      self->volume = VolumeFor(*self->remembered, info->volume, info->channel_map);
      self->positions =
          SliderPositionsOf(pa_cvolume_max(&self->volume), pa_cvolume_get_balance(&self->volume, &info->channel_map));
      if (pa_operation* op = pa_context_set_sink_input_volume(c, info->index, &self->volume, nullptr, nullptr))
        pa_operation_unref(op);
    } else {
      self->remembered = kept;
    }
    if (changed) self->Changed();
  }

  // A stream's channel volumes for slider positions, on its own channel map.
  static pa_cvolume VolumeFor(StreamVolume wanted, pa_cvolume volume, const pa_channel_map& map) {
    pa_cvolume_set(&volume, volume.channels, StreamVolumeOfSlider(wanted.volume));
    if (volume.channels > 1) pa_cvolume_set_balance(&volume, &map, StreamBalanceOfSlider(wanted.balance));
    return volume;
  }

  // Finding the monitor takes two requests: the server's answer names the default sink, and the
  // sink's answer names its monitor source.
  void FindMonitor() {
    if (pa_operation* op = pa_context_get_server_info(context, &Impl::OnServerInfo, this)) pa_operation_unref(op);
  }

  static void OnServerInfo(pa_context* c, const pa_server_info* info, void* data) {
    if (!info || !info->default_sink_name) return;
    if (pa_operation* op = pa_context_get_sink_info_by_name(c, info->default_sink_name, &Impl::OnSinkInfo, data)) {
      pa_operation_unref(op);
    }
  }

  static void OnSinkInfo(pa_context* c, const pa_sink_info* info, int eol, void* data) {
    if (eol || !info || !info->monitor_source_name) return;
    auto* self = static_cast<Impl*>(data);
    if (self->peakStream) {
      pa_stream_disconnect(self->peakStream);
      pa_stream_unref(self->peakStream);
      self->peakStream = nullptr;
    }
    const pa_sample_spec peakFormat{PA_SAMPLE_FLOAT32NE, kPeakRate, 1};
    self->peakStream = pa_stream_new(c, "Sorvel level meter", &peakFormat, nullptr);
    if (!self->peakStream) return;
    pa_stream_set_read_callback(self->peakStream, &Impl::OnPeak, self);
    pa_stream_set_state_callback(self->peakStream, &Impl::OnPeakState, self);
    pa_buffer_attr attributes;
    std::memset(&attributes, 0xff, sizeof attributes);
    attributes.fragsize = kPeaksPerFragment * sizeof(float);
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_PEAK_DETECT | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                       (self->metering ? 0 : PA_STREAM_START_CORKED));
    if (pa_stream_connect_record(self->peakStream, info->monitor_source_name, &attributes, flags) < 0) {
      pa_stream_unref(self->peakStream);
      self->peakStream = nullptr;
      return;
    }
    std::lock_guard lock(self->mutex);
    self->monitoring = true;
    self->peaks.Clear();
  }

  // Metering may have been switched while the stream was connecting.
  static void OnPeakState(pa_stream* s, void* data) {
    auto* self = static_cast<Impl*>(data);
    if (pa_stream_get_state(s) != PA_STREAM_READY) return;
    if (pa_operation* op = pa_stream_cork(s, self->metering ? 0 : 1, nullptr, nullptr)) pa_operation_unref(op);
  }

  static void OnPeak(pa_stream* s, size_t, void* data) {
    auto* self = static_cast<Impl*>(data);
    const void* bytes = nullptr;
    size_t length = 0;
    while (pa_stream_readable_size(s) > 0) {
      if (pa_stream_peek(s, &bytes, &length) < 0) return;
      if (length == 0) break;  // nothing buffered
      std::lock_guard lock(self->mutex);
      // A hole in the recording (bytes null) is silence.
      const auto* values = static_cast<const float*>(bytes);
      for (size_t i = 0; i < length / sizeof(float); ++i) self->peaks.Keep(values ? std::fabs(values[i]) : 0.0f);
      pa_stream_drop(s);
    }
  }
};

StreamMixer::StreamMixer(bool meterMonitor, std::function<void()> onChange) : impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  impl_->meterMonitor = meterMonitor;
  impl_->onChange = std::move(onChange);
  impl_->Start();
}

// Stop runs while the members still exist: disconnecting can call OnContextState, which writes
// connected_.
StreamMixer::~StreamMixer() { impl_->Stop(); }

std::optional<StreamVolume> StreamMixer::Volume() const {
  std::lock_guard lock(impl_->mutex);
  if (impl_->index < 0) return std::nullopt;
  return impl_->positions;
}

int64_t StreamMixer::StreamIndex() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->index;
}

bool StreamMixer::SetVolume(StreamVolume wanted) {
  if (!impl_->loop || !connected_) return false;
  pa_threaded_mainloop_lock(impl_->loop);
  bool sent = false;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->index >= 0) {
      pa_cvolume volume = Impl::VolumeFor(wanted, impl_->volume, impl_->map);
      impl_->remembered = wanted;
      if (pa_operation* op = pa_context_set_sink_input_volume(impl_->context, static_cast<uint32_t>(impl_->index),
                                                              &volume, nullptr, nullptr)) {
        pa_operation_unref(op);
        sent = true;
      }
    }
  }
  pa_threaded_mainloop_unlock(impl_->loop);
  return sent;
}

void StreamMixer::SetMetering(bool on) {
  if (!impl_->loop) return;
  pa_threaded_mainloop_lock(impl_->loop);
  if (impl_->metering != on) {
    impl_->metering = on;
    {
      // What was measured before a pause is not the level after it.
      std::lock_guard lock(impl_->mutex);
      impl_->peaks.Clear();
    }
    if (impl_->peakStream && pa_stream_get_state(impl_->peakStream) == PA_STREAM_READY) {
      if (pa_operation* op = pa_stream_cork(impl_->peakStream, on ? 0 : 1, nullptr, nullptr)) pa_operation_unref(op);
    }
  }
  pa_threaded_mainloop_unlock(impl_->loop);
}

int32_t StreamMixer::TakeMonitorPeak() {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->monitoring) return -1;
  const float peak = impl_->peaks.Take().value_or(0.0f);
  return static_cast<int32_t>(std::lround(std::min(peak, 1.0f) * 32767.0f));
}

}  // namespace sorvel
