// ArchiveReader on libarchive: RAR 4 and RAR 5 archives, stored or compressed, solid or not.
//
// The archive file is fed to libarchive through our own read, skip and seek callbacks, which
// stop the read (and so the whole operation) once the time or input budget of ArchiveLimits is
// spent; entry counts and written bytes are checked between libarchive calls. Names are read as
// UTF-8 whatever the process's locale. Encrypted headers or entries end with kEncrypted.
//
// The decoder is not trusted: a small damaged archive can make it take most of a gigabyte or
// spin, which the limits above do not bound. So every listing and extraction runs the decoder in
// a child process with an address-space and CPU limit (DecoderLimits); the child sends back the
// listing, or the entry's bytes through a memory file, and the player's process alone writes to
// the target folder. A child that dies, runs out of memory or over its CPU time gives
// kBrokenData ("the archive is damaged"), one that runs past maxTime kTimedOut; the player plays
// on either way.
#pragma once

#include <cstdint>

#include "playlist/archive_reader.h"

namespace sorvel::playlist {

struct DecoderLimits {
  // Run the decoder in a child process. Off runs it in this process, with the limits of
  // ArchiveLimits alone (for the fuzz target, which needs the decoder's coverage in its process).
  bool separateProcess = true;
  // Address space the child may take beyond what the process already has when it starts it
  // (not applied in builds with a sanitizer, whose shadow memory needs terabytes of it).
  uint64_t addressSpaceBytes = 512ull << 20;
};

class LibArchiveReader final : public ArchiveReader {
 public:
  explicit LibArchiveReader(ArchiveLimits limits = {}, DecoderLimits decoder = {});

  // True when this libarchive reads both RAR formats.
  bool LoadUnrar() override;
  ArchiveListing ListArchive(const std::filesystem::path& archive) override;
  ExtractOutcome ExtractFromArchive(const std::filesystem::path& archive, std::string_view entryName,
                                    const std::filesystem::path& folder) override;
  ArchiveListing ReadEntries(const std::filesystem::path& archive, const EntryWanted& wanted,
                             const EntryTaken& taken) override;

  const ArchiveLimits& Limits() const { return limits_; }

  // Runs in the child before the decoder, for tests of a decoder that crashes, spins or takes
  // too much memory.
  using DecoderHook = void (*)();
  void SetDecoderHookForTesting(DecoderHook hook) { decoderHook_ = hook; }

 private:
  ArchiveListing ListInProcess(const std::filesystem::path& archive);
  ExtractOutcome ExtractInProcess(const std::filesystem::path& archive, std::string_view entryName,
                                  const std::filesystem::path& folder);
  ArchiveListing ReadEntriesInProcess(const std::filesystem::path& archive, const EntryWanted& wanted,
                                      const EntryTaken& taken);

  ArchiveLimits limits_;
  DecoderLimits decoder_;
  DecoderHook decoderHook_ = nullptr;
};

}  // namespace sorvel::playlist
