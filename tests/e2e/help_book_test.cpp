// The help book as the player's help viewer reads it: every page the project file lists exists and is
// reachable from the contents, every link and index entry leads to a page of the book, and no page
// still speaks of windows the program lacks.
#include <regex>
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

std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    found.insert((*it)[1].str());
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
  const std::regex local(R"(name="Local" value="([^"]+)\")");
  const std::set<std::string> contents = Matches(ReadWholeFile(help / "contents.hhc"), local);
  for (const std::string& page : pages) EXPECT_EQ(contents.count(page), 1u) << page << " is not in the contents";
  for (const std::string& target : Matches(ReadWholeFile(help / "index.hhk"), local))
    EXPECT_EQ(pages.count(target), 1u) << "the index leads to " << target;

  const std::regex link(R"(href="([^"#]+)[^"]*")");
  for (const std::string& page : pages) {
    const std::string text = ReadWholeFile(help / page);
    ASSERT_FALSE(text.empty()) << page;
    for (const std::string& target : Matches(text, link)) EXPECT_EQ(pages.count(target), 1u) << page << " links to " << target;
    for (const char* stale : {"does not have", "not have yet", "do not exist", "not yet"})
      EXPECT_EQ(text.find(stale), std::string::npos) << page << " still says \"" << stale << "\"";
  }
  for (const char* page : {"playlist.html", "tag_editor.html", "skins.html"}) EXPECT_EQ(pages.count(page), 1u) << page;
}

}  // namespace
