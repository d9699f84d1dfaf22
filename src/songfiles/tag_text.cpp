#include "songfiles/tag_text.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace sorvel {
namespace {

// Windows-1252 0x80-0x9F; zero marks the five bytes the code page leaves undefined. The other
// high bytes are Latin-1.
// clang-format off
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
// clang-format on
constexpr char32_t kReplacementCharacter = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Cp1252ToUtf8(std::string_view raw) {
  std::string out;
  out.reserve(raw.size() * 3);
  for (char byte : raw) {
    const auto b = static_cast<unsigned char>(byte);
    char32_t c = b;
    if (b >= 0x80 && b < 0xA0) c = kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : kReplacementCharacter;
    AppendUtf8(out, c);
  }
  return out;
}

// The whole text converted from Shift-JIS, or false when any byte does not decode.
bool ShiftJisToUtf8(std::string_view raw, std::string& out) {
  iconv_t cd = ::iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string buffer(raw.size() * 3 + 4, '\0');  // a Shift-JIS character needs at most 3 UTF-8 bytes
  char* in = const_cast<char*>(raw.data());
  size_t inLeft = raw.size();
  char* outPtr = buffer.data();
  size_t outLeft = buffer.size();
  const size_t result = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  const bool ok = result != static_cast<size_t>(-1) && inLeft == 0 &&
                  ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
  ::iconv_close(cd);
  if (!ok) return false;
  buffer.resize(buffer.size() - outLeft);
  out = std::move(buffer);
  return true;
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code points of valid UTF-8 text.
std::vector<char32_t> CodePoints(std::string_view utf8) {
  std::vector<char32_t> points;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < length && i + k < utf8.size(); ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    points.push_back(c);
    i += length;
  }
  return points;
}

bool IsKana(char32_t c) { return c >= 0x3041 && c <= 0x30FF; }
// Ideographic space, 、。「」『』【】 and the other CJK marks.
bool IsJapanesePunctuation(char32_t c) { return c >= 0x3000 && c <= 0x303F; }
// The user-defined characters of code page 932: no dumping tool's text holds them.
bool IsPrivateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// Shift-JIS decodes almost any Windows-1252 text with accents: "Pok\xE9mon" reads as a kanji
// between "Pok" and "on", "\xC9cole" as a half-width katakana before "cole". Real Japanese text
// shows itself by kana, Japanese punctuation, or characters that come in words: two half-width
// katakana in a row, or two double-byte characters in a row whose first bytes are 0x81-0x9F
// (symbols, full-width letters, kana and the common kanji). The first bytes 0xE0-0xFC, which
// lead the rarer kanji, are also Windows-1252's lower-case accented letters ("br\xFBl\xE9e"
// makes two such characters in a row), so they alone never make text Japanese.
bool IsPlausiblyJapanese(std::string_view raw, std::string_view utf8) {
  const std::vector<char32_t> points = CodePoints(utf8);
  int commonRun = 0, halfRun = 0;
  size_t at = 0;
  for (char32_t c : points) {
    if (at >= raw.size()) return false;  // not one character per code point: do not guess
    const auto lead = static_cast<unsigned char>(raw[at]);
    const bool half = lead >= 0xA1 && lead <= 0xDF;
    const bool wide = lead >= 0x80 && !half;
    at += wide ? 2 : 1;
    if (IsPrivateUse(c)) return false;
    if (IsKana(c) || IsJapanesePunctuation(c)) return true;
    halfRun = half ? halfRun + 1 : 0;
    commonRun = (wide && lead <= 0x9F) ? commonRun + 1 : 0;
    if (halfRun >= 2 || commonRun >= 2) return true;
  }
  return false;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t length;
    char32_t c;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3, c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4, c = b & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (!IsContinuation(next)) return false;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
    if ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
      return false;
    i += length;
  }
  return true;
}

std::string TagFieldToUtf8(std::string_view raw) {
  if (IsValidUtf8(raw)) return std::string(raw);
  std::string converted;
  if (ShiftJisToUtf8(raw, converted) && IsPlausiblyJapanese(raw, converted)) return converted;
  return Cp1252ToUtf8(raw);
}

std::string Utf8ToTagField(std::string_view utf8, size_t width) {
  utf8 = utf8.substr(0, utf8.find('\0'));
  if (utf8.size() <= width) return std::string(utf8);
  size_t cut = width;
  while (cut > 0 && IsContinuation(static_cast<unsigned char>(utf8[cut]))) --cut;
  return std::string(utf8.substr(0, cut));
}

}  // namespace sorvel
