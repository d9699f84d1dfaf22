/*
 * Replaces a file as a whole: the new bytes go to a temporary file in the target's own folder, and
 * Commit flushes it and renames it over the target. Devices and FIFOs, and descriptors handed to
 * OpenDescriptor, are written directly instead. Failures of an open file go through Fail, which
 * keeps the reason and then drops the descriptor and the temporary file. FolderLock makes
 * cooperating processes take turns in the target's folder, and RemoveStaleTempFiles clears what
 * processes that no longer run left there.
 */
#include "files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace sorvel {
namespace {

constexpr char kTempMarker[] = ".tmp-";
// Names to try for the temporary file; a clash with an existing file just means another try.
constexpr int kTempNameAttempts = 64;
// As the kernel does, a chain of more links than this is taken for a loop.
constexpr int kMaxLinkDepth = 40;

std::atomic<unsigned> gTempCounter{0};

std::string ErrnoText(int error) { return std::strerror(error); }

// "NAME.tmp-PID-N" gives PID when `entry` is exactly that for `name`; 0 otherwise.
pid_t TempFileOwner(std::string_view entry, std::string_view name) {
  const std::string_view marker = kTempMarker;
  // For the name "a.txt", "a.txt.tmp-812-3" gives 812, while "a.txt.tmp-812-" and "a.txt.tmp-x-3"
  // give 0.
  if (entry.size() <= name.size() + marker.size() || entry.substr(0, name.size()) != name ||
      entry.substr(name.size(), marker.size()) != marker)
    return 0;
  std::string_view rest = entry.substr(name.size() + marker.size());
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return 0;
  const std::string_view pidText = rest.substr(0, dash), counterText = rest.substr(dash + 1);
  auto allDigits = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
  if (!allDigits(pidText) || !allDigits(counterText)) return 0;
  pid_t pid = 0;
  const auto parsed = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
  // Digits too large for pid_t set ec, so they give 0 instead of a wrong PID. PID 0 is refused
  // because kill would take it as the caller's process group.
  if (parsed.ec != std::errc() || parsed.ptr != pidText.data() + pidText.size() || pid <= 0) return 0;
  return pid;
}

// Signal 0 only probes. EPERM means the process exists under another user, so ESRCH alone counts
// as gone.
bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The file's own fsync does not cover its folder entry; flushing the folder makes the rename last
// through a crash.
void SyncFolder(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  // A folder that cannot be flushed changes nothing about the file itself.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

std::filesystem::path FollowLinks(const std::filesystem::path& target, std::string* error) {
  std::filesystem::path path = target;
  for (int depth = 0; depth <= kMaxLinkDepth; ++depth) {
    struct stat info {};
    // A path that does not exist is returned too, so a new file, or the missing target of a link,
    // can be created under that name.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::error_code failure;
    const std::filesystem::path next = std::filesystem::read_symlink(path, failure);
    if (failure) {
      if (error) *error = failure.message();
      return {};
    }
    // A relative link counts from the folder the link is in: /a/b pointing to "c" gives /a/c.
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  if (error) *error = ErrnoText(ELOOP);
  return {};
}

OutputFile::~OutputFile() { Abandon(); }

// The caller has already turned errno into text, so the close and unlink in Abandon cannot change
// the reason.
bool OutputFile::Fail(const std::string& reason) {
  error_ = reason;
  Abandon();
  return false;
}

// A descriptor from OpenDescriptor is only forgotten here; closing it stays with the caller.
void OutputFile::CloseDescriptor() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  ownsFd_ = false;
}

bool OutputFile::Open(const std::filesystem::path& target) {
  Abandon();
  error_.clear();
  committed_ = {};
  if (target.empty()) return Fail("no file name");
  // Links are resolved first so that the rename replaces the file behind a link and not the link
  // itself.
  final_ = FollowLinks(target, &error_);
  if (final_.empty()) return false;

  struct stat info {};
  const bool exists = ::stat(final_.c_str(), &info) == 0;
  // Only ENOENT means a new file; with another error, such as a folder that may not be searched,
  // it is unknown what would be replaced.
  if (!exists && errno != ENOENT) return Fail(ErrnoText(errno));
  if (exists && S_ISDIR(info.st_mode)) return Fail(ErrnoText(EISDIR));
  if (exists && !S_ISREG(info.st_mode)) {
    // A device or a FIFO: written in place, never created and never replaced.
    fd_ = ::open(final_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return Fail(ErrnoText(errno));
    ownsFd_ = true;
    seekable_ = false;
    return true;
  }

  for (int attempt = 0; attempt < kTempNameAttempts && fd_ < 0; ++attempt) {
    std::filesystem::path candidate = final_;
    // The name stays in the target's folder because rename cannot cross file systems. The counter
    // keeps two files of this process apart, and the PID lets RemoveStaleTempFiles find the owner.
    candidate += kTempMarker + std::to_string(::getpid()) + "-" + std::to_string(gTempCounter++);
    // 0666 before the umask, as any newly created file; O_EXCL never follows or reuses
    // someone else's file.
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temp_ = candidate;
    } else if (errno != EEXIST) {
      return Fail(ErrnoText(errno));
    }
  }
  if (fd_ < 0) return Fail("no free temporary file name beside it");
  ownsFd_ = true;
  seekable_ = true;
  // The replacement keeps the permissions of the file it replaces.
  if (exists) ::fchmod(fd_, info.st_mode & 07777);
  return true;
}

bool OutputFile::OpenDescriptor(int fd) {
  Abandon();
  error_.clear();
  committed_ = {};
  final_.clear();
  if (fd < 0) return Fail(ErrnoText(EBADF));
  fd_ = fd;
  ownsFd_ = false;
  seekable_ = false;
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (fd_ < 0) {
    // After a failure the descriptor is gone, so later writes end here and the first reason is
    // kept.
    if (error_.empty()) error_ = "not open";
    return false;
  }
  if (!WriteAll(fd_, data, size)) return Fail(ErrnoText(errno));
  return true;
}

bool OutputFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (fd_ < 0 || !seekable_) {
    if (error_.empty()) error_ = fd_ < 0 ? "not open" : "cannot seek";
    return false;
  }
  if (!WriteAllAt(fd_, offset, data, size)) return Fail(ErrnoText(errno));
  return true;
}

bool OutputFile::Commit(const BeforeRename& beforeRename) {
  if (fd_ < 0) {
    if (error_.empty()) error_ = "not open";
    return false;
  }
  if (!Replaces()) {
    // Written through: a FIFO or a terminal cannot be flushed to a disk, and that is no failure.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) return Fail(ErrnoText(errno));
    if (ownsFd_ && ::close(fd_) != 0) {
      // Cleared before Fail, whose Abandon would otherwise close the same number again.
      fd_ = -1;
      return Fail(ErrnoText(errno));
    }
    fd_ = -1;
    ownsFd_ = false;
    return true;
  }
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (::fsync(fd_) != 0) return Fail(ErrnoText(errno));
  // Read while the descriptor is still open; the rename keeps the same file, so this identity also
  // holds for the target afterwards.
  const FileIdentity written = IdentityOf(fd_);
  const int fd = fd_;
  fd_ = -1;
  ownsFd_ = false;
  if (::close(fd) != 0) return Fail(ErrnoText(errno));
  // The callback sees the finished, closed temporary file. When it returns false, that file is
  // removed and the target stays as it was.
  if (beforeRename && !beforeRename(temp_)) return Fail("the replacement was abandoned");
  if (::rename(temp_.c_str(), final_.c_str()) != 0) return Fail(ErrnoText(errno));
  // With the name forgotten, a later Abandon, such as the destructor's, has nothing to unlink.
  temp_.clear();
  committed_ = written;
  SyncFolder(final_);
  return true;
}

void OutputFile::Abandon() {
  CloseDescriptor();
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

bool ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes, std::string* error,
                         const OutputFile::BeforeRename& beforeRename, FileIdentity* committed) {
  OutputFile file;
  const bool ok = file.Open(target) && file.Write(bytes) && file.Commit(beforeRename);
  if (!ok && error) *error = file.LastError();
  if (ok && committed) *committed = file.CommittedIdentity();
  return ok;
}

// The folder is locked because a rename puts another file under the target's name, and a lock on
// the old file would no longer guard it. The constructor waits until the lock is free.
FolderLock::FolderLock(const std::filesystem::path& target) {
  const std::filesystem::path final = FollowLinks(target);
  if (final.empty()) return;
  std::filesystem::path folder = final.parent_path();
  if (folder.empty()) folder = ".";
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

size_t RemoveStaleTempFiles(const std::filesystem::path& target) {
  const std::filesystem::path final = FollowLinks(target);
  if (final.empty() || !final.has_filename()) return 0;
  const std::string name = final.filename().string();
  std::filesystem::path folder = final.parent_path();
  if (folder.empty()) folder = ".";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  size_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = TempFileOwner(entry->d_name, name);
    // Files of this process may still be in use by another OutputFile. A PID that has been reused
    // just keeps its file for a later run.
    if (owner == 0 || owner == ::getpid() || !ProcessIsGone(owner)) continue;
    const std::filesystem::path stale = folder / entry->d_name;
    struct stat info {};
    // A link or folder that happens to bear such a name is left alone.
    if (::lstat(stale.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (::unlink(stale.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace sorvel
