// The playlist's view of song archives: list what an archive holds, extract one entry.
//
// The playlist talks to archives only through ArchiveReader, so the window and its tests can use
// another reader; LibArchiveReader (libarchive_reader.h) is the real one. Every operation ends
// with an ArchiveResult, never an exception, a crash or a hang:
//  - nothing an archive says can make a file appear outside the folder it is extracted into:
//    absolute names, names climbing out with "..", symbolic links and hard links are refused;
//  - every listing and extraction is bounded in entries, bytes and time (ArchiveLimits), so a
//    damaged or hostile archive ends with a failure result.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvel::playlist {

enum class ArchiveResult {
  kOk,
  kCannotOpen,      // missing, unreadable, not a regular file, or not a RAR archive
  kBrokenData,      // a header or data block is damaged or cut short
  kEncrypted,       // encrypted headers or entry data: this reader takes no password
  kNotFound,        // no entry of the asked name
  kUnsafeEntry,     // the entry is a link, a folder, or its name leaves the target folder
  kTooManyEntries,  // more entries than ArchiveLimits::maxEntries
  kTooLarge,        // an entry beyond maxEntryBytes, or the archive read past its input budget
  kTimedOut,        // the operation ran past ArchiveLimits::maxTime
  kWriteFailed,     // the extracted file could not be written
};

// A short English phrase for messages: "the archive is damaged or cut short", ...
const char* DescribeArchiveResult(ArchiveResult result);

struct ArchiveLimits {
  // Entries read from one archive, listing or extracting.
  size_t maxEntries = 10000;
  // Bytes written for one extracted entry (song files are below 300 KiB; sets of them stay far
  // below this).
  uint64_t maxEntryBytes = 64ull << 20;
  // Bytes read from the archive file in one operation, as a multiple of its size plus 1 MiB, so
  // a reader that keeps seeking back over the same bytes is stopped too.
  uint64_t inputPasses = 8;
  // Wall time of one operation, checked whenever the archive reads input or yields data.
  std::chrono::milliseconds maxTime{5000};
};

enum class ArchiveEntryKind { kFile, kFolder, kSymbolicLink, kHardLink, kOther };

struct ArchiveEntry {
  std::string name;  // UTF-8, folders separated by '/'
  ArchiveEntryKind kind = ArchiveEntryKind::kFile;
  uint64_t size = 0;       // unpacked size the header states
  bool encrypted = false;  // the entry's data is encrypted
  // The entry is a regular, unencrypted file whose name stays inside the target folder: the
  // only kind ExtractFromArchive writes.
  bool Extractable() const;
};

struct ArchiveListing {
  ArchiveResult result = ArchiveResult::kOk;
  // The entries read before the listing ended; with a failure result, the ones before it.
  std::vector<ArchiveEntry> entries;
  std::string detail;  // the reader's own words on a failure, for messages; may be empty
};

struct ExtractOutcome {
  ArchiveResult result = ArchiveResult::kOk;
  std::filesystem::path path;  // where the entry was written (set on success)
  std::string detail;
  bool Succeeded() const { return result == ArchiveResult::kOk; }
};

class ArchiveReader {
 public:
  virtual ~ArchiveReader() = default;
  // Whether archives can be read at all; false hides the archive features.
  virtual bool LoadUnrar() = 0;
  // Releases what LoadUnrar took.
  virtual void FreeUnrar() {}
  // Every entry of `archive`, in archive order.
  virtual ArchiveListing ListArchive(const std::filesystem::path& archive) = 0;
  // Writes the first entry whose name equals `entryName` (ASCII letters compared without regard
  // to case) below `folder`, keeping the entry's sub-folders, and creates `folder` and those
  // sub-folders as needed. The file appears complete or not at all (it is written under a
  // temporary name and renamed), and replaces a file of the same name. The current folder of
  // the process is neither used nor changed.
  virtual ExtractOutcome ExtractFromArchive(const std::filesystem::path& archive, std::string_view entryName,
                                            const std::filesystem::path& folder) = 0;

  // Which entries ReadEntries reads into memory, and what it hands over for each of them: the
  // entry's bytes with kOk (valid only during the call), or why the entry could not be read
  // (kEncrypted, kUnsafeEntry, kTooLarge) with no bytes.
  using EntryWanted = std::function<bool(const ArchiveEntry&)>;
  using EntryTaken = std::function<void(const ArchiveEntry&, ArchiveResult, std::string_view bytes)>;
  // Reads `archive` once, in archive order, within the same limits as the other operations:
  // every entry that `wanted` accepts is read into memory and handed to `taken`, the others are
  // skipped. Nothing is written anywhere. The listing holds every header read and how the
  // reading ended; entries after a failure are not reached. A reader that cannot read entries
  // into memory answers kCannotOpen.
  virtual ArchiveListing ReadEntries(const std::filesystem::path& archive, const EntryWanted& wanted,
                                     const EntryTaken& taken);
};

// True when `name`, taken relative to a target folder, stays inside it: not empty, not absolute
// ('/' or '\' first, or a drive letter "C:"), and with no ".." among its parts ('/' and '\' both
// separate parts here, as archives made on either system use one or the other).
bool IsSafeEntryName(std::string_view name);

}  // namespace sorvel::playlist
