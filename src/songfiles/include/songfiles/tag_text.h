// Text of ID666 fields. Dumping tools wrote tags in their system's code page: Western tools in
// Windows-1252, Japanese ones in Shift-JIS, newer ones in UTF-8; nothing in the file says which.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvel {

// The field's text as UTF-8: valid UTF-8 is kept as it is; otherwise Shift-JIS (Microsoft's
// code page 932) when every byte decodes as such and the text reads as Japanese (it holds kana,
// Japanese punctuation, two half-width katakana in a row or two common double-byte characters in
// a row, and no user-defined character); otherwise Windows-1252, whose five undefined bytes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+FFFD.
std::string TagFieldToUtf8(std::string_view raw);

// The bytes to store for `utf8` in a field of `width` bytes: the text up to any zero byte, cut at
// a character boundary so that it fits. Padding is the writer's business.
std::string Utf8ToTagField(std::string_view utf8, size_t width);

bool IsValidUtf8(std::string_view text);

}  // namespace sorvel
