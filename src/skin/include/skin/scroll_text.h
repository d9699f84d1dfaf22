// The scrolling title's text and positions (the marquee beside the LED display).
//
// Texts are UTF-8 at the edges; inside, the scroll text is kept as code points so a position is
// a character, never a byte in the middle of one. The separator and trailer hold U+00A0 (no-break
// space), which is what character code 0xA0 of the player's original code page stands for.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace sorvel {

inline constexpr std::string_view kNoFileScrollText = "No File Loaded";

// The scroll text for a title: the title, a 22-character separator (five pairs of no-break space
// and space, then twelve spaces); for a song whose path (the "Label" setting) has a kind marker
// other than "z" and a non-empty `spcLength`, then "(", the length, ") secs" and a 15-character
// trailer (no-break space, six spaces, four pairs of no-break space and space); all of that
// doubled three times, so it holds eight copies.
std::u32string BuildScrollText(std::string_view titleUtf8, std::string_view label, std::string_view spcLength);

// The worker side: one step every 100 ms.
class ScrollTicker {
 public:
  ScrollTicker();
  // Replaces the text; the position is kept and brought back into range by the next step.
  void SetText(std::u32string text) { text_ = std::move(text); }
  const std::u32string& Text() const { return text_; }
  uint32_t Position() const { return position_; }

  // One step: with n characters and limit n / 2 - 1, a position at or beyond the limit goes back
  // to 0; returns the text from the position to its end (UTF-8), then advances the position.
  std::string Tick();

 private:
  std::u32string text_;
  uint32_t position_ = 0;
};

// Both sides of the scrolling title under one lock: the player window's tick offers the plain
// title (and the song's path and length) once a second; the worker thread's 100 ms tick takes the
// text to show. Safe to call from the two threads at once.
class ScrollingTitleText {
 public:
  // Rebuilds the scroll text when `titleUtf8` differs from the last title offered (ignoring ASCII
  // case); returns whether it did. The position is kept.
  bool OfferTitle(std::string_view titleUtf8, std::string_view label, std::string_view spcLength);
  // The worker's step (ScrollTicker::Tick).
  std::string Tick();
  // The whole scroll text (UTF-8): every step shows a part of it from some character on.
  std::string ScrollTextUtf8() const;
  uint32_t Position() const;

 private:
  mutable std::mutex lock_;
  std::string lastTitle_;
  ScrollTicker ticker_;
};

std::u32string Utf8ToCodePoints(std::string_view utf8);
std::string CodePointsToUtf8(std::u32string_view text);

}  // namespace sorvel
