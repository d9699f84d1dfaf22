// ArchiveReader on libarchive: RAR 4 and RAR 5 archives, stored or compressed, solid or not.
//
// The archive file is fed to libarchive through our own read, skip and seek callbacks, which
// stop the read (and so the whole operation) once the time or input budget of ArchiveLimits is
// spent; entry counts and written bytes are checked between libarchive calls. Names are read as
// UTF-8 whatever the process's locale. Encrypted headers or entries end with kEncrypted.
#pragma once

#include "playlist/archive_reader.h"

namespace sorvel::playlist {

class LibArchiveReader final : public ArchiveReader {
 public:
  explicit LibArchiveReader(ArchiveLimits limits = {});

  // True when this libarchive reads both RAR formats.
  bool LoadUnrar() override;
  ArchiveListing ListArchive(const std::filesystem::path& archive) override;
  ExtractOutcome ExtractFromArchive(const std::filesystem::path& archive, std::string_view entryName,
                                    const std::filesystem::path& folder) override;
  ArchiveListing ReadEntries(const std::filesystem::path& archive, const EntryWanted& wanted,
                             const EntryTaken& taken) override;

  const ArchiveLimits& Limits() const { return limits_; }

 private:
  ArchiveLimits limits_;
};

}  // namespace sorvel::playlist
