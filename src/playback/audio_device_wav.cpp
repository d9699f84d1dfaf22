// The wav device: plays like the null device, in real time, and appends every
// played buffer to a WAV file, so headless runs can be listened to later.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "playback/audio_device.h"
#include "playback/wav_file.h"

namespace sorvel {

namespace {

class WavAudioDevice final : public AudioDevice {
 public:
  explicit WavAudioDevice(std::string path) : path_(std::move(path)) {
    NullDeviceOptions options;
    options.on_played = [this](int, std::span<const uint8_t> bytes) { Append(bytes); };
    pacer_ = MakeNullAudioDevice(std::move(options));
  }
  ~WavAudioDevice() override { Close(); }

  bool Open(const SoundFormat& format, std::string_view name, Completion done) override {
    Close();
    format_ = format;
    data_bytes_ = 0;
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) {
      error_ = "cannot write " + path_ + ": " + std::strerror(errno);
      return false;
    }
    const auto header = MakeWavHeader(format_, 0);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() ||
        !pacer_->Open(format, name, std::move(done))) {
      error_ = "cannot write " + path_;
      std::fclose(file_);
      file_ = nullptr;
      return false;
    }
    return true;
  }

  void Queue(std::span<const QueuedBuffer> buffers) override { pacer_->Queue(buffers); }
  void Reset() override { pacer_->Reset(); }
  void Drain() override { pacer_->Drain(); }
  bool Drained() override { return pacer_->Drained(); }

  void Close() override {
    pacer_->Close();
    if (!file_) return;
    // The sizes are known only now; the header written at open said 0.
    // A RIFF chunk of odd length is followed by one pad byte, which the header counts.
    if (data_bytes_ & 1) std::fputc(0, file_);
    const auto header = MakeWavHeader(format_, static_cast<uint32_t>(data_bytes_));
    if (std::fseek(file_, 0, SEEK_SET) == 0) std::fwrite(header.data(), 1, header.size(), file_);
    std::fclose(file_);
    file_ = nullptr;
  }

  std::string LastError() const override { return error_; }

 private:
  // On the pacer's thread; Open and Close touch file_ only while that thread
  // is not running.
  void Append(std::span<const uint8_t> bytes) {
    if (!file_ || data_bytes_ + bytes.size() > kWavMaxDataBytes) return;
    data_bytes_ += std::fwrite(bytes.data(), 1, bytes.size(), file_);
  }

  const std::string path_;
  std::unique_ptr<AudioDevice> pacer_;
  SoundFormat format_;
  std::FILE* file_ = nullptr;
  uint64_t data_bytes_ = 0;
  std::string error_;
};

}  // namespace

std::unique_ptr<AudioDevice> MakeWavAudioDevice(std::string path) {
  return std::make_unique<WavAudioDevice>(std::move(path));
}

}  // namespace sorvel
