#include "cli/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "songfiles/song_kind.h"

namespace sorvel::cli {

std::optional<std::string> ParsedArgs::Value(const std::string& name) const {
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::vector<OptionRule>& rules) {
  ParsedArgs parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') {
      parsed.positionals.push_back(arg);
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inlineValue;
    if (auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    const OptionRule* rule = nullptr;
    for (const auto& r : rules)
      if (r.name == name) rule = &r;
    if (!rule) {
      parsed.error = "unknown option '" + arg + "' (see --help)";
      return parsed;
    }
    if (rule->takesValue) {
      if (inlineValue) {
        parsed.options[name] = *inlineValue;
      } else if (i + 1 < args.size()) {
        parsed.options[name] = args[++i];
      } else {
        parsed.error = "option '" + name + "' needs a value";
        return parsed;
      }
    } else {
      if (inlineValue) {
        parsed.error = "option '" + name + "' takes no value";
        return parsed;
      }
      parsed.options[name] = "";
    }
  }
  return parsed;
}

std::optional<long> ParseWholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  return std::strtol(text.c_str(), nullptr, 10);
}

std::string SongInputProblem(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return "no such file";
  if (!std::filesystem::is_regular_file(path, error)) return "not a regular file";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::string("cannot be read (") + std::strerror(errno) + ")";
  std::fclose(file);
  switch (SongFileKindOf(path)) {
    case SongFileKind::kSpc:
    case SongFileKind::kState:
      return {};
    case SongFileKind::kArchive:
      return "is an archive; extract the song from it first";
    case SongFileKind::kOther:
      break;
  }
  return "not an SPC file (.spc, .sp1-.sp9) or a ZSNES save state or movie (.zst, .zmv, ...)";
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "sorvel: %s\n", message.c_str());
  return kExitUsage;
}

}  // namespace sorvel::cli
