// What the tag tests share: the scratch home (no test touches the real profile), the SPC image
// builder, and byte access to files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/spc_image_builder.h"
#include "support/scratch_home.h"

namespace sorvel::test {

inline std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace sorvel::test
