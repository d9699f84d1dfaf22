// The player's profile as a GUI test reads and seeds it: section "Settings" only, keys in lower
// case (the profile compares them without regard to case).
#pragma once

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "gui_session.h"

namespace sorvel::test {

inline std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The profile's keys (in lower case) and values.
inline std::map<std::string, std::string> ReadProfileKeys(const std::filesystem::path& file) {
  std::map<std::string, std::string> keys;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq == std::string::npos || line[0] == '[') continue;
    keys[LowerCase(line.substr(0, eq))] = line.substr(eq + 1);
  }
  return keys;
}

// The value of `key` (any case) in the session's profile; "" when it is not there.
inline std::string ProfileValue(const GuiSession& session, const std::string& key) {
  const auto keys = ReadProfileKeys(session.Profile());
  const auto it = keys.find(LowerCase(key));
  return it == keys.end() ? "" : it->second;
}

// Writes the session's profile afresh: "[Settings]" and `body` ("Key=value" lines).
inline void SeedProfile(const GuiSession& session, const std::string& body) {
  std::filesystem::create_directories(session.Profile().parent_path());
  std::ofstream(session.Profile()) << "[Settings]\n" << body;
}

}  // namespace sorvel::test
