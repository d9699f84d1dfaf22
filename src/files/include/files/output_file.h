// Writing a file so that nobody ever sees it half written, by one rule for the whole program.
//
// A regular file (or a name where nothing is yet) is replaced: the new bytes go to a temporary
// file in the same folder, named "NAME.tmp-PID-N", which is flushed to the disk and then renamed
// over NAME; on any failure the temporary file is removed and NAME is left as it was. A symbolic
// link is followed to the file it names, which is replaced in its own folder, so the link stays a
// link. Anything else (a device, a FIFO) cannot be replaced without destroying it: it is opened
// and written directly. A folder is refused.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "files/file_io.h"

namespace sorvel {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // abandons a file that was not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts writing the file `target` names; false with LastError() set when it cannot be
  // written. The target's folder must exist.
  bool Open(const std::filesystem::path& target);
  // Writes through an open descriptor the caller owns (standard output); it is not closed here.
  bool OpenDescriptor(int fd);

  bool Write(const void* data, size_t size);
  bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
  // Overwrites bytes already written; possible only when CanSeek().
  bool WriteAt(uint64_t offset, const void* data, size_t size);

  // Called after the bytes are on the disk and before the rename; returning false abandons the
  // file as a failed write. Lets tests stop a replacement at its most delicate point.
  using BeforeRename = std::function<bool(const std::filesystem::path& tempFile)>;
  // Flushes the bytes and puts them in place (rename, then a flush of the folder). False with
  // LastError() set on failure; the target is then as it was (for a replaced file).
  bool Commit(const BeforeRename& beforeRename = {});
  // Drops the temporary file; the target stays untouched. Bytes written through are gone.
  void Abandon();

  bool IsOpen() const { return fd_ >= 0; }
  // True when the bytes go to a temporary file that Commit renames over the target.
  bool Replaces() const { return !temp_.empty(); }
  bool CanSeek() const { return seekable_; }
  // The file written after following links (the target itself when it is no link).
  const std::filesystem::path& FinalPath() const { return final_; }
  // After a successful Commit: the identity of the file now under FinalPath().
  const FileIdentity& CommittedIdentity() const { return committed_; }
  // Why the last failing call failed, e.g. "No space left on device".
  const std::string& LastError() const { return error_; }

 private:
  bool Fail(const std::string& reason);
  void CloseDescriptor();

  int fd_ = -1;
  bool ownsFd_ = false;
  bool seekable_ = false;
  std::filesystem::path final_;
  std::filesystem::path temp_;
  FileIdentity committed_;
  std::string error_;
};

// Holds an exclusive advisory lock (flock) on the folder of the file `target` names (after
// following links) for its lifetime, so that processes which read, change and replace the same
// file take turns. Without a folder to lock it holds nothing, and the caller goes on unguarded.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& target);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Replaces the file `target` names with `bytes` in one OutputFile; false with *error set.
bool ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes, std::string* error = nullptr,
                         const OutputFile::BeforeRename& beforeRename = {}, FileIdentity* committed = nullptr);

// Where a write to `target` lands: symbolic links followed (a dangling link gives the missing file
// it names). Empty, with *error set, when the links loop or cannot be read.
std::filesystem::path FollowLinks(const std::filesystem::path& target, std::string* error = nullptr);

// Removes the temporary files "NAME.tmp-PID-N" that processes which no longer run left beside
// `target` (after following links) when they died in the middle of a replacement. Files of
// living processes, and names that do not match exactly, are left alone. Returns how many went.
size_t RemoveStaleTempFiles(const std::filesystem::path& target);

}  // namespace sorvel
