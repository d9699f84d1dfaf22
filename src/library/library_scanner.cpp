/*
 * Walks the library's folders on disk and brings the store in line with what is there. ScanLibrary
 * first turns each folder into a Walk, a list of candidates with their size and modification time,
 * and then compares those with the files the store knows. A file whose stamp is unchanged is
 * counted and skipped; the others go through ReadFile, which takes songs and problems from a plain
 * file or from the entries of an archive, and PutFile writes them in batched transactions. Known
 * files that the walk did not meet are removed last, except below folders that could not be read.
 */
#include "library/library_scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>

#include "playlist/archive_reader.h"
#include "playlist/playable_name.h"
#include "song_tags.h"

namespace sorvel::library {
namespace {

using Clock = std::chrono::steady_clock;

// Song files are at most a few hundred KiB (a ZSNES movie somewhat more); a file far beyond that
// is not read whole into memory.
constexpr int64_t kMaxSongFileBytes = 16 << 20;
// The longest a transaction of the scan stays open.
constexpr auto kBatchTime = std::chrono::milliseconds(500);

std::string ErrorText(int error) { return std::strerror(error); }

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  // The size test comes first because the subtraction would wrap around for a name shorter than
  // the suffix.
  return name.size() >= suffix.size() && playlist::EqualsIgnoringCase(name.substr(name.size() - suffix.size()), suffix);
}

// The stamp is the one seen during the walk. A file that changes between the walk and the read is
// therefore stored with the older stamp, which differs from the one the next scan sees, and it is
// read again then.
struct Candidate {
  std::string path;
  FileStamp stamp;
  ScanKind kind = ScanKind::kNone;
};

// One folder's walk: the files found, the problems met, and the folders that could not be read
// (the library keeps what it knew below them).
struct Walk {
  std::vector<Candidate> files;
  std::vector<Problem> problems;
  std::vector<std::string> unreadable;
  bool cancelled = false;
};

// Folders point to their parent by index, which stays valid when the vector holding them grows and
// moves. Device and inode together identify a folder whatever path led to it.
struct FolderNode {
  dev_t device;
  ino_t inode;
  size_t parent;  // index of the folder holding it; npos for the root
};
constexpr size_t kNoParent = static_cast<size_t>(-1);

// Joins seconds and nanoseconds into one number, so two changes within the same second can still
// give different stamps: 2 s and 5 ns become 2000000005.
int64_t MtimeNs(const struct stat& info) {
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// Lists a folder tree without recursion: pending is a stack of folders still to open, nodes
// records how they nest, and visited keeps out a folder met before. A failure below the root is
// recorded and the walk goes on; a root that cannot be used ends it.
Walk WalkFolder(const std::string& root, const ScanOptions& options) {
  Walk walk;
  std::vector<FolderNode> nodes;
  std::set<std::pair<dev_t, ino_t>> visited;
  struct Pending {
    std::string path;
    size_t node;
  };
  std::vector<Pending> pending;

  struct stat rootInfo {};
  if (::stat(root.c_str(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode)) {
    const int error = errno;
    walk.problems.push_back(
        {root,
         {},
         S_ISDIR(rootInfo.st_mode) || error ? "the folder cannot be read (" + ErrorText(error) + ")" : "not a folder"});
    // ScanLibrary treats the known files below an unreadable root as hidden and leaves them in the
    // library.
    walk.unreadable.push_back(root);
    return walk;
  }
  nodes.push_back({rootInfo.st_dev, rootInfo.st_ino, kNoParent});
  visited.insert({rootInfo.st_dev, rootInfo.st_ino});
  pending.push_back({root, 0});

  while (!pending.empty()) {
    // An empty callback means the walk cannot be cancelled. The question is asked once per folder,
    // so the folder in hand is finished first.
    if (options.cancelled && options.cancelled()) {
      walk.cancelled = true;
      return walk;
    }
    const Pending folder = std::move(pending.back());
    pending.pop_back();
    const int fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
      // errno is saved before close, which may overwrite it. The descriptor is closed by hand here
      // because fdopendir takes it over on success alone; from then on closedir releases both.
      const int error = errno;
      if (fd >= 0) ::close(fd);
      walk.problems.push_back({folder.path, {}, "the folder cannot be read (" + ErrorText(error) + ")"});
      walk.unreadable.push_back(folder.path);
      continue;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end of a folder and on an error, and errno tells the two
    // apart. It is cleared before each call because storing a name may leave a value in it.
    errno = 0;
    while (const struct dirent* item = ::readdir(dir)) {
      const std::string_view name = item->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
      errno = 0;
    }
    const int listError = errno;
    ::closedir(dir);
    if (listError) {
      walk.problems.push_back({folder.path, {}, "the folder cannot be read to its end (" + ErrorText(listError) + ")"});
      // The names read so far are still scanned below. Marking the folder unreadable keeps the
      // known files whose names were not reached.
      walk.unreadable.push_back(folder.path);
    }
    // readdir promises no order; sorting makes the files and problems come out in the same order
    // on each scan.
    std::sort(names.begin(), names.end());
    // Gathered apart from pending so that they can be pushed in reverse: of a and b, b is pushed
    // first and a is popped first.
    std::vector<Pending> subfolders;
    for (const std::string& name : names) {
      const std::string path = folder.path == "/" ? "/" + name : folder.path + "/" + name;
      const ScanKind kind = ScanKindOf(name);
      struct stat info {};
      // stat follows symbolic links, so a linked song counts as a file and a linked folder is
      // entered. When the target cannot be reached, lstat looks at the link itself.
      if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        struct stat link {};
        const bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        // A dangling link whose name is neither a song nor a set is passed over in silence. Other
        // failures are reported whatever the name, since the item might be a folder.
        if (kind != ScanKind::kNone || !isLink) {
          walk.problems.push_back({path,
                                   {},
                                   isLink ? "the symbolic link leads nowhere (" + ErrorText(error) + ")"
                                          : "cannot be read (" + ErrorText(error) + ")"});
        }
        continue;
      }
      if (S_ISDIR(info.st_mode)) {
        if (!visited.insert({info.st_dev, info.st_ino}).second) {
          // Reached a second time: through a link back to a folder above it (a loop), or a second
          // way to a folder already scanned. Either way its songs are scanned once.
          bool loop = false;
          // Climbs from the current folder to the root. If /m/a/back links to /m, the climb goes
          // from /m/a to /m and finds the match. A link to a sibling already walked finds none and
          // is skipped without a problem.
          for (size_t up = folder.node; up != kNoParent; up = nodes[up].parent) {
            if (nodes[up].device == info.st_dev && nodes[up].inode == info.st_ino) loop = true;
          }
          if (loop) walk.problems.push_back({path, {}, "a symbolic link loop: the folder holds itself"});
          continue;
        }
        nodes.push_back({info.st_dev, info.st_ino, folder.node});
        subfolders.push_back({path, nodes.size() - 1});
        continue;
      }
      // This comes after the folder test, so a folder named like a song is still entered, and
      // before the regular-file test, so a socket with an unrelated name is not reported.
      if (kind == ScanKind::kNone) continue;
      if (!S_ISREG(info.st_mode)) {
        walk.problems.push_back({path, {}, "not a regular file (a FIFO, device or socket is never read)"});
        continue;
      }
      walk.files.push_back({path, FileStamp{static_cast<int64_t>(info.st_size), MtimeNs(info)}, kind});
    }
    // Depth first, in name order.
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) pending.push_back(std::move(*it));
  }
  return walk;
}

// True for a path strictly inside the folder. The next character must be a slash, so /music2/x is
// not below /music; for "/" the prefix already ends in one.
bool IsBelow(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (folder == "/" || path[folder.size()] == '/');
}

// The whole file, read without blocking on anything that is not a regular file.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& problem) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. The fstat below checks what was really opened,
  // because the path may have been replaced since the walk.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    problem = "cannot be read (" + ErrorText(errno) + ")";
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    problem = "not a regular file (a FIFO, device or socket is never read)";
    return false;
  }
  // The limit is 16 * 1048576 = 16777216 bytes, and a file of exactly that size is still read. The
  // test comes before the buffer is sized.
  if (info.st_size > kMaxSongFileBytes) {
    ::close(fd);
    problem = "too large for a song file (" + std::to_string(info.st_size) + " bytes)";
    return false;
  }
  bytes.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  // read may return fewer bytes than asked for, so the loop continues from done until the size
  // seen by fstat is filled. Bytes appended to the file after that are not read.
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = "cannot be read (" + ErrorText(errno) + ")";
      ::close(fd);
      return false;
    }
    if (n == 0) break;  // it shrank while read
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  ::close(fd);
  return true;
}

