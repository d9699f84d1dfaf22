// Text rules the skin files share: names compared without regard to ASCII case, and flags that
// are on when their text compares greater than "0".
#pragma once

#include <string_view>

namespace sorvel {

bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// True when `text` compares greater than "0" in string order, ignoring case: "1", "01", "x"
// are on; "", "0" and "-1" are off.
bool FlagTextIsOn(std::string_view text);
// The last three characters of `path` begin with `letter` (either case); shorter paths look at
// their first character, an empty path never matches.
bool KindMarkerIs(std::string_view path, char letter);

}  // namespace sorvel
