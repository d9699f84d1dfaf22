#include "playlist/playable_name.h"

#include <algorithm>

namespace sorvel::playlist {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Only the third and second characters from the end count, so "a.SP2" and "b.zst" both pass.
bool IsPlayableName(std::string_view name) {
  if (name.size() < 3) return false;
  const char first = Lower(name[name.size() - 3]);
  const char second = Lower(name[name.size() - 2]);
  return (first == 's' && second == 'p') || (first == 'z' && (second == 's' || second == 'm'));
}

// Finds ".sp" anywhere: "a.spc.bak" matches here but not in IsPlayableName.
bool MatchesDroppedFolderPattern(std::string_view name) {
  for (size_t i = 0; i + 3 <= name.size(); ++i) {
    if (name[i] == '.' && Lower(name[i + 1]) == 's' && Lower(name[i + 2]) == 'p') return true;
  }
  return false;
}

bool RowComesBefore(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const char la = Lower(a[i]);
    const char lb = Lower(b[i]);
    if (la != lb) return static_cast<unsigned char>(la) < static_cast<unsigned char>(lb);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  // Names equal but for case fall back to raw bytes, "A.spc" before "a.spc", which keeps the order
  // fixed.
  return a < b;
}

void SortRows(std::vector<std::string>& rows) {
  std::sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) { return RowComesBefore(a, b); });
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace sorvel::playlist