std::string ArchiveProblem(playlist::ArchiveResult result, const std::string& detail) {
  std::string text = playlist::DescribeArchiveResult(result);
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

// What one file holds: its songs and the problems met reading it.
struct FileRead {
  std::vector<SongRecord> songs;
  std::vector<Problem> problems;
};

// Does not touch the store. A plain file gives either one song or one problem, while a set can
// give several of both, each problem naming the entry it concerns.
FileRead ReadFile(const Candidate& file, playlist::ArchiveReader& archives) {
  FileRead read;
  if (file.kind == ScanKind::kSong) {
    std::string bytes, problem;
    if (!ReadWholeFile(file.path, bytes, problem)) {
      read.problems.push_back({file.path, {}, problem});
      return read;
    }
    SongBytesRead song = ReadSongBytes(file.path, bytes);
    if (!song.problem.empty()) {
      read.problems.push_back({file.path, {}, song.problem});
      return read;
    }
    SongRecord record;
    // The entry stays empty for a song that is a file of its own; SearchableName in the store
    // tells the two cases apart by that.
    record.path = file.path;
    record.kind = song.kind;
    record.size = bytes.size();
    record.tags = std::move(song.tags);
    read.songs.push_back(std::move(record));
    return read;
  }
  const playlist::ArchiveListing listing = archives.ReadEntries(
      file.path,
      [](const playlist::ArchiveEntry& entry) {
        // An archive inside the archive is not opened, because its name gives kSet and not kSong.
        return entry.kind == playlist::ArchiveEntryKind::kFile && ScanKindOf(entry.name) == ScanKind::kSong;
      },
      [&](const playlist::ArchiveEntry& entry, playlist::ArchiveResult result, std::string_view bytes) {
        if (result != playlist::ArchiveResult::kOk) {
          read.problems.push_back({file.path, entry.name, ArchiveProblem(result, {})});
          return;
        }
        SongBytesRead song = ReadSongBytes(entry.name, bytes);
        if (!song.problem.empty()) {
          read.problems.push_back({file.path, entry.name, song.problem});
          return;
        }
        SongRecord record;
        record.path = file.path;
        record.entry = entry.name;
        record.kind = song.kind;
        record.size = bytes.size();
        record.tags = std::move(song.tags);
        read.songs.push_back(std::move(record));
      });
  // A failure of the archive as a whole is added to what its entries gave, so songs already read
  // from it are kept.
  if (listing.result != playlist::ArchiveResult::kOk) {
    read.problems.push_back({file.path, {}, ArchiveProblem(listing.result, listing.detail)});
  }
  return read;
}

}  // namespace

