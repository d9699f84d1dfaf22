// What the sorvel command loads: the song commands run without the toolkit
// (GTK, wx) and without the archive reader, which live in modules of their
// own; a command on a song set loads the set module, and that alone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/rar_writer.h"
#include "testplugins/test_plugin_folders.h"
#include "tools/spc_image_builder.h"

namespace sorvel::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

class ModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = SorvelBinary();
    if (binary_.empty() || !fs::exists(binary_)) GTEST_SKIP() << "sorvel not built";
    // The dynamic loader names every object it maps on stderr.
    options_.set_env = {{"HOME", home_.Root().string()},
                        {"XDG_CONFIG_HOME", (home_.Root() / "config").string()},
                        {"SORVEL_AUDIO", "null"},
                        {"LD_DEBUG", "files"}};
    options_.stderr_file = home_.Root() / "stderr.txt";
    options_.stdout_file = home_.Root() / "stdout.txt";
    song_ = (home_.Root() / "song.spc").string();
    ASSERT_TRUE(SpcImageBuilder().SongTitle("Modules").LengthText("1").WriteTo(song_));
  }

  // The objects the loader mapped while `args` ran (the file names of its "file=" lines).
  std::vector<std::string> Loaded(std::vector<std::string> args) {
    args.insert(args.begin(), binary_.string());
    EXPECT_EQ(RunChild(args, options_, seconds(60)), 0) << ReadWholeFile(options_.stdout_file);
    std::vector<std::string> names;
    std::ifstream log(options_.stderr_file);
    for (std::string line; std::getline(log, line);) {
      const size_t at = line.find("file=");
      if (at == std::string::npos) continue;
      const size_t end = line.find_first_of(" \t[", at + 5);
      names.push_back(fs::path(line.substr(at + 5, end - at - 5)).filename().string());
    }
    return names;
  }
  static bool Has(const std::vector<std::string>& names, const std::string& part) {
    for (const std::string& name : names) {
      if (name.find(part) != std::string::npos) return true;
    }
    return false;
  }

  TempHome home_;
  fs::path binary_;
  ChildOptions options_;
  std::string song_;
};

TEST_F(ModulesTest, SongCommandsMapNeitherTheToolkitNorTheArchiveReader) {
  const std::string wav = (home_.Root() / "out.wav").string();
  const std::vector<std::vector<std::string>> commands = {
      {"--info", song_}, {"--play", song_, "--seconds", "1"}, {"--render", song_, "-o", wav, "--seconds", "1"}};
  for (const auto& command : commands) {
    const std::vector<std::string> names = Loaded(command);
    SCOPED_TRACE(command[0]);
    ASSERT_TRUE(Has(names, "libstdc++")) << "the loader's log was not read";
    for (const char* part : {"libgtk", "libwx_", "libarchive", "libgio", "libsorvel_window", "libsorvel_sets"}) {
      EXPECT_FALSE(Has(names, part)) << part;
    }
  }
}

TEST_F(ModulesTest, ACommandOnASetLoadsTheSetModuleOnly) {
  const fs::path set = home_.Root() / "set.rsn";
  std::ifstream in(song_, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(set, std::ios::binary) << BuildStoredRar4({{"a.spc", bytes}});
  const std::vector<std::string> names = Loaded({"--info", set.string()});
  EXPECT_TRUE(Has(names, "libsorvel_sets"));
  EXPECT_TRUE(Has(names, "libarchive"));
  EXPECT_FALSE(Has(names, "libgtk"));
  EXPECT_FALSE(Has(names, "libsorvel_window"));
  EXPECT_NE(ReadWholeFile(options_.stdout_file).find("a.spc"), std::string::npos);
}

}  // namespace
}  // namespace sorvel::test
