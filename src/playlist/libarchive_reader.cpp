#include "playlist/libarchive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <system_error>

#include "playlist/playable_name.h"

namespace sorvel::playlist {
namespace {

using Clock = std::chrono::steady_clock;

// RAR stores names as UTF-8 or UTF-16, and libarchive converts them to the character set of the
// current locale, which fails for every non-ASCII name under the "C" locale. A UTF-8 character
// type for this thread alone, for the length of one operation, keeps the names intact without
// touching the locale of the rest of the process.
class Utf8ThreadLocale {
 public:
  Utf8ThreadLocale() {
    locale_ = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (locale_) previous_ = ::uselocale(locale_);
  }
  ~Utf8ThreadLocale() {
    if (!locale_) return;
    ::uselocale(previous_);
    ::freelocale(locale_);
  }
  Utf8ThreadLocale(const Utf8ThreadLocale&) = delete;
  Utf8ThreadLocale& operator=(const Utf8ThreadLocale&) = delete;

 private:
  locale_t locale_ = nullptr;
  locale_t previous_ = nullptr;
};

// A file descriptor closed on scope exit.
class FileHandle {
 public:
  explicit FileHandle(int fd = -1) : fd_(fd) {}
  ~FileHandle() { Reset(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Closes now and tells whether the close reported the data written.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

// The archive file as libarchive sees it, with the budgets of one operation: every read, skip
// and seek first checks the clock and the bytes read so far, and fails once either is spent, so
// libarchive ends the operation with an error instead of going on.
class ArchiveInput {
 public:
  explicit ArchiveInput(const ArchiveLimits& limits) : limits_(limits), deadline_(Clock::now() + limits.maxTime) {}

  bool Open(const std::filesystem::path& path) {
    // O_NONBLOCK so that a FIFO or device named like an archive cannot block the open; only a
    // regular file is read.
    file_ = FileHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    if (!file_.Valid() || ::fstat(file_.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    size_ = static_cast<uint64_t>(info.st_size);
    budget_ = limits_.inputPasses * size_ + (1u << 20);
    return true;
  }

  bool OutOfTime() {
    if (!timedOut_ && Clock::now() >= deadline_) timedOut_ = true;
    return timedOut_;
  }
  bool TimedOut() const { return timedOut_; }
  uint64_t Size() const { return size_; }
  bool OverBudget() const { return overBudget_; }

  static la_ssize_t Read(struct archive* a, void* self, const void** buffer) {
    auto& input = *static_cast<ArchiveInput*>(self);
    if (!input.Allowed(a)) return ARCHIVE_FATAL;
    ssize_t n;
    do {
      n = ::read(input.file_.Get(), input.buffer_, sizeof input.buffer_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      archive_set_error(a, errno, "the archive file cannot be read");
      return ARCHIVE_FATAL;
    }
    input.consumed_ += static_cast<uint64_t>(n);
    *buffer = input.buffer_;
    return n;
  }

  static la_int64_t Skip(struct archive* a, void* self, la_int64_t request) {
    auto& input = *static_cast<ArchiveInput*>(self);
    if (request <= 0 || !input.Allowed(a)) return 0;
    const off_t here = ::lseek(input.file_.Get(), 0, SEEK_CUR);
    if (here < 0) return 0;
    const uint64_t room = input.size_ > static_cast<uint64_t>(here) ? input.size_ - static_cast<uint64_t>(here) : 0;
    const uint64_t step = std::min<uint64_t>(static_cast<uint64_t>(request), room);
    if (::lseek(input.file_.Get(), static_cast<off_t>(here + static_cast<off_t>(step)), SEEK_SET) < 0) return 0;
    return static_cast<la_int64_t>(step);
  }

  static la_int64_t Seek(struct archive* a, void* self, la_int64_t offset, int whence) {
    auto& input = *static_cast<ArchiveInput*>(self);
    if (!input.Allowed(a)) return ARCHIVE_FATAL;
    const off_t at = ::lseek(input.file_.Get(), static_cast<off_t>(offset), whence);
    if (at < 0) {
      archive_set_error(a, errno, "the archive file cannot be positioned");
      return ARCHIVE_FATAL;
    }
    return static_cast<la_int64_t>(at);
  }

 private:
  bool Allowed(struct archive* a) {
    if (OutOfTime()) {
      archive_set_error(a, ETIMEDOUT, "reading the archive took too long");
      return false;
    }
    if (consumed_ >= budget_) {
      overBudget_ = true;
      archive_set_error(a, EFBIG, "the archive read past its input budget");
      return false;
    }
    return true;
  }

  const ArchiveLimits& limits_;
  const Clock::time_point deadline_;
  FileHandle file_;
  uint64_t size_ = 0;
  uint64_t budget_ = 0;
  uint64_t consumed_ = 0;
  bool timedOut_ = false;
  bool overBudget_ = false;
  unsigned char buffer_[64 * 1024];
};

bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (EqualsIgnoringCase(text.substr(i, word.size()), word)) return true;
  }
  return false;
}

// One archive opened for reading, with the input it reads from and the entries counted so far.
class ArchiveSession {
 public:
  // Bytes of a whole archive its reader may leave unread at the end: libarchive stops inside the
  // eight-byte RAR 5 end block.
  static constexpr uint64_t kEndSlack = 8;

  explicit ArchiveSession(const ArchiveLimits& limits) : limits_(limits), input_(limits) {}
  ~ArchiveSession() {
    if (archive_) archive_read_free(archive_);
  }
  ArchiveSession(const ArchiveSession&) = delete;
  ArchiveSession& operator=(const ArchiveSession&) = delete;

  ArchiveResult Open(const std::filesystem::path& path) {
    errno = 0;
    if (!input_.Open(path)) {
      detail_ = errno ? std::error_code(errno, std::generic_category()).message() : "not a regular file";
      return ArchiveResult::kCannotOpen;
    }
    archive_ = archive_read_new();
    if (!archive_) return ArchiveResult::kCannotOpen;
    archive_read_support_format_rar(archive_);
    archive_read_support_format_rar5(archive_);
    archive_read_set_callback_data(archive_, &input_);
    archive_read_set_read_callback(archive_, &ArchiveInput::Read);
    archive_read_set_skip_callback(archive_, &ArchiveInput::Skip);
    archive_read_set_seek_callback(archive_, &ArchiveInput::Seek);
    if (archive_read_open1(archive_) != ARCHIVE_OK) {
      const ArchiveResult failure = Failure();
      return failure == ArchiveResult::kBrokenData ? ArchiveResult::kCannotOpen : failure;
    }
    return ArchiveResult::kOk;
  }

  // The next entry's header: kOk with `entry` set, kOk with `entry` null at the end of the
  // archive, or the failure that stopped the reading.
  ArchiveResult Next(struct archive_entry*& entry) {
    entry = nullptr;
    if (input_.OutOfTime()) return ArchiveResult::kTimedOut;
    const int r = archive_read_next_header(archive_, &entry);
    if (r == ARCHIVE_EOF) {
      entry = nullptr;
      // The RAR 5 reader takes a block it cannot read for the end of the archive; an archive
      // that stops well before the end of its file was cut or damaged, not finished.
      if (static_cast<uint64_t>(archive_filter_bytes(archive_, 0)) + kEndSlack < input_.Size()) {
        detail_ = "the archive ends before the end of its file";
        return ArchiveResult::kBrokenData;
      }
      return ArchiveResult::kOk;
    }
    // A warning (a name that did not convert cleanly, say) still gives a usable header.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      entry = nullptr;
      return Failure();
    }
    if (++entries_ > limits_.maxEntries) {
      entry = nullptr;
      detail_.clear();
      return ArchiveResult::kTooManyEntries;
    }
    return ArchiveResult::kOk;
  }

  // Writes the current entry's data to `fd`; checks time and size between blocks.
  ArchiveResult CopyData(int fd) {
    return ForEachBlock([&](const void* block, size_t size, la_int64_t offset) {
      if (offset < 0 || static_cast<uint64_t>(offset) + size > limits_.maxEntryBytes) return ArchiveResult::kTooLarge;
      const auto* bytes = static_cast<const unsigned char*>(block);
      size_t done = 0;
      while (done < size) {
        const ssize_t n =
            ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          detail_ = std::error_code(errno ? errno : EIO, std::generic_category()).message();
          return ArchiveResult::kWriteFailed;
        }
        done += static_cast<size_t>(n);
      }
      return ArchiveResult::kOk;
    });
  }

  // Reads the current entry's data into `bytes`; checks time and size between blocks. An entry
  // that grows past maxEntryBytes sets `entryTooLarge` and ends its read with kOk, so the next
  // header can still be read.
  ArchiveResult ReadData(std::string& bytes, bool& entryTooLarge) {
    bytes.clear();
    entryTooLarge = false;
    const ArchiveResult result = ForEachBlock([&](const void* block, size_t size, la_int64_t offset) {
      if (offset < 0 || static_cast<uint64_t>(offset) + size > limits_.maxEntryBytes) {
        entryTooLarge = true;
        bytes.clear();
        return kEndOfEntry;
      }
      // A block may start past the bytes so far (a sparse entry): the gap reads as zeros.
      const size_t end = static_cast<size_t>(offset) + size;
      if (bytes.size() < end) bytes.resize(end);
      std::copy_n(static_cast<const char*>(block), size, bytes.begin() + static_cast<ptrdiff_t>(offset));
      return ArchiveResult::kOk;
    });
    return result == kEndOfEntry ? ArchiveResult::kOk : result;
  }

  const std::string& Detail() const { return detail_; }
  void SetDetail(std::string detail) { detail_ = std::move(detail); }

 private:
  // What a block's handler returns to end the entry early without a failure.
  static constexpr ArchiveResult kEndOfEntry = static_cast<ArchiveResult>(-1);

  // Hands the current entry's data blocks, in order, to `take(block, size, offset)`, checking the
  // time before each; ends at the entry's end (kOk), at a failure, or with whatever else `take`
  // returns.
  template <typename Take>
  ArchiveResult ForEachBlock(Take take) {
    for (;;) {
      if (input_.OutOfTime()) return ArchiveResult::kTimedOut;
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      const int r = archive_read_data_block(archive_, &block, &size, &offset);
      if (r == ARCHIVE_EOF) return ArchiveResult::kOk;
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return Failure();
      const ArchiveResult taken = take(block, size, offset);
      if (taken != ArchiveResult::kOk) return taken;
    }
  }

  ArchiveResult Failure() {
    const char* text = archive_error_string(archive_);
    detail_ = text ? text : "";
    if (input_.TimedOut()) return ArchiveResult::kTimedOut;
    if (input_.OverBudget()) return ArchiveResult::kTooLarge;
    if (ContainsIgnoringCase(detail_, "encrypt") || ContainsIgnoringCase(detail_, "password")) {
      return ArchiveResult::kEncrypted;
    }
    return ArchiveResult::kBrokenData;
  }

  const ArchiveLimits& limits_;
  ArchiveInput input_;
  struct archive* archive_ = nullptr;
  size_t entries_ = 0;
  std::string detail_;
};

ArchiveEntry DescribeEntry(struct archive_entry* entry) {
  ArchiveEntry described;
  const char* name = archive_entry_pathname_utf8(entry);
  if (!name) name = archive_entry_pathname(entry);
  if (name) described.name = name;
  if (archive_entry_hardlink(entry)) {
    described.kind = ArchiveEntryKind::kHardLink;
  } else {
    switch (archive_entry_filetype(entry)) {
      case AE_IFREG: described.kind = ArchiveEntryKind::kFile; break;
      case AE_IFDIR: described.kind = ArchiveEntryKind::kFolder; break;
      case AE_IFLNK: described.kind = ArchiveEntryKind::kSymbolicLink; break;
      default: described.kind = ArchiveEntryKind::kOther; break;
    }
  }
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
    described.size = static_cast<uint64_t>(archive_entry_size(entry));
  }
  described.encrypted = archive_entry_is_encrypted(entry) != 0;
  return described;
}

// The parts of a safe entry name, as folders below the target and the file's own name.
std::vector<std::string> NameParts(std::string_view name) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

std::string ErrnoText() { return std::error_code(errno, std::generic_category()).message(); }

// Extracts the session's current entry below `folder`. Every folder on the way is opened
// relative to the one before without following links, so a link planted in the target folder
// cannot redirect the write; the file is written under a temporary name beside its final one and
// renamed into place only when complete.
// `copy` writes the entry's bytes to the descriptor it is given, with the failure's words in
// `detail`.
using CopyEntryData = std::function<ArchiveResult(int fd, std::string& detail)>;

ExtractOutcome WriteEntry(const CopyEntryData& copy, const ArchiveEntry& entry, const std::filesystem::path& folder) {
  ExtractOutcome outcome;
  auto fail = [&outcome](ArchiveResult result, std::string detail) {
    outcome.result = result;
    outcome.detail = std::move(detail);
    outcome.path.clear();
    return outcome;
  };
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  FileHandle here(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!here.Valid()) return fail(ArchiveResult::kWriteFailed, folder.string() + ": " + ErrnoText());

  const std::vector<std::string> parts = NameParts(entry.name);
  if (parts.empty()) return fail(ArchiveResult::kUnsafeEntry, {});
  std::filesystem::path target = folder;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (::mkdirat(here.Get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
      return fail(ArchiveResult::kWriteFailed, parts[i] + ": " + ErrnoText());
    }
    FileHandle next(::openat(here.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.Valid()) return fail(ArchiveResult::kWriteFailed, parts[i] + ": " + ErrnoText());
    here = std::move(next);
    target /= parts[i];
  }
  const std::string& leaf = parts.back();
  target /= leaf;

  static std::atomic<unsigned> counter{0};
  std::string temporary;
  FileHandle out;
  for (int attempt = 0; attempt < 100 && !out.Valid(); ++attempt) {
    temporary = "." + leaf.substr(0, 200) + "." + std::to_string(::getpid()) + "-" +
                std::to_string(counter.fetch_add(1)) + ".part";
    out =
        FileHandle(::openat(here.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out.Valid() && errno != EEXIST) break;
  }
  if (!out.Valid()) return fail(ArchiveResult::kWriteFailed, target.string() + ": " + ErrnoText());

  std::string detail;
  ArchiveResult copied = copy(out.Get(), detail);
  if (!out.Close() && copied == ArchiveResult::kOk) {
    copied = ArchiveResult::kWriteFailed;
    detail = ErrnoText();
  }
  if (copied == ArchiveResult::kOk && ::renameat(here.Get(), temporary.c_str(), here.Get(), leaf.c_str()) != 0) {
    copied = ArchiveResult::kWriteFailed;
    detail = target.string() + ": " + ErrnoText();
  }
  if (copied != ArchiveResult::kOk) {
    ::unlinkat(here.Get(), temporary.c_str(), 0);
    return fail(copied, detail);
  }
  outcome.result = ArchiveResult::kOk;
  outcome.path = target;
  return outcome;
}

// ---- the decoder's child process ----

// What the child sends back, as length-prefixed fields, ended by a marker so that a child that
// died half-way through its answer is told apart from one that finished.
class Message {
 public:
  static constexpr char kEnd[] = "sorvel-archive-end";

  void PutNumber(uint64_t value) {
    for (int n = 0; n < 8; ++n) bytes_.push_back(static_cast<char>(value >> (8 * n)));
  }
  void PutText(std::string_view text) {
    PutNumber(text.size());
    bytes_.append(text);
  }
  std::string Finish() {
    bytes_.append(kEnd);
    return std::move(bytes_);
  }

  // Reading: false once the message runs short.
  explicit Message(std::string bytes = {}) : bytes_(std::move(bytes)) {}
  bool Complete() const {
    const std::string_view end(kEnd);
    return bytes_.size() >= end.size() && std::string_view(bytes_).substr(bytes_.size() - end.size()) == end;
  }
  bool GetNumber(uint64_t& value) {
    if (bytes_.size() - at_ < 8 + std::string_view(kEnd).size()) return false;
    value = 0;
    for (int n = 0; n < 8; ++n) value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes_[at_ + n])) << (8 * n);
    at_ += 8;
    return true;
  }
  bool GetText(std::string& text) {
    uint64_t size = 0;
    if (!GetNumber(size) || size > bytes_.size() - at_) return false;
    text.assign(bytes_, at_, size);
    at_ += size;
    return true;
  }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

constexpr bool kSanitizedBuild =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// The process's address space now, in bytes (0 when it cannot be read).
uint64_t AddressSpaceInUse() {
  FileHandle statm(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC));
  if (!statm.Valid()) return 0;
  char text[64] = {};
  const ssize_t n = ::read(statm.Get(), text, sizeof text - 1);
  if (n <= 0) return 0;
  const uint64_t pages = std::strtoull(text, nullptr, 10);
  return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

enum class ChildEnd { kAnswered, kDied, kTimedOut, kTooLarge, kNotStarted };

// The most a child may answer: entries read into memory come back whole, and a song set is a few
// megabytes.
constexpr size_t kMaxAnswerBytes = size_t{256} << 20;

struct ChildRun {
  ChildEnd end = ChildEnd::kNotStarted;
  Message answer;
  std::string detail;  // how a child that did not answer ended
};

// Runs `work` in a child process under the decoder's limits and returns what it answered. The
// child only reads and computes; it never returns from here (it ends with _exit, running no
// handler of the parent's), and a child still running well past its limits is killed.
ChildRun RunInChild(const ArchiveLimits& limits, const DecoderLimits& decoder, LibArchiveReader::DecoderHook hook,
                    const std::function<std::string()>& work) {
  ChildRun run;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    run.detail = "cannot start the archive decoder: " + ErrnoText();
    return run;
  }
  FileHandle readEnd(fds[0]), writeEnd(fds[1]);
  const uint64_t inUse = AddressSpaceInUse();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits.maxTime).count() + 1;
  const pid_t child = ::fork();
  if (child < 0) {
    run.detail = "cannot start the archive decoder: " + ErrnoText();
    return run;
  }
  if (child == 0) {
    readEnd.Close();
    const struct rlimit noCore { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &noCore);
    const struct rlimit cpu { static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds + 1) };
    ::setrlimit(RLIMIT_CPU, &cpu);
    if (!kSanitizedBuild && inUse > 0) {
      const struct rlimit space {
        static_cast<rlim_t>(inUse + decoder.addressSpaceBytes), static_cast<rlim_t>(inUse + decoder.addressSpaceBytes)
      };
      ::setrlimit(RLIMIT_AS, &space);
    }
    int status = 0;
    try {
      if (hook) hook();
      const std::string answer = work();
      size_t done = 0;
      while (done < answer.size()) {
        const ssize_t n = ::write(writeEnd.Get(), answer.data() + done, answer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    } catch (...) {
      status = 3;  // out of memory, most likely: an allocation of ours failed under the limit
    }
    ::_exit(status);
  }
  writeEnd.Close();

  std::string answer;
  // The child ends itself at maxTime (its input says so) or at its CPU limit; the parent waits
  // longer than both, so that only a child that is stuck or starved of CPU is killed here.
  const auto deadline = Clock::now() + limits.maxTime + std::chrono::seconds(seconds + 1);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    struct pollfd wait {
      readEnd.Get(), POLLIN, 0
    };
    const int ready = ::poll(&wait, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char block[64 * 1024];
    const ssize_t n = ::read(readEnd.Get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(block, static_cast<size_t>(n));
    if (answer.size() > kMaxAnswerBytes) break;
  }
  const bool tooLarge = answer.size() > kMaxAnswerBytes;
  if (timedOut || tooLarge) ::kill(child, SIGKILL);
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);

  run.answer = Message(std::move(answer));
  if (tooLarge) {
    run.end = ChildEnd::kTooLarge;
    run.detail = "the archive's entries are too large to read into memory";
  } else if (timedOut) {
    run.end = ChildEnd::kTimedOut;
    run.detail = "reading the archive took too long";
  } else if (run.answer.Complete()) {
    run.end = ChildEnd::kAnswered;
  } else {
    run.end = ChildEnd::kDied;
    if (waited == child && WIFSIGNALED(status)) {
      const int signal = WTERMSIG(status);
      run.detail = signal == SIGXCPU || signal == SIGKILL
                       ? "the archive decoder ran past its time"
                       : std::string("the archive decoder stopped: ") + strsignal(signal);
    } else {
      run.detail = "the archive decoder ran out of memory or stopped";
    }
  }
  return run;
}

ArchiveResult ResultFromNumber(uint64_t number) {
  return number <= static_cast<uint64_t>(ArchiveResult::kWriteFailed) ? static_cast<ArchiveResult>(number)
                                                                      : ArchiveResult::kBrokenData;
}

// A child that did not answer: its end as a result. A decoder that died or ran over its memory
// or CPU time read a damaged (or hostile) archive.
ArchiveResult ChildFailure(const ChildRun& run) {
  switch (run.end) {
    case ChildEnd::kTimedOut: return ArchiveResult::kTimedOut;
    case ChildEnd::kTooLarge: return ArchiveResult::kTooLarge;
    case ChildEnd::kNotStarted: return ArchiveResult::kCannotOpen;
    default: return ArchiveResult::kBrokenData;
  }
}

void PutListing(Message& message, const ArchiveListing& listing) {
  message.PutNumber(static_cast<uint64_t>(listing.result));
  message.PutText(listing.detail);
  message.PutNumber(listing.entries.size());
  for (const ArchiveEntry& entry : listing.entries) {
    message.PutText(entry.name);
    message.PutNumber(static_cast<uint64_t>(entry.kind));
    message.PutNumber(entry.size);
    message.PutNumber(entry.encrypted ? 1 : 0);
  }
}

// The listing a child answered; false, with the failure in `listing`, when it did not answer
// one.
bool GetListing(ChildRun& run, ArchiveListing& listing) {
  uint64_t result = 0, count = 0;
  if (run.end != ChildEnd::kAnswered || !run.answer.GetNumber(result) || !run.answer.GetText(listing.detail) ||
      !run.answer.GetNumber(count)) {
    listing.result = run.end == ChildEnd::kAnswered ? ArchiveResult::kBrokenData : ChildFailure(run);
    listing.detail = run.detail;
    return false;
  }
  listing.result = ResultFromNumber(result);
  for (uint64_t n = 0; n < count; ++n) {
    ArchiveEntry entry;
    uint64_t kind = 0, encrypted = 0;
    if (!run.answer.GetText(entry.name) || !run.answer.GetNumber(kind) || !run.answer.GetNumber(entry.size) ||
        !run.answer.GetNumber(encrypted)) {
      listing.result = ArchiveResult::kBrokenData;
      return false;
    }
    entry.kind = kind <= static_cast<uint64_t>(ArchiveEntryKind::kOther) ? static_cast<ArchiveEntryKind>(kind)
                                                                         : ArchiveEntryKind::kOther;
    entry.encrypted = encrypted != 0;
    listing.entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace

LibArchiveReader::LibArchiveReader(ArchiveLimits limits, DecoderLimits decoder) : limits_(limits), decoder_(decoder) {}

bool LibArchiveReader::LoadUnrar() {
  struct archive* probe = archive_read_new();
  if (!probe) return false;
  const bool available =
      archive_read_support_format_rar(probe) == ARCHIVE_OK && archive_read_support_format_rar5(probe) == ARCHIVE_OK;
  archive_read_free(probe);
  return available;
}

ArchiveListing LibArchiveReader::ListInProcess(const std::filesystem::path& archive) {
  const Utf8ThreadLocale utf8;
  ArchiveListing listing;
  ArchiveSession session(limits_);
  listing.result = session.Open(archive);
  while (listing.result == ArchiveResult::kOk) {
    struct archive_entry* entry = nullptr;
    listing.result = session.Next(entry);
    if (!entry) break;
    listing.entries.push_back(DescribeEntry(entry));
  }
  listing.detail = session.Detail();
  return listing;
}

ArchiveListing LibArchiveReader::ListArchive(const std::filesystem::path& archive) {
  if (!decoder_.separateProcess) return ListInProcess(archive);
  ChildRun run = RunInChild(limits_, decoder_, decoderHook_, [&] {
    Message message;
    PutListing(message, ListInProcess(archive));
    return message.Finish();
  });
  ArchiveListing listing;
  GetListing(run, listing);
  return listing;
}

ExtractOutcome LibArchiveReader::ExtractInProcess(const std::filesystem::path& archive, std::string_view entryName,
                                                  const std::filesystem::path& folder) {
  const Utf8ThreadLocale utf8;
  ExtractOutcome outcome;
  ArchiveSession session(limits_);
  outcome.result = session.Open(archive);
  while (outcome.result == ArchiveResult::kOk) {
    struct archive_entry* header = nullptr;
    outcome.result = session.Next(header);
    if (outcome.result != ArchiveResult::kOk) break;
    if (!header) {
      outcome.result = ArchiveResult::kNotFound;
      break;
    }
    const ArchiveEntry entry = DescribeEntry(header);
    if (entry.name.empty() || !EqualsIgnoringCase(entry.name, entryName)) continue;
    if (entry.encrypted) {
      outcome.result = ArchiveResult::kEncrypted;
    } else if (!entry.Extractable()) {
      outcome.result = ArchiveResult::kUnsafeEntry;
    } else if (entry.size > limits_.maxEntryBytes) {
      outcome.result = ArchiveResult::kTooLarge;
    } else {
      return WriteEntry(
          [&session](int fd, std::string& detail) {
            const ArchiveResult copied = session.CopyData(fd);
            detail = session.Detail();
            return copied;
          },
          entry, folder);
    }
    return outcome;
  }
  outcome.detail = session.Detail();
  return outcome;
}

ExtractOutcome LibArchiveReader::ExtractFromArchive(const std::filesystem::path& archive, std::string_view entryName,
                                                    const std::filesystem::path& folder) {
  if (!decoder_.separateProcess) return ExtractInProcess(archive, entryName, folder);
  ExtractOutcome outcome;
  // The child decodes the entry into a memory file; this process writes it into the folder, so
  // a child that dies leaves nothing behind there.
  FileHandle data(::memfd_create("sorvel-archive-entry", MFD_CLOEXEC));
  if (!data.Valid()) {
    outcome.result = ArchiveResult::kWriteFailed;
    outcome.detail = ErrnoText();
    return outcome;
  }
  const int dataFd = data.Get();
  ChildRun run = RunInChild(limits_, decoder_, decoderHook_, [&] {
    const Utf8ThreadLocale utf8;
    ArchiveResult result = ArchiveResult::kOk;
    std::string name;
    ArchiveSession session(limits_);
    result = session.Open(archive);
    while (result == ArchiveResult::kOk) {
      struct archive_entry* header = nullptr;
      result = session.Next(header);
      if (result != ArchiveResult::kOk) break;
      if (!header) {
        result = ArchiveResult::kNotFound;
        break;
      }
      const ArchiveEntry entry = DescribeEntry(header);
      if (entry.name.empty() || !EqualsIgnoringCase(entry.name, entryName)) continue;
      if (entry.encrypted) {
        result = ArchiveResult::kEncrypted;
      } else if (!entry.Extractable()) {
        result = ArchiveResult::kUnsafeEntry;
      } else if (entry.size > limits_.maxEntryBytes) {
        result = ArchiveResult::kTooLarge;
      } else {
        name = entry.name;
        result = session.CopyData(dataFd);
      }
      break;
    }
    Message message;
    message.PutNumber(static_cast<uint64_t>(result));
    message.PutText(session.Detail());
    message.PutText(name);
    return message.Finish();
  });
  uint64_t result = 0;
  std::string detail, name;
  if (run.end != ChildEnd::kAnswered || !run.answer.GetNumber(result) || !run.answer.GetText(detail) ||
      !run.answer.GetText(name)) {
    outcome.result = run.end == ChildEnd::kAnswered ? ArchiveResult::kBrokenData : ChildFailure(run);
    outcome.detail = run.detail;
    return outcome;
  }
  outcome.result = ResultFromNumber(result);
  outcome.detail = detail;
  if (outcome.result != ArchiveResult::kOk) return outcome;
  ArchiveEntry entry;
  entry.name = name;
  // The name comes from the child: checked again here, where the file is written.
  if (!entry.Extractable()) {
    outcome.result = ArchiveResult::kUnsafeEntry;
    return outcome;
  }
  return WriteEntry(
      [dataFd, this](int fd, std::string& copyDetail) {
        struct stat info {};
        if (::fstat(dataFd, &info) != 0) {
          copyDetail = ErrnoText();
          return ArchiveResult::kWriteFailed;
        }
        if (static_cast<uint64_t>(info.st_size) > limits_.maxEntryBytes) return ArchiveResult::kTooLarge;
        off_t from = 0;
        while (from < info.st_size) {
          char block[64 * 1024];
          const ssize_t n = ::pread(dataFd, block, sizeof block, from);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            copyDetail = ErrnoText();
            return ArchiveResult::kWriteFailed;
          }
          ssize_t done = 0;
          while (done < n) {
            const ssize_t w = ::write(fd, block + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
              copyDetail = std::error_code(errno ? errno : EIO, std::generic_category()).message();
              return ArchiveResult::kWriteFailed;
            }
            done += w;
          }
          from += n;
        }
        return ArchiveResult::kOk;
      },
      entry, folder);
}

ArchiveListing LibArchiveReader::ReadEntriesInProcess(const std::filesystem::path& archive, const EntryWanted& wanted,
                                                      const EntryTaken& taken) {
  const Utf8ThreadLocale utf8;
  ArchiveListing listing;
  ArchiveSession session(limits_);
  listing.result = session.Open(archive);
  std::string bytes;
  while (listing.result == ArchiveResult::kOk) {
    struct archive_entry* header = nullptr;
    listing.result = session.Next(header);
    if (!header) break;
    listing.entries.push_back(DescribeEntry(header));
    const ArchiveEntry& entry = listing.entries.back();
    if (!wanted(entry)) continue;
    if (entry.encrypted) {
      taken(entry, ArchiveResult::kEncrypted, {});
    } else if (!entry.Extractable()) {
      taken(entry, ArchiveResult::kUnsafeEntry, {});
    } else if (entry.size > limits_.maxEntryBytes) {
      taken(entry, ArchiveResult::kTooLarge, {});
    } else {
      bool tooLarge = false;
      listing.result = session.ReadData(bytes, tooLarge);
      if (listing.result != ArchiveResult::kOk) break;
      taken(entry, tooLarge ? ArchiveResult::kTooLarge : ArchiveResult::kOk, tooLarge ? std::string_view() : bytes);
    }
  }
  listing.detail = session.Detail();
  return listing;
}

ArchiveListing LibArchiveReader::ReadEntries(const std::filesystem::path& archive, const EntryWanted& wanted,
                                             const EntryTaken& taken) {
  if (!decoder_.separateProcess) return ReadEntriesInProcess(archive, wanted, taken);
  // `wanted` is asked in the child, on each entry alone; `taken` runs here, in archive order,
  // once the child has answered.
  ChildRun run = RunInChild(limits_, decoder_, decoderHook_, [&] {
    struct Taken {
      uint64_t index;
      ArchiveResult result;
      std::string bytes;
    };
    std::vector<Taken> takenEntries;
    uint64_t seen = 0;
    const ArchiveListing listing = ReadEntriesInProcess(
        archive,
        [&](const ArchiveEntry& entry) {
          ++seen;
          return wanted(entry);
        },
        [&](const ArchiveEntry&, ArchiveResult result, std::string_view bytes) {
          takenEntries.push_back({seen - 1, result, std::string(bytes)});
        });
    Message message;
    PutListing(message, listing);
    message.PutNumber(takenEntries.size());
    for (const Taken& t : takenEntries) {
      message.PutNumber(t.index);
      message.PutNumber(static_cast<uint64_t>(t.result));
      message.PutText(t.bytes);
    }
    return message.Finish();
  });
  ArchiveListing listing;
  if (!GetListing(run, listing)) return listing;
  uint64_t count = 0;
  if (!run.answer.GetNumber(count)) {
    listing.result = ArchiveResult::kBrokenData;
    return listing;
  }
  for (uint64_t n = 0; n < count; ++n) {
    uint64_t index = 0, result = 0;
    std::string bytes;
    if (!run.answer.GetNumber(index) || !run.answer.GetNumber(result) || !run.answer.GetText(bytes) ||
        index >= listing.entries.size()) {
      listing.result = ArchiveResult::kBrokenData;
      break;
    }
    taken(listing.entries[index], ResultFromNumber(result), bytes);
  }
  return listing;
}

}  // namespace sorvel::playlist
