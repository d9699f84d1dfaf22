// Writes the desktop entry and the shared-mime-info package that are installed with the
// program, from the same code that registers the file types for one user, so that both
// always name the same types:
//   sorvel_desktop_files_gen MIME.xml ENTRY.desktop [PROGRAM ICON]
// PROGRAM (default "sorvel", found on PATH) is what the entry starts, ICON (default the theme
// icon "sorvel") its icon; the build tree's own entry names the built binary and icon file.
#include <cstdio>
#include <string>

#include "extras/file_types.h"
#include "files/output_file.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s MIME.xml ENTRY.desktop [PROGRAM ICON]\n", argv[0]);
    return 2;
  }
  const std::string command = argc == 5 ? sorvel::DesktopCommandFor(argv[3], "") : std::string("sorvel");
  std::string entry = sorvel::DesktopEntryText(command);
  if (argc == 5) {
    const std::string themeIcon = "\nIcon=sorvel\n";
    entry.replace(entry.find(themeIcon), themeIcon.size(), std::string("\nIcon=") + argv[4] + "\n");
  }
  const std::pair<const char*, std::string> files[] = {{argv[1], sorvel::MimePackageText()}, {argv[2], entry}};
  for (const auto& [path, text] : files) {
    std::string why;
    if (!sorvel::ReplaceFileContents(path, text, &why)) {
      std::fprintf(stderr, "%s: %s\n", path, why.c_str());
      return 1;
    }
  }
  return 0;
}
