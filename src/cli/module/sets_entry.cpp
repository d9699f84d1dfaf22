// The set module's one exported entry (libsorvel_sets.so): the sorvel command
// loads it only for a command on a song set or the Library (which reads sets
// and keeps SQLite), so that the song commands start without libarchive,
// SQLite and what they bring.
#include <optional>
#include <string>
#include <vector>

#include "archive_command.h"
#include "library_command.h"

extern "C" __attribute__((visibility("default"))) int SorvelRunSetCommand(const std::vector<std::string>* args) {
  using namespace sorvel::cli;
  if (!args->empty() && (*args)[0] == "--library") return RunLibraryCommand(*args);
  std::optional<int> status = RunSetEntryCommand(*args);
  if (!status) status = RunArchiveCommand(*args);
  return status ? *status : -1;
}
