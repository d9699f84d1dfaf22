// Which emulation core plays: the setting "SPCEngine" holds the number.
#pragma once

#include <cstdint>

namespace sorvel {

enum class CoreKind : int32_t {
  kZsnes = 0,    // the plug-in core in the ZSNES slot
  kBuiltIn = 1,  // the built-in emulation ("SNES9x")
  kSpcTool = 2,  // the plug-in core in the SPCTool slot
};

// "SPCEngine" as stored; anything but 0, 1 or 2 means the built-in core.
inline CoreKind CoreKindFromSetting(int32_t value) {
  if (value == 0) return CoreKind::kZsnes;
  if (value == 2) return CoreKind::kSpcTool;
  return CoreKind::kBuiltIn;
}

}  // namespace sorvel
