// A temporary folder per test (with the XDG folders and HOME inside it, so no
// loader test reaches the real profile), a sound unit of its own, and the SPC
// and save-state layouts written out as "which file byte feeds which snapshot
// byte", to say what a load of any file prefix must give.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "emulation/sound_unit.h"
#include "support/processor_registers.h"
#include "support/scratch_folder_test.h"
#include "tools/spc_image_builder.h"

namespace sorvel::test {

class LoaderTest : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "HOME"}) {
      ::setenv(name, folder_.c_str(), 1);
    }
    unit_ = std::make_unique<SoundUnit>();
  }

  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
  std::string Write(const std::string& name, std::span<const uint8_t> bytes) const {
    const std::string path = PathOf(name);
    EXPECT_TRUE(WriteFileBytes(path, bytes)) << path;
    return path;
  }

  SoundUnit& unit() { return *unit_; }

  std::unique_ptr<SoundUnit> unit_;
};

// One piece of a file format: length bytes at fileOffset feed the snapshot
// field at fieldOffset inside the struct ApuSnapshot.
struct Piece {
  size_t fileOffset;
  size_t length;
  uint8_t ApuSnapshot::*scalar = nullptr;  // single-byte register, or
  uint8_t* (*array)(ApuSnapshot&) = nullptr;
};

inline uint8_t* RamOf(ApuSnapshot& s) { return s.ram; }
inline uint8_t* DspOf(ApuSnapshot& s) { return s.dsp; }
inline uint8_t* ExtraRamOf(ApuSnapshot& s) { return s.extraRam; }

// The snapshot a file of `bytes` (however short) must load to: every byte
// the file reaches copied, every other byte zero. pc is handled by the caller.
inline ApuSnapshot ExpectedFromPieces(std::span<const uint8_t> bytes, std::span<const Piece> pieces) {
  ApuSnapshot s;
  for (const Piece& p : pieces) {
    for (size_t i = 0; i < p.length; ++i) {
      const size_t at = p.fileOffset + i;
      const uint8_t v = at < bytes.size() ? bytes[at] : 0;
      if (p.scalar)
        s.*(p.scalar) = v;
      else
        p.array(s)[i] = v;
    }
  }
  return s;
}

inline uint16_t WordAt(std::span<const uint8_t> bytes, size_t at) {
  const uint8_t lo = at < bytes.size() ? bytes[at] : 0;
  const uint8_t hi = at + 1 < bytes.size() ? bytes[at + 1] : 0;
  return static_cast<uint16_t>(lo | (hi << 8));
}

// Empty when equal; else a description of the first difference.
inline std::string SnapshotDifference(const ApuSnapshot& got, const ApuSnapshot& want) {
  std::ostringstream out;
  out << std::hex;
  out << RegistersDifference(got, {want.pc, want.a, want.x, want.y, want.psw, want.sp});
  auto array = [&](const char* name, const uint8_t* g, const uint8_t* w, size_t n) {
    for (size_t i = 0; i < n && out.tellp() == 0; ++i) {
      if (g[i] != w[i]) out << name << "[$" << i << "] is $" << int(g[i]) << ", expected $" << int(w[i]);
    }
  };
  array("ram", got.ram, want.ram, sizeof got.ram);
  array("dsp", got.dsp, want.dsp, sizeof got.dsp);
  array("extraRam", got.extraRam, want.extraRam, sizeof got.extraRam);
  return out.str();
}

// Bytes that differ from offset to offset, so a misplaced read shows.
inline std::vector<uint8_t> PatternBytes(size_t size, uint8_t salt) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + (i >> 8) * 17 + salt) | 1);
  return bytes;
}

}  // namespace sorvel::test
