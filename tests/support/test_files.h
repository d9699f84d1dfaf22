// Whole-file reads and writes for tests and benchmarks. Every test reads back what the program
// wrote through these, instead of a copy of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace sorvel::test {

// The file's bytes as text; nullopt when it cannot be opened (so "missing" and "empty" differ).
inline std::optional<std::string> FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file's bytes as text, empty when it cannot be opened (for logs and captured output).
inline std::string ReadWholeFile(const std::filesystem::path& path) { return FileText(path).value_or(""); }

// The file's bytes, empty when it cannot be opened.
inline std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file with text; false when it cannot be written whole.
inline bool WriteText(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

}  // namespace sorvel::test