ScanKind ScanKindOf(std::string_view name) {
  const size_t slash = name.find_last_of('/');
  const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (EndsWithIgnoringCase(leaf, ".rar") || EndsWithIgnoringCase(leaf, ".rsn")) return ScanKind::kSet;
  // Song files by their extension: .spc and .sp1-.sp9, .zst and .zs1-.zs9, .zmv and .zm1-.zm9.
  if (leaf.size() < 5 || leaf[leaf.size() - 4] != '.') return ScanKind::kNone;
  // For "a.sp3" the dot is at index 1, the stem is "sp" and the last character is '3', which makes
  // a song. "a.sp0" is none, and a bare ".spc" has already failed the length test.
  const std::string_view stem = leaf.substr(leaf.size() - 3, 2);
  const char last = leaf.back();
  const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  const bool digit = last >= '1' && last <= '9';
  if (playlist::EqualsIgnoringCase(stem, "sp"))
    return (lower(last) == 'c' || digit) ? ScanKind::kSong : ScanKind::kNone;
  if (playlist::EqualsIgnoringCase(stem, "zs"))
    return (lower(last) == 't' || digit) ? ScanKind::kSong : ScanKind::kNone;
  if (playlist::EqualsIgnoringCase(stem, "zm"))
    return (lower(last) == 'v' || digit) ? ScanKind::kSong : ScanKind::kNone;
  return ScanKind::kNone;
}

