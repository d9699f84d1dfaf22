// The plug-in loader: which libraries make a core available, what is called on
// a good set at start and at exit, and that an unusable library is never
// called through.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "playback/plugin_cores.h"
#include "sorvel_plugin.h"
#include "testplugins/test_plugin_folders.h"

namespace sorvel {
namespace {

namespace fs = std::filesystem;
using test::MakePluginFolder;
using test::TestPluginLibrary;

// Builds plug-in folders from small test libraries, loads them through PluginCores, and checks
// availability, reasons and the calls that reached the libraries. The recording library writes its
// calls to the file named in SORVEL_TEST_PLUGIN_TRACE, so the variable has to be set before
// loading, and Trace reads that file afresh on each call. A trace line begins with the name of the
// library file, which tells apart copies of the same library. Broken libraries are tried in the
// SPCTool slot and as the output, and the search order of folders is checked last.
class PluginLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TestPluginLibrary("sorvel_test_recording").empty() || !fs::exists(TestPluginLibrary("sorvel_test_recording")))
      GTEST_SKIP() << "test plug-ins not built (SORVEL_BUILD_DIR unset?)";
    trace_ = home_.Root() / "trace.txt";
    setenv("SORVEL_TEST_PLUGIN_TRACE", trace_.c_str(), 1);
  }
  void TearDown() override { unsetenv("SORVEL_TEST_PLUGIN_TRACE"); }

  fs::path Folder(const std::string& name) { return home_.Root() / name; }
  std::vector<std::string> Trace() { return test::ReadTrace(trace_); }

  test::TempHome home_;
  fs::path trace_;
};

TEST_F(PluginLoaderTest, GoodSetIsStartedAndShutDownInOrder) {
  const fs::path recording = TestPluginLibrary("sorvel_test_recording");
  ASSERT_TRUE(MakePluginFolder(
      Folder("good"),
      {{SORVEL_OUTPUT_FILE, recording}, {SORVEL_ZSNES_FILE, recording}, {SORVEL_SPCTOOL_FILE, recording}}));
  {
    PluginCores cores;
    cores.LoadPluginCores({Folder("good")});
    EXPECT_TRUE(cores.IsOutputAvailable());
    EXPECT_TRUE(cores.IsCoreAvailable(CoreKind::kZsnes));
    EXPECT_TRUE(cores.IsCoreAvailable(CoreKind::kSpcTool));
    EXPECT_EQ(cores.UnavailableReason(CoreKind::kSpcTool), "");
    // The output starts first because the cores are handed it: their host fields already show
    // output=set. Each core then gets its host fields, its init call and the starting volume 500,
    // in that order.
    const std::vector<std::string> atStart = {
        "~df73e5.tmp OutputInit",
        "~df73e6.tmp HostFields window=0 library=set callbacks=ok output=set",
        "~df73e6.tmp PluginInit",
        "~df73e6.tmp PluginSetVolume 500",
        "~df73e8.tmp HostFields window=0 library=set callbacks=ok output=set",
        "~df73e8.tmp PluginInit",
        "~df73e8.tmp PluginSetVolume 500",
    };
    EXPECT_EQ(Trace(), atStart);
    // 0x142 is cut to its low byte, 0x42, which the trace shows as 66.
    cores.PluginWritePort(1, 0x142);  // values are bytes
    cores.PluginWritePort(4, 1);      // there are four ports: not passed on
  }                                   // destruction shuts down
  const std::vector<std::string> trace = Trace();
  // Had the write to port 4 been passed on, it would stand first among these four lines. The
  // output quits last, so it is still there while the cores quit.
  const std::vector<std::string> atEnd(trace.end() - 4, trace.end());
  EXPECT_EQ(atEnd, (std::vector<std::string>{"~df73e8.tmp PluginWritePort 1 66", "~df73e6.tmp PluginQuit",
                                             "~df73e8.tmp PluginQuit", "~df73e5.tmp OutputQuit"}));
}

// Every case leaves the core in the SPCTool slot unusable in its own way; the
// flawed libraries abort the test if anything in them is called.
struct BrokenCase {
  const char* name;
  const char* library;  // test library copied as the SPCTool core, "" for none, "text" for a non-library
  bool worldWritableFolder;
  const char* reasonPart;
};

// Adding the parameter interface to the plain fixture gives GetParam without making the other
// loader tests parameterized.
class BrokenSpcToolCore : public PluginLoaderTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenSpcToolCore, IsUnavailableAndNeverCalled) {
  const BrokenCase& c = GetParam();
  const fs::path folder = Folder("set");
  // The output library is a good one, so the failure can be put down to the SPCTool core alone.
  ASSERT_TRUE(MakePluginFolder(folder, {{SORVEL_OUTPUT_FILE, TestPluginLibrary("sorvel_test_recording")}}));
  if (std::string(c.library) == "text") {
    std::ofstream(folder / SORVEL_SPCTOOL_FILE) << "not a library\n";
  } else if (*c.library) {
    ASSERT_TRUE(MakePluginFolder(folder, {{SORVEL_SPCTOOL_FILE, TestPluginLibrary(c.library)}}));
  }
  // A good library in a world-writable folder searched first must be passed over.
  fs::path searched = Folder("empty");
  if (c.worldWritableFolder) {
    searched = Folder("open");
    ASSERT_TRUE(MakePluginFolder(searched, {{SORVEL_SPCTOOL_FILE, TestPluginLibrary("sorvel_test_recording")}}));
    // chmod is needed because the umask could take the write bit for others away when the folder
    // is made.
    ASSERT_EQ(chmod(searched.c_str(), 0777), 0);
  }

