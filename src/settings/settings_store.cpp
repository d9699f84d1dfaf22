#include "settings/settings_store.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <system_error>
#include <vector>

#include "files/output_file.h"
#include "files/user_folders.h"

namespace sorvel {
namespace {

constexpr char kProfileFileName[] = "sorvel.INI";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Orders keys and section names by their ASCII-lowercase spelling; transparent, so a lookup by
// string_view allocates nothing.
struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      const char x = AsciiLower(a[i]), y = AsciiLower(b[i]);
      if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
  }
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsQuoted(std::string_view s) { return s.size() >= 2 && s.front() == '"' && s.back() == '"'; }

// Pieces joined into one line (plain concatenation trips a false -Wrestrict in GCC 12).
std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string line;
  for (std::string_view piece : pieces) line.append(piece);
  return line;
}

// A value with blanks at either end, or one that is itself in quotes, is written inside quotes,
// because reading a line drops the blanks around a value and one pair of quotes around it.
std::string EncodeValue(std::string_view value) {
  const bool needsQuotes = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value));
  if (!needsQuotes) return std::string(value);
  return Joined({"\"", value, "\""});
}

std::string KeyLineText(std::string_view key, std::string_view value) { return Joined({key, "=", EncodeValue(value)}); }

std::string_view DecodeValue(std::string_view raw) {
  raw = Trim(raw);
  if (IsQuoted(raw)) raw = raw.substr(1, raw.size() - 2);
  return raw;
}

// "[name]" gives name; anything else nullopt.
std::optional<std::string_view> SectionHeaderName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

bool IsCommentOrBlank(std::string_view line) {
  line = Trim(line);
  return line.empty() || line.front() == ';' || line.front() == '#';
}

struct KeyLine {
  std::string_view key;
  std::string_view rawValue;
};

std::optional<KeyLine> ParseKeyLine(std::string_view line) {
  if (IsCommentOrBlank(line) || SectionHeaderName(line)) return std::nullopt;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view key = Trim(line.substr(0, eq));
  if (key.empty()) return std::nullopt;
  return KeyLine{key, line.substr(eq + 1)};
}

