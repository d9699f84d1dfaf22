// The Debian package, as a user gets it: made from this build by CPack, installed with dpkg,
// used from the installed paths (the program, its demo song, the man page, the desktop's file
// type for an SPC file, the metainfo), then removed again, leaving nothing of ours behind.
// Installing needs root (CI runs as root); elsewhere the test skips.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "render_test_support.h"
#include "support/rar_writer.h"
#include "support/test_files.h"

namespace {

using namespace render_test;
using sorvel::test::RunChild;

constexpr auto kToolTime = std::chrono::minutes(2);

class PackageInstallTest : public SorvelRunTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
    SorvelRunTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* tool : {"dpkg", "cpack", "dpkg-shlibdeps"}) {
      if (Run({"sh", "-c", std::string("command -v ") + tool}) != 0) GTEST_SKIP() << tool << " is not installed";
    }
    // One package test on the machine at a time, whichever build runs it.
    lock_ = ::open("/run/lock/sorvel-package-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock_, 0);
    ASSERT_EQ(::flock(lock_, LOCK_EX), 0);
    if (Run({"dpkg", "-s", "sorvel"}) == 0) GTEST_SKIP() << "a sorvel package is installed already; it is left alone";
  }

  void TearDown() override {
    if (installed_) Dpkg({"--purge", "sorvel"});
    if (lock_ >= 0) ::close(lock_);
    SorvelRunTest::TearDown();
  }

  // Runs a tool, its output in Out(); the exit code, -1 when it did not end.
  int Run(const std::vector<std::string>& argv, std::map<std::string, std::string> env = {}) {
    sorvel::test::ChildOptions options;
    options.set_env = std::move(env);
    options.stdout_file = folder_ / "tool.out";
    options.stderr_file = folder_ / "tool.err";
    return RunChild(argv, options, kToolTime).value_or(-1);
  }
  std::string Out() const { return ReadWholeFile(folder_ / "tool.out"); }
  std::string Err() const { return ReadWholeFile(folder_ / "tool.err"); }

  // dpkg, waiting while another program (apt) holds its lock.
  int Dpkg(std::vector<std::string> args) {
    args.insert(args.begin(), "dpkg");
    int code = -1;
    for (int attempt = 0; attempt < 60; ++attempt) {
      code = Run(args);
      if (code == 0 || Err().find("lock") == std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return code;
  }

  // The installed file of the package whose path ends with `suffix`.
  std::string InstalledFile(const std::string& suffix) {
    if (Run({"dpkg", "-L", "sorvel"}) != 0) return {};
    std::istringstream lines(Out());
    for (std::string line; std::getline(lines, line);) {
      if (line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
        return line;
    }
    return {};
  }

  int lock_ = -1;
  bool installed_ = false;
};

TEST_F(PackageInstallTest, InstallsRunsFromItsPathsAndRemovesCleanly) {
  const char* build = std::getenv("SORVEL_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  // The package of this build, made as the package target makes it, into the scratch folder.
  const fs::path packages = folder_ / "packages";
  ASSERT_EQ(Run({"cpack", "--config", (fs::path(build) / "CPackConfig.cmake").string(), "-B", packages.string()}), 0)
      << Out() << Err();
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(packages))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << "cpack made no .deb";
  EXPECT_EQ(deb.filename().string().rfind("sorvel_", 0), 0u) << deb;
  EXPECT_NE(deb.filename().string().find("_amd64.deb"), std::string::npos) << deb;

  ASSERT_EQ(Run({"dpkg-deb", "--field", deb.string(), "Depends"}), 0);
  EXPECT_NE(Out().find("libsndfile1"), std::string::npos) << "dependencies come from the binaries: " << Out();

  ASSERT_EQ(Dpkg({"--install", deb.string()}), 0) << Err();
  installed_ = true;

  const std::string program = InstalledFile("/bin/sorvel");
  const std::string demo = InstalledFile("/sorvel/demo/sorvel-demo.spc");
  ASSERT_FALSE(program.empty());
  ASSERT_FALSE(demo.empty());
  for (const char* file :
       {"/applications/sorvel.desktop", "/mime/packages/sorvel.xml", "/man1/sorvel.1.gz",
        "/bash-completion/completions/sorvel", "/include/sorvel/sorvel_plugin.h", "/hicolor/scalable/apps/sorvel.svg",
        "/sorvel/help/index.html", "/metainfo/io.github.sorvel.Sorvel.metainfo.xml"}) {
    EXPECT_FALSE(InstalledFile(file).empty()) << file << " is not in the package";
  }

  ASSERT_EQ(Run({program, "--version"}), 0) << Err();
  EXPECT_EQ(Out().rfind("sorvel ", 0), 0u) << Out();
  ASSERT_EQ(Run({program, "--info", demo}), 0) << Err();
  EXPECT_NE(Out().find("Song title:"), std::string::npos) << Out();
  // A set is read by the set module, which the installed program loads from the installed path.
  const fs::path set = folder_ / "set.rsn";
  const std::string demoBytes = ReadWholeFile(demo);
  ASSERT_TRUE(sorvel::test::WriteText(set, sorvel::test::BuildStoredRar4({{"demo.spc", demoBytes}})));
  ASSERT_EQ(Run({program, "--info", set.string()}), 0) << Err();
  EXPECT_NE(Out().find("Entry:        demo.spc"), std::string::npos) << Out();
  ASSERT_EQ(Run({"man", "-w", "sorvel"}), 0) << Err();
  EXPECT_EQ(Out().rfind(fs::path(program).parent_path().parent_path().string(), 0), 0u) << Out();

  // An SPC file is ours by its header, though the desktop also gives "*.spc" to PKCS#7 bundles.
  const fs::path song = folder_ / "song.spc";
  fs::copy_file(demo, song);
  const std::string dataDirs = (fs::path(program).parent_path().parent_path() / "share").string() + ":/usr/share";
  ASSERT_EQ(Run({"xdg-mime", "query", "filetype", song.string()},
                {{"XDG_DATA_DIRS", dataDirs}, {"XDG_DATA_HOME", (folder_ / "data").string()}}),
            0)
      << Err();
  EXPECT_EQ(Out(), "audio/x-spc\n");

  const std::string desktop = InstalledFile("/applications/sorvel.desktop");
  EXPECT_NE(ReadWholeFile(desktop).find("\nMimeType=audio/x-spc;"), std::string::npos);
  if (Run({"sh", "-c", "command -v appstreamcli"}) == 0) {
    EXPECT_EQ(Run({"appstreamcli", "validate", "--no-net", InstalledFile(".metainfo.xml")}), 0) << Out() << Err();
  }
  if (Run({"sh", "-c", "command -v desktop-file-validate"}) == 0) {
    EXPECT_EQ(Run({"desktop-file-validate", desktop}), 0) << Out() << Err();
  }

  // bash-completion loads our completion by the command's name and offers the render formats.
  if (fs::exists("/usr/share/bash-completion/bash_completion")) {
    const std::string script =
        "source /usr/share/bash-completion/bash_completion; _completion_loader sorvel;"
        "COMP_WORDS=(sorvel --render a.spc --format ''); COMP_CWORD=4; COMP_LINE='sorvel --render a.spc --format ';"
        "COMP_POINT=${#COMP_LINE}; _sorvel sorvel '' --format; echo \"${COMPREPLY[*]}\"";
    ASSERT_EQ(Run({"bash", "-c", script}, {{"XDG_DATA_DIRS", dataDirs}}), 0) << Err();
    EXPECT_EQ(Out(), "flac ogg opus mp3 wav\n") << Err();
  }

  ASSERT_EQ(Dpkg({"--purge", "sorvel"}), 0) << Err();
  installed_ = false;
  EXPECT_FALSE(fs::exists(program));
  EXPECT_FALSE(fs::exists(desktop));
}

}  // namespace
