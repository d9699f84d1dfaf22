#include "playlist/libarchive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
  explicit ArchiveInput(const ArchiveLimits& limits)
      : limits_(limits), deadline_(Clock::now() + limits.maxTime) {}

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
    for (;;) {
      if (input_.OutOfTime()) return ArchiveResult::kTimedOut;
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      const int r = archive_read_data_block(archive_, &block, &size, &offset);
      if (r == ARCHIVE_EOF) return ArchiveResult::kOk;
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return Failure();
      if (offset < 0 || static_cast<uint64_t>(offset) + size > limits_.maxEntryBytes) {
        return ArchiveResult::kTooLarge;
      }
      const auto* bytes = static_cast<const unsigned char*>(block);
      size_t done = 0;
      while (done < size) {
        const ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          detail_ = std::error_code(errno ? errno : EIO, std::generic_category()).message();
          return ArchiveResult::kWriteFailed;
        }
        done += static_cast<size_t>(n);
      }
    }
  }

  // Reads the current entry's data into `bytes`; checks time and size between blocks. An entry
  // that grows past maxEntryBytes sets `entryTooLarge` and ends its read with kOk, so the next
  // header can still be read.
  ArchiveResult ReadData(std::string& bytes, bool& entryTooLarge) {
    bytes.clear();
    entryTooLarge = false;
    for (;;) {
      if (input_.OutOfTime()) return ArchiveResult::kTimedOut;
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      const int r = archive_read_data_block(archive_, &block, &size, &offset);
      if (r == ARCHIVE_EOF) return ArchiveResult::kOk;
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return Failure();
      if (offset < 0 || static_cast<uint64_t>(offset) + size > limits_.maxEntryBytes) {
        entryTooLarge = true;
        bytes.clear();
        return ArchiveResult::kOk;
      }
      // A block may start past the bytes so far (a sparse entry): the gap reads as zeros.
      const size_t end = static_cast<size_t>(offset) + size;
      if (bytes.size() < end) bytes.resize(end);
      std::copy_n(static_cast<const char*>(block), size, bytes.begin() + static_cast<ptrdiff_t>(offset));
    }
  }

  const std::string& Detail() const { return detail_; }
  void SetDetail(std::string detail) { detail_ = std::move(detail); }

 private:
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
ExtractOutcome WriteEntry(ArchiveSession& session, const ArchiveEntry& entry,
                          const std::filesystem::path& folder) {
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
    out = FileHandle(::openat(here.Get(), temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out.Valid() && errno != EEXIST) break;
  }
  if (!out.Valid()) return fail(ArchiveResult::kWriteFailed, target.string() + ": " + ErrnoText());

  ArchiveResult copied = session.CopyData(out.Get());
  if (!out.Close() && copied == ArchiveResult::kOk) {
    copied = ArchiveResult::kWriteFailed;
    session.SetDetail(ErrnoText());
  }
  if (copied == ArchiveResult::kOk && ::renameat(here.Get(), temporary.c_str(), here.Get(), leaf.c_str()) != 0) {
    copied = ArchiveResult::kWriteFailed;
    session.SetDetail(target.string() + ": " + ErrnoText());
  }
  if (copied != ArchiveResult::kOk) {
    ::unlinkat(here.Get(), temporary.c_str(), 0);
    return fail(copied, session.Detail());
  }
  outcome.result = ArchiveResult::kOk;
  outcome.path = target;
  return outcome;
}

}  // namespace

LibArchiveReader::LibArchiveReader(ArchiveLimits limits) : limits_(limits) {}

bool LibArchiveReader::LoadUnrar() {
  struct archive* probe = archive_read_new();
  if (!probe) return false;
  const bool available = archive_read_support_format_rar(probe) == ARCHIVE_OK &&
                         archive_read_support_format_rar5(probe) == ARCHIVE_OK;
  archive_read_free(probe);
  return available;
}

ArchiveListing LibArchiveReader::ListArchive(const std::filesystem::path& archive) {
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

ExtractOutcome LibArchiveReader::ExtractFromArchive(const std::filesystem::path& archive,
                                                    std::string_view entryName,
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
      return WriteEntry(session, entry, folder);
    }
    return outcome;
  }
  outcome.detail = session.Detail();
  return outcome;
}

ArchiveListing LibArchiveReader::ReadEntries(const std::filesystem::path& archive, const EntryWanted& wanted,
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

}  // namespace sorvel::playlist