bool HasLineBreakOrZero(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

// Number formed by an optional '-' and the leading decimal digits; 0 without digits; saturates.
int32_t ProfileIntFromText(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  int64_t value = 0;
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min<int64_t>(value * 10 + (c - '0'), kLimit);
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

namespace {

// Cuts to at most `limit` bytes without splitting a UTF-8 multi-byte character.
std::string CutText(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  size_t cut = limit;
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) --cut;
  if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = limit;  // not UTF-8 after all
  return std::string(text.substr(0, cut));
}

}  // namespace

struct SettingsStore::Document {
  // One line of the file: its text and the line ending it had ("\n", "\r\n", or nothing for a
  // last line without one), so that lines a write does not edit keep every byte.
  struct Line {
    std::string text;
    std::string end;
    bool operator==(const Line&) const = default;
  };

  std::string bom;             // a UTF-8 byte-order mark the file began with, kept
  std::string lineEnd = "\n";  // the ending given to new and edited lines: the file's first one
  std::vector<Line> lines;     // every line in order
  // section -> key -> value, the first occurrence of each winning, as the lines say; sections
  // of the same name read as one.
  std::map<std::string, std::map<std::string, std::string, CaseInsensitiveLess>, CaseInsensitiveLess> values;

  void Parse(std::string_view text) {
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
      bom = kUtf8Bom;
      text.remove_prefix(kUtf8Bom.size());
    }
    const size_t firstBreak = text.find('\n');
    if (firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r') lineEnd = "\r\n";
    while (!text.empty()) {
      const size_t end = text.find('\n');
      Line line;
      if (end == std::string_view::npos) {
        line.text = text;
        text = {};
      } else {
        const bool crlf = end > 0 && text[end - 1] == '\r';
        line.text = text.substr(0, crlf ? end - 1 : end);
        line.end = crlf ? "\r\n" : "\n";
        text.remove_prefix(end + 1);
      }
      lines.push_back(std::move(line));
    }
    Index();
  }

  void Index() {
    values.clear();
    std::map<std::string, std::string, CaseInsensitiveLess>* section = nullptr;
    for (const Line& line : lines) {
      if (auto name = SectionHeaderName(line.text)) {
        section = &values[std::string(*name)];
      } else if (auto kv = ParseKeyLine(line.text); kv && section) {
        section->try_emplace(std::string(kv->key), DecodeValue(kv->rawValue));
      }
    }
  }

  std::string Serialize() const {
    std::string out = bom;
    for (size_t i = 0; i < lines.size(); ++i) {
      out += lines[i].text;
      // A last line without an ending gets one only when a line now follows it.
      out += (lines[i].end.empty() && i + 1 < lines.size()) ? lineEnd : lines[i].end;
    }
    return out;
  }

  const std::string* Find(std::string_view sectionName, std::string_view key) const {
    auto section = values.find(sectionName);
    if (section == values.end()) return nullptr;
    auto value = section->second.find(key);
    return value == section->second.end() ? nullptr : &value->second;
  }

  Line NewLine(std::string text) const { return Line{std::move(text), lineEnd}; }

  // Sets (or with nullopt removes) the key in every section of that name, keeping every other
  // line as it is. A key that is nowhere is added to the first such section, after its last line
  // that is not blank; with no such section, a new one is appended.
  void Apply(std::string_view sectionName, std::string_view key, std::optional<std::string_view> text) {
    bool inSection = false;
    int sectionsSeen = 0;
    bool found = false;
    size_t insertAfter = lines.size();  // the first section's last line that is not blank
    for (size_t i = 0; i < lines.size();) {
      if (auto name = SectionHeaderName(lines[i].text)) {
        inSection = EqualsIgnoringCase(*name, sectionName);
        if (inSection && ++sectionsSeen == 1) insertAfter = i;
        ++i;
        continue;
      }
      if (!inSection) {
        ++i;
        continue;
      }
      auto kv = ParseKeyLine(lines[i].text);
      if (kv && EqualsIgnoringCase(kv->key, key)) {
        if (!text) {  // later duplicates would surface once the first is gone: remove them all
          lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        // Every copy takes the value, each keeping the spelling the file uses for the key.
        lines[i].text = KeyLineText(kv->key, *text);
        if (lines[i].end.empty()) lines[i].end = lineEnd;
        found = true;
      }
      if (sectionsSeen == 1 && !Trim(lines[i].text).empty()) insertAfter = i;
      ++i;
    }
    if (text && !found) {
      if (sectionsSeen == 0) {
        if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back(NewLine(""));
        lines.push_back(NewLine(Joined({"[", sectionName, "]"})));
        lines.push_back(NewLine(KeyLineText(key, *text)));
      } else {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAfter + 1), NewLine(KeyLineText(key, *text)));
      }
    }
    Index();
  }
};

