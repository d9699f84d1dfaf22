// sorvel_art_gen: draws the built-in pictures and writes them below a folder.
//
//   sorvel_art_gen DIR          write every picture below DIR, the project's resources folder
//                               (art/bitmaps, art/icons, art/cursors, and the example skins)
//   sorvel_art_gen --check DIR  compare every picture with the file below DIR; exit 1 on a
//                               difference or a missing file
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "art_pictures.h"

namespace sorvel::art {

std::vector<uint8_t> BmpBytes(const CDibImage& dib) { return dib.WriteToBytes(); }

}  // namespace sorvel::art

int main(int argc, char** argv) {
  using namespace sorvel::art;
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (!(argc == 2 || check)) {
    std::fprintf(stderr, "usage: %s [--check] DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[check ? 2 : 1];
  std::vector<ArtFile> files;
  AddBackgrounds(files);
  AddButtons(files);
  AddSmallPictures(files);
  AddLedTemplates(files);
  AddExampleSkins(files);
  int failures = 0;
  for (const ArtFile& file : files) {
    const std::filesystem::path path = root / file.path;
    if (file.bytes.empty()) {
      std::fprintf(stderr, "%s: nothing was drawn\n", file.path.c_str());
      ++failures;
      continue;
    }
    if (check) {
      std::ifstream in(path, std::ios::binary);
      const std::vector<uint8_t> committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.is_open() || committed != file.bytes) {
        std::fprintf(stderr, "%s: differs from what the generator draws\n", path.c_str());
        ++failures;
      }
      continue;
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
      ++failures;
    }
  }
  if (failures == 0) std::printf("%zu pictures %s\n", files.size(), check ? "match" : "written");
  return failures == 0 ? 0 : 1;
}
