/*
 * Both listings make one non-recursive pass through ListNames and differ only in the test they
 * hand it.
 */
#include "folder_listing.h"

#include <system_error>

#include "playlist/playable_name.h"

namespace sorvel::playlist {
namespace {

template <typename Keep>
std::vector<std::string> ListNames(const std::filesystem::path& folder, Keep keep) {
  std::vector<std::string> rows;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  const std::filesystem::directory_iterator end;
  while (!error && it != end) {
    std::string name = it->path().filename().string();
    if (keep(*it, name)) rows.push_back(std::move(name));
    // This overload reports through error instead of throwing; a failure ends the loop and keeps
    // the rows read so far.
    it.increment(error);
  }
  SortRows(rows);
  return rows;
}

}  // namespace

std::vector<std::string> ListPlayableEntries(const std::filesystem::path& folder) {
  return ListNames(
      folder, [](const std::filesystem::directory_entry&, const std::string& name) { return IsPlayableName(name); });
}

std::vector<std::string> ListDroppedFolder(const std::filesystem::path& folder) {
  return ListNames(folder, [](const std::filesystem::directory_entry& entry, const std::string& name) {
    std::error_code error;
    // The name is tested first, so other entries need no type query; a failed query drops this
    // entry alone.
    return MatchesDroppedFolderPattern(name) && entry.is_regular_file(error);
  });
}

}  // namespace sorvel::playlist