// A store error ends the scan with summary.error set, while batches committed before it stay.
// onlyFolder has to equal the stored path exactly; one that matches no folder gives an empty
// summary.
ScanSummary ScanLibrary(LibraryStore& store, playlist::ArchiveReader& archives, const ScanOptions& options,
                        const std::string& onlyFolder) {
  ScanSummary summary;
  auto cancelled = [&] { return options.cancelled && options.cancelled(); };

  std::vector<FolderInfo> folders = store.Folders();
  if (!onlyFolder.empty()) {
    std::erase_if(folders, [&](const FolderInfo& folder) { return folder.path != onlyFolder; });
  }
  // Every folder is walked first, so the progress can say "N of M".
  std::vector<Walk> walks;
  size_t total = 0;
  for (const FolderInfo& folder : folders) {
    if (options.progress) options.progress({0, 0, DisplayText(folder.path)});
    walks.push_back(WalkFolder(folder.path, options));
    total += walks.back().files.size();
    // Nothing has been written at this point, so a cancel during the walks leaves the library as
    // it was.
    if (walks.back().cancelled) {
      summary.cancelled = true;
      return summary;
    }
  }

  size_t done = 0;
  for (size_t f = 0; f < folders.size() && !summary.cancelled; ++f) {
    const FolderInfo& folder = folders[f];
    Walk& walk = walks[f];
    std::map<std::string, KnownFile> known = store.KnownFiles(folder.id);
    std::set<std::string> seen;

    bool open = false;
    size_t inBatch = 0;
    Clock::time_point batchStart;
    auto commit = [&]() {
      // The error text is taken before the rollback, which runs another statement on the same
      // connection. The lambda returns nothing, so its callers test summary.error.
      if (open && !store.CommitWrite()) {
        summary.error = store.LastError();
        store.RollbackWrite();
      }
      open = false;
      inBatch = 0;
    };
    auto begin = [&]() {
      if (open) return true;
      if (!store.BeginWrite()) {
        summary.error = store.LastError();
        return false;
      }
      open = true;
      batchStart = Clock::now();
      return true;
    };

    for (const Candidate& file : walk.files) {
      if (cancelled()) {
        summary.cancelled = true;
        break;
      }
      // Unchanged files count as done without a progress call, so the number reported may jump.
      ++done;
      seen.insert(file.path);
      const auto old = known.find(file.path);
      if (old != known.end() && old->second.stamp == file.stamp) {
        summary.unchanged += old->second.songs;
        continue;
      }
      if (options.progress) options.progress({done, total, DisplayText(file.path)});
      // Read before begin, so the first file of a batch is read without holding the write lock.
      FileRead read = ReadFile(file, archives);
      if (!begin()) return summary;
      const FileKind kind = file.kind == ScanKind::kSet ? FileKind::kSet : FileKind::kSong;
      if (!store.PutFile(folder.id, file.path, kind, file.stamp, read.songs, read.problems)) {
        summary.error = store.LastError();
        store.RollbackWrite();
        return summary;
      }
      const int64_t now = static_cast<int64_t>(read.songs.size());
      if (old == known.end()) {
        summary.added += now;
      } else {
        const int64_t before = old->second.songs;
        // Songs are compared by number, not by identity: going from 10 to 12 counts 10 changed and
        // 2 added, and going from 10 to 7 counts 7 changed and 3 removed.
        summary.changed += std::min(before, now);
        summary.added += std::max<int64_t>(0, now - before);
        summary.removed += std::max<int64_t>(0, before - now);
      }
      summary.problems.insert(summary.problems.end(), read.problems.begin(), read.problems.end());
      // A batch closes on its number of files, where a setting of zero counts as one, or on its
      // age, which is tested after each file.
      if (++inBatch >= std::max<size_t>(1, options.filesPerTransaction) || Clock::now() - batchStart >= kBatchTime)
        commit();
      if (!summary.error.empty()) return summary;
    }
    // The last batch may just have been committed, and the removals need an open transaction.
    // After a cancel this still runs, and the commit below keeps the files finished so far.
    if (!begin()) return summary;
    // Files gone since the last scan leave the library, unless they were below a folder that
    // could not be read this time (a drive not mounted, a folder without permission), and not
    // when the scan was cancelled before it saw everything.
    if (!summary.cancelled) {
      for (const auto& [path, file] : known) {
        if (seen.count(path)) continue;
        // A named copy: clang 14 cannot capture a structured binding.
        const std::string& filePath = path;
        const bool hidden = std::any_of(
            walk.unreadable.begin(), walk.unreadable.end(),
            [&](const std::string& folderPath) { return filePath == folderPath || IsBelow(filePath, folderPath); });
        if (hidden) continue;
        if (!store.RemoveFile(file.id)) {
          summary.error = store.LastError();
          store.RollbackWrite();
          return summary;
        }
        summary.removed += file.songs;
      }
      store.SetWalkProblems(folder.id, walk.problems);
    }
    commit();
    // The caller gets the walk's problems even after a cancel, when they were not written to the
    // store.
    summary.problems.insert(summary.problems.end(), walk.problems.begin(), walk.problems.end());
    if (!summary.error.empty()) return summary;
  }
  return summary;
}

}  // namespace sorvel::library
