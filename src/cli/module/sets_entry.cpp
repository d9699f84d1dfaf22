// The set module's one exported entry (libsorvel_sets.so): the sorvel command
// loads it only for a command on a song set, so that the song commands start
// without libarchive and what it brings.
#include <optional>
#include <string>
#include <vector>

#include "archive_command.h"

extern "C" __attribute__((visibility("default"))) int SorvelRunSetCommand(const std::vector<std::string>* args) {
  const std::optional<int> status = sorvel::cli::RunArchiveCommand(*args);
  return status ? *status : -1;
}
