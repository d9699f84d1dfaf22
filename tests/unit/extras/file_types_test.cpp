/*
 * Registers the program's file types in a scratch data folder and checks the desktop entry and
 * MIME package that result. Most tests compare the files or the generated text directly, including
 * what a repeated registration, a removal or a blocked folder leaves behind. One goes further and
 * asks the installed desktop tools which type they give to sample files, and skips itself where
 * those tools are absent. The command line written to the entry is tested apart, with PATH passed
 * in as an argument.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "extras/file_types.h"
#include "support/child_process.h"
#include "support/scratch_home.h"

SORVEL_USE_SCRATCH_HOME();

namespace sorvel {
namespace {

using test::FileText;
using test::ScratchFolder;

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa". An empty search text ends too, with one more than the text's length.
size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(FileTypes, ExtensionsInTheirOrder) {
  const std::vector<std::string> extensions = SongExtensions();
  // An assertion, because the fixed indexes below need all 30 entries. They form three runs of
  // ten, starting at 0, 10 and 20.
  ASSERT_EQ(extensions.size(), 30u);
  EXPECT_EQ(extensions[0], ".spc");
  EXPECT_EQ(extensions[9], ".sp9");
  EXPECT_EQ(extensions[10], ".zst");
  EXPECT_EQ(extensions[20], ".zmv");
  EXPECT_EQ(extensions[29], ".zm9");
}

TEST(FileTypes, RegisterWritesBothFilesOnceAndUnregisterRemovesOnlyThem) {
  ScratchFolder data;
  const std::filesystem::path exe = "/opt/sorvel/bin/sorvel";
  ASSERT_TRUE(RegisterFileTypes(data.Path(), exe).ok);
  const std::optional<std::string> entry = FileText(DesktopEntryPath(data.Path()));
  const std::optional<std::string> package = FileText(MimePackagePath(data.Path()));
  // Both files must exist before the checks below dereference the optionals.
  ASSERT_TRUE(entry && package);
  // The leading newline ties the key to the start of a line, so a longer key that merely ends in
  // "Name" cannot match.
  EXPECT_NE(entry->find("\nName=Sorvel\n"), std::string::npos) << *entry;
  EXPECT_NE(entry->find("\nExec=/opt/sorvel/bin/sorvel %f\n"), std::string::npos) << *entry;
  EXPECT_NE(entry->find("\nMimeType=audio/x-spc;application/x-zsnes-state;application/x-rsn;application/vnd.rar;\n"),
            std::string::npos)
      << *entry;
  for (const std::string& extension : SongExtensions()) {
    // Exactly one pattern per extension: zero would leave it unregistered, two would mean a
    // duplicate. The closing quote keeps a longer pattern from counting.
    EXPECT_EQ(CountOf(*package, "pattern=\"*" + extension + "\""), 1u) << extension;
  }
  EXPECT_EQ(CountOf(*package, "<mime-type type=\"audio/x-spc\">"), 1u);
  EXPECT_EQ(CountOf(*package, "<mime-type type=\"application/x-zsnes-state\">"), 1u);

  // A second registration rewrites the same files: still one entry and one package.
  ASSERT_TRUE(RegisterFileTypes(data.Path(), exe).ok);
  EXPECT_EQ(FileText(DesktopEntryPath(data.Path())), entry);
  EXPECT_EQ(FileText(MimePackagePath(data.Path())), package);
  size_t entries = 0;
  for (const auto& file : std::filesystem::directory_iterator(data.Path() / "applications")) {
    // The comparison adds 0 or 1, so an entry written under a second name would raise the total to
    // 2.
    entries += file.path().extension() == ".desktop";
  }
  EXPECT_EQ(entries, 1u);

  // Files of others beside ours stay when ours go.
  ASSERT_TRUE(test::WriteText(data.Path() / "applications" / "other.desktop", "[Desktop Entry]\n"));
  // Both strangers lie in the same folders as our files, so removal has to go by file and leave
  // the folders standing.
  ASSERT_TRUE(test::WriteText(data.Path() / "mime" / "packages" / "other.xml", "<mime-info/>\n"));
  ASSERT_TRUE(UnregisterFileTypes(data.Path()).ok);
  EXPECT_FALSE(std::filesystem::exists(DesktopEntryPath(data.Path())));
  EXPECT_FALSE(std::filesystem::exists(MimePackagePath(data.Path())));
  EXPECT_TRUE(std::filesystem::exists(data.Path() / "applications" / "other.desktop"));
  EXPECT_TRUE(std::filesystem::exists(data.Path() / "mime" / "packages" / "other.xml"));
}

TEST(FileTypes, UnregisterLeavesAnEntryThatIsNotOurs) {
  ScratchFolder data;
  // Nothing has been registered here, so the entry's folder has to be made by hand.
  std::filesystem::create_directories(DesktopEntryPath(data.Path()).parent_path());
  ASSERT_TRUE(test::WriteText(DesktopEntryPath(data.Path()), "[Desktop Entry]\nName=Someone else's\n"));
  // The entry has our path but another program's content. Leaving it in place still counts as
  // success, so a caller sees no error.
  EXPECT_TRUE(UnregisterFileTypes(data.Path()).ok);
  EXPECT_TRUE(std::filesystem::exists(DesktopEntryPath(data.Path())));
}

TEST(FileTypes, RegisterReportsAFolderItCannotWrite) {
  ScratchFolder data;
  // "applications" is a file, so the entry's folder cannot be made.
  ASSERT_TRUE(test::WriteText(data.Path() / "applications", "not a folder"));
  const FileTypeResult result = RegisterFileTypes(data.Path(), "/usr/bin/sorvel");
  EXPECT_FALSE(result.ok);
  // The message has to name the path that stood in the way, not just report a failure.
  EXPECT_NE(result.error.find("applications"), std::string::npos) << result.error;
}

TEST(FileTypes, ExecNamesTheProgram) {
  ScratchFolder folder;
  const std::filesystem::path bin = folder.Path() / "bin";
  std::filesystem::create_directories(bin);
  // The space in the name is what forces the quotes in the first check.
  const std::filesystem::path real = folder.Path() / "real sorvel";
  ASSERT_TRUE(test::WriteText(real, "#!/bin/sh\n"));
  ::chmod(real.c_str(), 0755);
  // Not on PATH: the absolute path, quoted, with the entry format's escapes.
  std::string quoted = "\"";
  quoted.append(real.string()).push_back('"');
  EXPECT_EQ(DesktopCommandFor(real, "/nonexistent"), quoted);
  // Two layers of escaping meet here. Quoting puts a backslash before the dollar sign, and the
  // entry's string format doubles that backslash, so the file holds two of them. A percent sign is
  // doubled because a single one starts a field code such as %f.
  EXPECT_EQ(DesktopCommandFor("/a/$b%c/sorvel", ""), "\"/a/\\\\$b%%c/sorvel\"");
  EXPECT_EQ(DesktopCommandFor("/usr/local/bin/sorvel", ""), "/usr/local/bin/sorvel");
  // The sorvel found first on PATH is this program: the bare name.
  std::filesystem::create_symlink(real, bin / "sorvel");
  // The link in bin leads to the real program under another file name, so the match has to follow
  // links. The relative element ahead of it must not stop the search.
  EXPECT_EQ(DesktopCommandFor(real, "relative:" + bin.string()), "sorvel");
  // Another sorvel comes first on PATH: the path, so the entry starts this one.
  const std::filesystem::path other = folder.Path() / "other";
  std::filesystem::create_directories(other);
  ASSERT_TRUE(test::WriteText(other / "sorvel", "#!/bin/sh\n"));
  ::chmod((other / "sorvel").c_str(), 0755);
  // Both folders offer a sorvel, and the order of PATH decides. The bare name would start the
  // other one.
  EXPECT_NE(DesktopCommandFor(real, other.string() + ":" + bin.string()), "sorvel");
}

// The desktop's own lookups find our types once the cache is rebuilt, an SPC file by its header
// too, though the system's database gives "*.spc" to PKCS#7 certificate bundles as well.
TEST(FileTypes, DesktopLookupAnswersOurTypes) {
  if (!RunTool({"update-mime-database", "-v"})) GTEST_SKIP() << "update-mime-database is not installed";
  ScratchFolder data;
  ASSERT_TRUE(RegisterFileTypes(data.Path(), "/usr/bin/sorvel").ok);
  // The lookups below read this cache and not the package file, so without it their answers would
  // say nothing about our types.
  ASSERT_TRUE(std::filesystem::exists(data.Path() / "mime" / "mime.cache")) << "the MIME cache was not rebuilt";
  struct Case {
    const char* name;
    std::string bytes;
    const char* type;
  };
  // The first case can match by name only, and its capitals show that case is ignored. The RAR
  // signature ends in a zero byte, so its length of 7 is given; without it the string would stop
  // after 6 bytes.
  const std::vector<Case> cases = {
      {"song.SP3", "not really a song", kSpcMimeType},
      {"song.spc", std::string(kSpcHeaderText) + ", v0.30\x1a\x1a", kSpcMimeType},
      {"game.zs2", "state", kZsnesMimeType},
      {"set.rsn", std::string("Rar!\x1a\x07\x00", 7), kRsnMimeType},
  };
  std::vector<std::vector<std::string>> lookups;
  if (RunTool({"sh", "-c", "command -v xdg-mime"})) lookups.push_back({"xdg-mime", "query", "filetype"});
  if (RunTool({"sh", "-c", "command -v gio"})) lookups.push_back({"gio", "info", "-a", "standard::content-type"});
  if (lookups.empty()) GTEST_SKIP() << "neither xdg-mime nor gio is installed";
  for (const Case& c : cases) {
    const std::filesystem::path file = data.Path() / c.name;
    ASSERT_TRUE(test::WriteText(file, c.bytes));
    // The command is copied on purpose: each run appends its own file name, which must not pile up
    // in the shared list.
    for (std::vector<std::string> argv : lookups) {
      SCOPED_TRACE(std::string(c.name) + " by " + argv[0]);
      const std::filesystem::path out = data.Path() / "out.txt";
      test::ChildOptions options;
      // The scratch folder takes the place of the user's data folder, while /usr/share keeps the
      // system database in play, so our types have to win beside it.
      options.set_env = {{"XDG_DATA_HOME", data.Path().string()}, {"XDG_DATA_DIRS", "/usr/share"}};
      options.stdout_file = out;
      argv.push_back(file.string());
      ASSERT_EQ(test::RunChild(argv, options, std::chrono::seconds(20)), 0);
      const std::string answer = test::ReadWholeFile(out);
      // The newline after the type makes sure the answer ends there, so a longer type with the
      // same beginning does not pass.
      EXPECT_NE(answer.find(std::string(c.type) + "\n"), std::string::npos) << answer;
    }
  }
}

TEST(FileTypes, TheDesktopEntryOpensEveryTypeThePackageDefines) {
  const std::string entry = DesktopEntryText("sorvel");
  const std::string package = MimePackageText();
  for (const char* type : {kSpcMimeType, kZsnesMimeType, kRsnMimeType}) {
    EXPECT_NE(package.find(std::string("<mime-type type=\"") + type + "\">"), std::string::npos) << type;
  }
  std::string line;
  // Each type is followed by a semicolon, the last one included, which is how the entry writes its
  // list. The comparison therefore covers the order as well as the members.
  for (const std::string& type : OpenedMimeTypes()) line += type + ";";
  EXPECT_NE(entry.find("\nMimeType=" + line + "\n"), std::string::npos) << entry;
  EXPECT_NE(line.find(kRarMimeType), std::string::npos) << "RAR sets are opened too";
}

}  // namespace
}  // namespace sorvel
