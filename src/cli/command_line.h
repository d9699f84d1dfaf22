// A small option parser shared by the command-line modes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sorvel::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct OptionRule {
  std::string name;     // "--seconds"
  bool takesValue = false;
};

struct ParsedArgs {
  std::map<std::string, std::string> options;  // name -> value ("" for switches)
  std::vector<std::string> positionals;
  std::string error;  // non-empty: the one-line reason the command line is bad

  bool Has(const std::string& name) const { return options.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const;
};

ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::vector<OptionRule>& rules);

// Whole decimal numbers only: "12" yes, "12x", "" and "-" no.
std::optional<long> ParseWholeNumber(const std::string& text);

// Why path cannot be played or rendered ("no such file", "not a regular file",
// "cannot be read (...)", "is an archive; ...", "not an SPC file ..."), or
// empty when it is a readable file of a song kind.
std::string SongInputProblem(const std::string& path);

// Prints "sorvel: <message>" on stderr and returns the usage exit code.
int UsageError(const std::string& message);

}  // namespace sorvel::cli
