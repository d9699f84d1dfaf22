// sorvel --help and the man page: every form of the command line, the remote command words, and
// the same options in both.
#include <set>
#include <string>

#include "render_test_support.h"

namespace {

using namespace render_test;

// Runs the built program with --help, captures its standard output in a file and compares that
// text with fixed lists and with the man page of the same build. Both texts pass through
// OptionsIn, which reduces them to sets of "--word" strings, so layout and repeated mentions do
// not matter. An option counts as present only when its whole word matches.
class HelpTextTest : public SorvelRunTest {
 protected:
  std::string Help() {
    std::vector<std::string> argv{binary_, "--help"};
    sorvel::test::ChildOptions options;
    options.stdout_file = folder_ / "help.txt";
    EXPECT_EQ(sorvel::test::RunChild(argv, options, std::chrono::seconds(30)), 0);
    return ReadWholeFile(folder_ / "help.txt");
  }
};

// Every "--word" in text (lower-case letters after two dashes).
std::set<std::string> OptionsIn(const std::string& text) {
  std::set<std::string> options;
  for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    size_t end = at + 2;
    while (end < text.size() && text[end] >= 'a' && text[end] <= 'z') ++end;
    // A bare "--" with no lower-case letter after it names no option and is skipped.
    if (end > at + 2) options.insert(text.substr(at, end - at));
  }
  return options;
}

TEST_F(HelpTextTest, HelpShowsTheSetFormsAndTheRemoteCommands) {
  const std::string help = Help();
  for (const char* form : {"sorvel [FILE | SET.rsn]", "sorvel stop | pause | play | quit", "sorvel --info SET.rsn",
                           "sorvel --play SET.rsn", "sorvel --render SET.rsn -o DIR/", "--format F", "--quality Q",
                           "SORVEL_AUDIO", "SORVEL_TRANSLATE"}) {
    EXPECT_NE(help.find(form), std::string::npos) << form << " is missing from:\n" << help;
  }
  for (const char* option : {"--play", "--render", "--info", "--seconds", "--core", "--rate", "--bits", "--mono",
                             "--speed", "--format", "--quality", "--help", "--version"}) {
    // Looking in the set asks for the whole word, where a plain text search would accept a longer
    // option that begins the same way.
    EXPECT_EQ(OptionsIn(help).count(option), 1u) << option;
  }
}

TEST_F(HelpTextTest, TheManPageCoversEveryOptionOfTheHelp) {
  const char* build = std::getenv("SORVEL_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  // The man page writes a dash as "\-".
  std::string page = ReadWholeFile(fs::path(build) / "packaging" / "sorvel.1");
  ASSERT_FALSE(page.empty());
  // Only the backslash goes, and the search resumes at the same place, so "\-\-play" becomes
  // "-\-play" and then "--play", which OptionsIn can read.
  for (size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at)) page.erase(at, 1);
  const std::set<std::string> documented = OptionsIn(page);
  // The help drives this loop, so an option added there fails here until the man page names it
  // too.
  for (const std::string& option : OptionsIn(Help())) EXPECT_EQ(documented.count(option), 1u) << option;
  for (const char* word :
       {"SORVEL_AUDIO", "SORVEL_TRANSLATE", ".B stop", ".B pause", ".B play", ".B quit", "sorvel.INI"}) {
    EXPECT_NE(page.find(word), std::string::npos) << word;
  }
}

}  // namespace
