// The settings store's parser and its rewrite of the profile.
//
// Input: a 16-bit length and that many bytes of profile text, then edits, each a byte of kind
// and three texts (section, key, value) of a length byte each. The profile is read, the edits
// are written one by one, then a second store reads the rewritten file: it must read what the
// first one holds for every key named, so a rewrite never loses or changes a line it did not
// mean to.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "settings/settings_store.h"

namespace {

constexpr char kAbsent[] =
    "\x01"
    "absent";

struct Probe {
  std::string section;
  std::string key;
};

void ExpectSameValues(const sorvel::SettingsStore& first, const sorvel::SettingsStore& second,
                      const std::vector<Probe>& probes) {
  for (const Probe& probe : probes) {
    const auto a = first.GetProfileString(probe.section, probe.key, kAbsent);
    const auto b = second.GetProfileString(probe.section, probe.key, kAbsent);
    if (a != b)
      sorvel::fuzz::Fail("[" + probe.section + "] " + probe.key + " reads \"" + a + "\" in memory, \"" + b +
                         "\" from the file");
  }
}

// The profile holds `text`, as a new file renamed over the old one, so that the stores see it
// changed whatever its size and time.
void PutProfile(const std::filesystem::path& profile, const std::string& text) {
  const std::filesystem::path next = profile.string() + ".next";
  {
    std::ofstream out(next, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::filesystem::rename(next, profile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvel;
  static fuzz::ScratchFolder scratch;
  static const std::filesystem::path profile = scratch.Path() / "sorvel.INI";
  // Two stores for the whole run (a store starts a thread): the one that edits, and the one that
  // reads its rewrites back.
  static SettingsStore* store = new SettingsStore(profile);
  static SettingsStore* reread = new SettingsStore(profile);
  if (size > 8192) return 0;
  fuzz::InputReader input(data, size);
  PutProfile(profile, input.Text(input.Word() % 4096));
  store->ReloadIfChanged();
  std::vector<Probe> probes;
  for (int edit = 0; edit < 4 && input.Left() > 0; ++edit) {
    const uint8_t kind = input.Byte();
    std::string section = input.Text(input.Byte() % 24);
    std::string key = input.Text(input.Byte() % 24);
    std::string value = input.Text(input.Byte() % 64);
    if (kind & 1) section = kSettingsSection;
    probes.push_back({section, key});
    (void)store->GetProfileString(section, key);
    (void)store->GetProfileInt(section, key, 7);
    const std::optional<std::string_view> written = (kind & 2) ? std::nullopt : std::optional<std::string_view>(value);
    if (!store->WriteProfileString(section, key, written)) continue;
    if (written) {
      fuzz::Check(store->GetProfileString(section, key) == value.substr(0, SettingsStore::kMaxReadLength),
                  "a written value does not read back");
    } else {
      fuzz::Check(store->GetProfileString(section, key, kAbsent) == kAbsent, "a deleted key still reads");
    }
  }
  reread->ReloadIfChanged();
  ExpectSameValues(*store, *reread, probes);
  return 0;
}
