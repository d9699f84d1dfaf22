/*
 * Compares and classifies short texts, folding case for ASCII letters only.
 */
#include "skin/skin_text.h"

#include <algorithm>

namespace sorvel {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool FlagTextIsOn(std::string_view text) {
  if (text.empty()) return false;
  const unsigned char first = static_cast<unsigned char>(Lower(text[0]));
  // "0" is off, while "01" and "yes" are on. The unsigned cast above keeps bytes from 0x80 up
  // counting as on.
  return first > '0' || (first == '0' && text.size() > 1);
}

bool KindMarkerIs(std::string_view path, char letter) {
  if (path.empty()) return false;
  // "song.spc" gives 's'; one or two characters give the first.
  const char marker = path.size() >= 3 ? path[path.size() - 3] : path[0];
  return Lower(marker) == Lower(letter);
}

}  // namespace sorvel