namespace {

// The profile's folder is looked at this often for changes made by others.
constexpr auto kWatchInterval = std::chrono::milliseconds(250);

// Names are compared and written as their text without blanks at either end, as the file's
// lines are read.
bool IsStorableName(std::string_view section, std::string_view key) {
  if (key.empty() || key.find('=') != std::string_view::npos || HasLineBreakOrZero(key)) return false;
  if (key.front() == '[' || key.front() == ';' || key.front() == '#') return false;
  return !section.empty() && !HasLineBreakOrZero(section) && section.find(']') == std::string_view::npos;
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path profile)
    : path_(std::move(profile)), document_(std::make_unique<Document>()), disk_(std::make_unique<Document>()) {
  if (path_.empty()) return;
  // A writer that was killed between making its temporary file and renaming it left the file behind.
  RemoveStaleTempFiles(path_);
  {
    std::lock_guard writer(writeLock_);
    if (ReloadIfChangedLocked()) PublishLocked();
  }
  // The watcher takes no signals: Ctrl+C and the like go to the threads that handle them.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    watcher_ = std::thread([this] { WatchLoop(); });
  } catch (const std::system_error& error) {
    // Short of memory or of threads: the store works on without its watcher, since every write
    // reads the file again first; only changes made by others show later, at the next write.
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) {
      std::fprintf(stderr, "sorvel: settings are not watched for outside changes (%s)\n", error.what());
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

SettingsStore::SettingsStore() : document_(std::make_unique<Document>()), disk_(std::make_unique<Document>()) {}

SettingsStore::~SettingsStore() {
  if (watcher_.joinable()) {
    {
      std::lock_guard lock(watchLock_);
      stopping_ = true;
    }
    watchWake_.notify_all();
    watcher_.join();
  }
}

std::filesystem::path SettingsStore::DefaultProfilePath(std::string* error) {
  auto folder = SorvelFolderPath(UserFolder::kConfig, error);
  return folder ? *folder / kProfileFileName : std::filesystem::path();
}

int32_t SettingsStore::GetProfileInt(std::string_view section, std::string_view key, int32_t defaultValue) const {
  std::shared_lock lock(documentLock_);
  const std::string* value = document_->Find(Trim(section), Trim(key));
  return value ? ProfileIntFromText(*value) : defaultValue;
}

std::string SettingsStore::GetProfileString(std::string_view section, std::string_view key,
                                            std::string_view defaultValue) const {
  std::shared_lock lock(documentLock_);
  const std::string* value = document_->Find(Trim(section), Trim(key));
  return CutText(value ? std::string_view(*value) : defaultValue, kMaxReadLength);
}

bool SettingsStore::WriteProfileInt(std::string_view section, std::string_view key, int32_t value) {
  return WriteProfileString(section, key, ProfileIntText(value));
}

bool SettingsStore::WriteProfileString(std::string_view section, std::string_view key,
                                       std::optional<std::string_view> text) {
  ProfileChange change{std::string(key), text ? std::optional<std::string>(*text) : std::nullopt};
  return WriteProfileStrings(section, std::vector<ProfileChange>{std::move(change)});
}

bool SettingsStore::WriteProfileStrings(std::string_view section, const std::vector<ProfileChange>& changes) {
  section = Trim(section);
  std::vector<Edit> edits;
  for (const ProfileChange& change : changes) {
    const std::string_view key = Trim(change.key);
    // A line break would end the INI line early and let the rest of the text become keys or
    // sections of its own (a file name can hold one); such texts cannot be stored.
    if (!IsStorableName(section, key) || (change.text && HasLineBreakOrZero(*change.text))) return false;
    edits.push_back(Edit{std::string(section), std::string(key), change.text});
  }
  return Commit(std::move(edits));
}

bool SettingsStore::Commit(std::vector<Edit> edits) {
  std::lock_guard writer(writeLock_);
  // Another copy of the program that writes the profile waits until this one has read, changed
  // and replaced it, so neither undoes the other's change.
  if (!path_.empty()) {
    std::error_code ignored;
    if (const auto folder = path_.parent_path(); !folder.empty()) std::filesystem::create_directories(folder, ignored);
  }
  const std::optional<FolderLock> otherWriters =
      path_.empty() ? std::nullopt : std::optional<FolderLock>(std::in_place, path_);
  ReloadIfChangedLocked();
  for (Edit& edit : edits) {
    // A later edit of the same key replaces an earlier one that has not reached the file.
    std::erase_if(pending_, [&](const Edit& old) {
      return EqualsIgnoringCase(old.section, edit.section) && EqualsIgnoringCase(old.key, edit.key);
    });
    pending_.push_back(std::move(edit));
  }
  auto next = std::make_unique<Document>(*disk_);
  for (const Edit& edit : pending_) next->Apply(edit.section, edit.key, edit.text);

  bool ok = true;
  if (next->lines != disk_->lines) {
    std::string error;
    ok = WriteFileLocked(*next, error);
    if (ok) {
      *disk_ = *next;
      writeFailureReported_ = false;
    } else if (!writeFailureReported_) {
      // Once per run of failures: the program goes on with the values in memory.
      std::fprintf(stderr, "sorvel: %s: the settings cannot be saved (%s); changes are kept until the program ends\n",
                   path_.c_str(), error.c_str());
      writeFailureReported_ = true;
    }
  }
  if (ok) pending_.clear();
  {
    std::unique_lock swap(documentLock_);
    document_.swap(next);
  }
  return ok;  // the old document is freed here, outside the readers' lock
}

bool SettingsStore::ReloadIfChangedLocked() {
  if (path_.empty()) return false;
  FileIdentity now = IdentityOf(path_);
  if (now == diskIdentity_) return false;
  auto fresh = std::make_unique<Document>();
  if (now.exists) {
    // An unreadable file (a folder, no permission) reads as empty, as a missing one does.
    if (auto text = ReadWholeFile(path_, &now)) fresh->Parse(*text);
  }
  disk_ = std::move(fresh);
  diskIdentity_ = now;
  return true;
}

void SettingsStore::PublishLocked() {
  auto next = std::make_unique<Document>(*disk_);
  for (const Edit& edit : pending_) next->Apply(edit.section, edit.key, edit.text);
  std::unique_lock swap(documentLock_);
  document_.swap(next);
}

void SettingsStore::ReloadIfChanged() {
  std::lock_guard writer(writeLock_);
  if (ReloadIfChangedLocked()) PublishLocked();
}

void SettingsStore::WatchLoop() {
  std::unique_lock lock(watchLock_);
  while (!watchWake_.wait_for(lock, kWatchInterval, [this] { return stopping_; })) {
    lock.unlock();
    ReloadIfChanged();
    lock.lock();
  }
}

bool SettingsStore::WriteFileLocked(const Document& next, std::string& error) {
  if (path_.empty()) return true;  // memory-only store
  FileIdentity written;
  if (!ReplaceFileContents(path_, next.Serialize(), &error, rewriteHook_, &written)) return false;
  // A profile written through (no regular file) has no identity of its own to remember.
  diskIdentity_ = written.exists ? written : IdentityOf(path_);
  return true;
}

const std::filesystem::path& SettingsStore::Path() const { return path_; }

void SettingsStore::SetRewriteHookForTesting(RewriteHook hook) {
  std::lock_guard writer(writeLock_);
  rewriteHook_ = std::move(hook);
}

namespace {

// The user's profile, or a store in memory only when no absolute configuration folder can be
// found (said once on stderr): settings then last as long as the program.
std::filesystem::path AppProfilePath() {
  std::string error;
  std::filesystem::path profile = SettingsStore::DefaultProfilePath(&error);
  if (profile.empty()) std::fprintf(stderr, "sorvel: %s; settings are not saved\n", error.c_str());
  return profile;
}

}  // namespace

SettingsStore& AppSettings() {
  static SettingsStore store(AppProfilePath());
  return store;
}

std::string ProfileIntText(int32_t value) {
  char digits[16];
  const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
  return std::string(digits, static_cast<size_t>(result.ptr - digits));
}

bool IsSettingOn(std::string_view text) {
  // strcasecmp(text, "0") > 0
  constexpr std::string_view kOff = "0";
  const size_t n = std::min(text.size(), kOff.size());
  for (size_t i = 0; i < n; ++i) {
    const auto a = static_cast<unsigned char>(AsciiLower(text[i]));
    const auto b = static_cast<unsigned char>(kOff[i]);
    if (a != b) return a > b;
  }
  return text.size() > kOff.size();
}

}  // namespace sorvel
