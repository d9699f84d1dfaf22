/*
 * Appends the file name only when a cache folder was found.
 */
#include "snapshot_writer.h"

#include "files/user_folders.h"

namespace sorvel {

std::filesystem::path TempSpcPath() {
  const auto folder = SorvelFolderPath(UserFolder::kCache);
  return folder ? *folder / "temp.spc" : std::filesystem::path();
}

}  // namespace sorvel
