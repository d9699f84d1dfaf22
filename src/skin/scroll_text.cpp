/*
 * Builds the repeated text that scrolls a song title and hands out a tail of it on each tick.
 * OfferTitle has BuildScrollText make a new text when the title changes; the text is kept as code
 * points, so a step never splits a UTF-8 sequence, and ScrollTicker encodes the tail again. One
 * mutex in ScrollingTitleText covers both the last title and the ticker; it is not recursive, so
 * these methods must not call one another.
 */
#include "skin/scroll_text.h"

#include <algorithm>

#include "skin/skin_text.h"

namespace sorvel {
namespace {

constexpr char32_t kNoBreakSpace = 0xA0;

std::u32string Separator() {
  std::u32string text;
  for (int i = 0; i < 5; ++i) text += {kNoBreakSpace, U' '};
  text.append(12, U' ');
  return text;
}

std::u32string Trailer() {
  std::u32string text(1, kNoBreakSpace);
  text.append(6, U' ');
  for (int i = 0; i < 4; ++i) text += {kNoBreakSpace, U' '};
  return text;
}

}  // namespace

std::u32string BuildScrollText(std::string_view titleUtf8, std::string_view label, std::string_view spcLength) {
  std::u32string text = Utf8ToCodePoints(titleUtf8) + Separator();
  // Save states and movies carry no length worth showing.
  if (!label.empty() && !KindMarkerIs(label, 'z') && !spcLength.empty()) {
    text.append(U"(").append(Utf8ToCodePoints(spcLength)).append(U") secs").append(Trailer());
  }
  // Three doublings make eight copies. A 10-character title with length "180" gives 10 + 22 + 10 +
  // 15 = 57 code points, so 456 in all.
  for (int i = 0; i < 3; ++i) {
    const std::u32string copy = text;
    text.append(copy);
  }
  return text;
}

ScrollTicker::ScrollTicker() : text_(Utf8ToCodePoints(kNoFileScrollText)) {}

std::string ScrollTicker::Tick() {
  const size_t n = text_.size();
  // With 456 code points the limit is 227, so positions 0 to 226 are shown before the return to 0,
  // close to where the fifth copy starts at 228. Texts under four code points get limit 0 and stay
  // at their start.
  const size_t limit = n / 2 >= 1 ? n / 2 - 1 : 0;
  if (position_ >= limit) position_ = 0;
  std::string shown = CodePointsToUtf8(std::u32string_view(text_).substr(std::min<size_t>(position_, n)));
  ++position_;
  return shown;
}

bool ScrollingTitleText::OfferTitle(std::string_view titleUtf8, std::string_view label, std::string_view spcLength) {
  std::lock_guard<std::mutex> hold(lock_);
  // The title alone is compared, ignoring case: a new label or length under the same title leaves
  // the text as it was.
  if (EqualsIgnoringCase(titleUtf8, lastTitle_)) return false;
  lastTitle_ = std::string(titleUtf8);
  ticker_.SetText(BuildScrollText(titleUtf8, label, spcLength));
  return true;
}

std::string ScrollingTitleText::Tick() {
  std::lock_guard<std::mutex> hold(lock_);
  return ticker_.Tick();
}

std::string ScrollingTitleText::ScrollTextUtf8() const {
  std::lock_guard<std::mutex> hold(lock_);
  return CodePointsToUtf8(ticker_.Text());
}

uint32_t ScrollingTitleText::Position() const {
  std::lock_guard<std::mutex> hold(lock_);
  return ticker_.Position();
}

std::u32string Utf8ToCodePoints(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    char32_t c = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
    // Checked before any continuation byte is read, so a sequence cut off by the end of the text
    // is not read past it.
    bool valid = extra >= 0 && i + static_cast<size_t>(extra) < utf8.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80)
        valid = false;
      else
        c = (c << 6) | (next & 0x3F);
    }
    if (!valid) {
      out.push_back(0xFFFD);  // a broken byte shows as the replacement character
      // One byte is skipped, not the whole sequence, so C3 41 gives the replacement character and
      // then 'A'.
      ++i;
      continue;
    }
    out.push_back(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::string CodePointsToUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // Utf8ToCodePoints can pass on surrogates (ED A0 80 decodes to D800), which have no valid
    // UTF-8 form.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace sorvel
