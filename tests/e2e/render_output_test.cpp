// Where sorvel --render -o puts the WAV: a regular file is replaced whole, a symbolic link's
// target is rewritten and the link kept, a FIFO is written through, and "-" is standard output.
// Every way gives the same bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "render_test_support.h"
#include "tools/spc_image_builder.h"

namespace {

using namespace render_test;
using sorvel::test::SpcImageBuilder;

class RenderOutputTest : public SorvelRunTest {
 protected:
  void SetUp() override {
    SorvelRunTest::SetUp();
    if (IsSkipped()) return;
    song_ = (folder_ / "song.spc").string();
    ASSERT_TRUE(SpcImageBuilder().WriteTo(song_));
    const fs::path reference = folder_ / "reference.wav";
    const RunResult r = Run(Args(reference.string()));
    ASSERT_EQ(r.code, 0) << r.err;
    reference_ = FileBytes(reference);
    ASSERT_GT(reference_.size(), 44u);
  }

  std::vector<std::string> Args(const std::string& output) const {
    return {"--render", song_, "-o", output, "--seconds", "1", "--rate", "8000"};
  }

  std::string song_;
  std::vector<uint8_t> reference_;
};

TEST_F(RenderOutputTest, ASymbolicLinkStaysALinkAndItsTargetIsRewritten) {
  struct Case {
    const char* name;
    bool targetExists;
  };
  for (const Case& c : {Case{"existing target", true}, Case{"dangling link", false}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_);
    fs::create_directories(out_ / "real");
    const fs::path target = out_ / "real" / "song.wav";
    const fs::path link = out_ / "song.wav";
    if (c.targetExists) {
      std::ofstream(target) << "an earlier render";
    }
    fs::create_symlink("real/song.wav", link);
    const RunResult r = Run(Args(link.string()));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "real/song.wav");
    EXPECT_EQ(FileBytes(target), reference_);
    EXPECT_EQ(OutEntries().size(), 2u) << "the link and its folder, nothing else";
  }
}

TEST_F(RenderOutputTest, AFifoIsWrittenThroughToItsReader) {
  const fs::path fifo = out_ / "pipe.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Holding a writer end of our own keeps the reader from waiting forever in its open should
  // the FIFO be replaced instead of written; closing it after the render ends the reader's read.
  const int keepOpen = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(keepOpen, 0);
  std::vector<uint8_t> received;
  std::thread reader([&] { received = FileBytes(fifo); });
  const RunResult r = Run(Args(fifo.string()));
  ::close(keepOpen);
  reader.join();
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(received, reference_);
  struct stat info {};
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO is still a FIFO";
  EXPECT_EQ(OutEntries(), std::vector<std::string>{"pipe.wav"});
}

TEST_F(RenderOutputTest, DashWritesTheWavToStandardOutput) {
  std::vector<std::string> argv{binary_};
  const std::vector<std::string> args = Args("-");
  argv.insert(argv.end(), args.begin(), args.end());
  sorvel::test::ChildOptions options;
  options.stdout_file = folder_ / "stdout.wav";
  options.stderr_file = ErrFile();
  const RunResult r = Wait(StartChild(argv, options));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(FileBytes(folder_ / "stdout.wav"), reference_);
  EXPECT_FALSE(fs::exists(folder_ / "-")) << "no file named '-'";
}

}  // namespace
