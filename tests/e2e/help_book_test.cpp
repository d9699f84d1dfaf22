// The help book as the player's help viewer reads it: every page the project file lists exists and is
// reachable from the contents, every link and index entry leads to a page of the book, and no page
// still speaks of windows the program lacks.
#include <set>
#include <sstream>
#include <string>

#include "render_test_support.h"

namespace {

using namespace render_test;

fs::path HelpFolder() {
  const char* build = std::getenv("SORVEL_BUILD_DIR");
  return build ? fs::path(build) / "help" : fs::path();
}

// The values that follow each `lead` in text, up to the closing quote (or a '#' anchor).
std::set<std::string> ValuesAfter(const std::string& text, const std::string& lead) {
  std::set<std::string> found;
  for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
    const size_t start = at + lead.size();
    const size_t end = text.find_first_of("\"#", start);
    if (end != std::string::npos) found.insert(text.substr(start, end - start));
  }
  return found;
}

TEST(HelpBook, EveryPageIsListedReachableAndLinkedRight) {
  const fs::path help = HelpFolder();
  ASSERT_TRUE(fs::exists(help / "sorvel.hhp")) << "the help book is copied beside the program";
  std::set<std::string> pages;
  {
    std::istringstream project(ReadWholeFile(help / "sorvel.hhp"));
    bool inFiles = false;
    for (std::string line; std::getline(project, line);) {
      if (!line.empty() && line[0] == '[') {
        inFiles = line == "[FILES]";
      } else if (inFiles && !line.empty()) {
        pages.insert(line);
      }
    }
  }
  ASSERT_FALSE(pages.empty());
  for (const auto& entry : fs::directory_iterator(help)) {
    if (entry.path().extension() == ".html") {
      EXPECT_EQ(pages.count(entry.path().filename().string()), 1u) << entry.path().filename() << " is not listed";
    }
  }
  const std::string local = "name=\"Local\" value=\"";
  const std::set<std::string> contents = ValuesAfter(ReadWholeFile(help / "contents.hhc"), local);
  for (const std::string& page : pages) EXPECT_EQ(contents.count(page), 1u) << page << " is not in the contents";
  for (const std::string& target : ValuesAfter(ReadWholeFile(help / "index.hhk"), local))
    EXPECT_EQ(pages.count(target), 1u) << "the index leads to " << target;

  for (const std::string& page : pages) {
    const std::string text = ReadWholeFile(help / page);
    ASSERT_FALSE(text.empty()) << page;
    for (const std::string& target : ValuesAfter(text, "href=\""))
      EXPECT_EQ(pages.count(target), 1u) << page << " links to " << target;
    for (const char* stale : {"does not have", "not have yet", "do not exist", "not yet"})
      EXPECT_EQ(text.find(stale), std::string::npos) << page << " still says \"" << stale << "\"";
  }
  for (const char* page : {"playlist.html", "tag_editor.html", "skins.html"}) EXPECT_EQ(pages.count(page), 1u) << page;
}

}  // namespace
