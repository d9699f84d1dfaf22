// The play queue inside an audio device: the buffers handed to it, oldest
// first, each with the device's own bookkeeping (how far it has been played,
// why it will come back). A fixed ring, so queueing never allocates on the
// audio path. The device guards it with its own lock.
#pragma once

#include <array>
#include <cstddef>

namespace sorvel {

template <typename Entry, size_t Capacity = 16>
class PlayQueue {
 public:
  // The driver keeps at most four buffers queued; a queue this deep is never
  // filled. False, with nothing added, when it is.
  bool Push(const Entry& entry) {
    if (count_ == Capacity) return false;
    ring_[(head_ + count_) % Capacity] = entry;
    ++count_;
    return true;
  }

  // The oldest entry; only when not empty.
  Entry& Front() { return ring_[head_]; }
  const Entry& Front() const { return ring_[head_]; }
  // Takes the oldest entry out and returns it.
  Entry Pop() {
    const Entry entry = ring_[head_];
    head_ = (head_ + 1) % Capacity;
    --count_;
    return entry;
  }

  size_t Size() const { return count_; }
  bool Empty() const { return count_ == 0; }
  // The i-th entry from the oldest, 0 <= i < Size().
  Entry& operator[](size_t i) { return ring_[(head_ + i) % Capacity]; }

  void Clear() {
    head_ = 0;
    count_ = 0;
  }

 private:
  std::array<Entry, Capacity> ring_{};
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace sorvel