  PluginCores cores;
  // In the world-writable case the second folder holds no SPCTool file, so the core would become
  // available if the first folder were accepted.
  cores.LoadPluginCores({searched, folder});
  EXPECT_FALSE(cores.IsCoreAvailable(CoreKind::kSpcTool));
  EXPECT_NE(cores.UnavailableReason(CoreKind::kSpcTool).find(c.reasonPart), std::string::npos)
      << cores.UnavailableReason(CoreKind::kSpcTool);
  EXPECT_TRUE(cores.IsCoreAvailable(CoreKind::kBuiltIn));
  // Every operation on the unavailable core is harmless.
  cores.PluginInit(CoreKind::kSpcTool);
  EXPECT_EQ(cores.PluginPlay(CoreKind::kSpcTool, "song.spc"), SORVEL_PLAY_BAD_FILE);
  cores.PluginPause(CoreKind::kSpcTool);
  cores.PluginUnpause(CoreKind::kSpcTool);
  EXPECT_FALSE(cores.PluginIsPaused(CoreKind::kSpcTool));
  cores.PluginSetVolume(CoreKind::kSpcTool, 100);
  cores.PluginWritePort(0, 1);
  cores.PluginStop(CoreKind::kSpcTool);
  cores.PluginQuit(CoreKind::kSpcTool);
  // rfind with position 0 asks whether the line begins with the name, so npos means no call
  // reached a library in this slot.
  for (const std::string& line : Trace()) EXPECT_EQ(line.rfind("~df73e8.tmp", 0), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenSpcToolCore,
    ::testing::Values(BrokenCase{"Missing", "", false, "not found"},
                      BrokenCase{"NotALibrary", "text", false, "~df73e8.tmp"},
                      BrokenCase{"NoEntryPoint", "sorvel_test_no_entry", false, "no entry point sorvelInformations3"},
                      BrokenCase{"WrongVersion", "sorvel_test_wrong_version", false, "version 99"},
                      BrokenCase{"MissingFunction", "sorvel_test_missing_function", false, "lacks a function"},
                      BrokenCase{"OnlyInWorldWritableFolder", "", true, "world-writable"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PluginLoaderTest, BrokenOutputLibraryLeavesOutputUnavailable) {
  struct Case {
    const char* library;
    const char* reasonPart;
  };
  // The missing entry point has another name than in the core cases, because an output library is
  // looked up by its own symbol.
  for (const Case& c :
       {Case{"sorvel_test_wrong_version", "version"}, Case{"sorvel_test_missing_function", "lacks a function"},
        Case{"sorvel_test_no_entry", "no entry point sorvelOutformations"}}) {
    const fs::path folder = Folder(c.library);
    ASSERT_TRUE(MakePluginFolder(folder, {{SORVEL_OUTPUT_FILE, TestPluginLibrary(c.library)}}));
    PluginCores cores;
    cores.LoadPluginCores({folder});
    EXPECT_FALSE(cores.IsOutputAvailable()) << c.library;
    EXPECT_NE(cores.UnavailableReason(CoreKind::kBuiltIn).find(c.reasonPart), std::string::npos)
        << cores.UnavailableReason(CoreKind::kBuiltIn);
    EXPECT_FALSE(cores.OutputIsPlaying());
    EXPECT_EQ(cores.OutputPeak(), -1);
    cores.OutputConfigure(nullptr);
  }
}

TEST_F(PluginLoaderTest, FirstFolderHoldingTheFileWins) {
  const fs::path recording = TestPluginLibrary("sorvel_test_recording");
  ASSERT_TRUE(MakePluginFolder(Folder("first"), {{SORVEL_ZSNES_FILE, recording}}));
  // Files are searched for one by one: the ZSNES library comes from the first folder and the
  // SPCTool library from the second. The second folder's ZSNES copy has no entry point and must be
  // passed by.
  ASSERT_TRUE(MakePluginFolder(Folder("second"), {{SORVEL_ZSNES_FILE, TestPluginLibrary("sorvel_test_no_entry")},
                                                  {SORVEL_SPCTOOL_FILE, recording}}));
  PluginCores cores;
  cores.LoadPluginCores({Folder("none"), Folder("first"), Folder("second")});
  EXPECT_EQ(cores.LibraryPath(CoreKind::kZsnes), Folder("first") / SORVEL_ZSNES_FILE);
  EXPECT_EQ(cores.LibraryPath(CoreKind::kSpcTool), Folder("second") / SORVEL_SPCTOOL_FILE);
}

TEST(PluginSearchFolders, FollowTheDocumentedOrder) {
  test::TempHome home;
  setenv("SORVEL_PLUGIN_DIR", "/opt/test-plugins", 1);
  const std::vector<fs::path> folders = PluginSearchFolders();
  // Removed before the checks, so a failing assertion cannot leave it set for later tests.
  unsetenv("SORVEL_PLUGIN_DIR");
  ASSERT_EQ(folders.size(), 4u);
  EXPECT_EQ(folders[0], fs::path("/opt/test-plugins"));
  EXPECT_EQ(folders[1].filename(), "plugins");  // beside the executable
  // The per-user folder lies under the temporary home, so home must exist before
  // PluginSearchFolders is called.
  EXPECT_EQ(folders[2], home.Root() / "data" / "sorvel" / "plugins");
  EXPECT_EQ(folders[3].filename(), "plugins");  // the installed ones
}

}  // namespace
}  // namespace sorvel
