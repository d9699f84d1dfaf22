#include "settings/settings_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <system_error>
#include <vector>

namespace sorvel {
namespace {

constexpr char kProfileFolder[] = "sorvel";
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
  const bool needsQuotes =
      !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value));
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

bool HasLineBreakOrZero(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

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

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

struct SettingsStore::Document {
  std::string bom;                 // a UTF-8 byte-order mark the file began with, kept
  std::string lineEnd = "\n";      // the file's own line ending, kept on rewrite
  std::vector<std::string> lines;  // every line in order, without its line ending
  // section -> key -> value, the first occurrence of each winning, as the lines say.
  std::map<std::string, std::map<std::string, std::string, CaseInsensitiveLess>, CaseInsensitiveLess>
      values;

  void Parse(std::string_view text) {
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
      bom = kUtf8Bom;
      text.remove_prefix(kUtf8Bom.size());
    }
    const size_t firstBreak = text.find('\n');
    if (firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r') lineEnd = "\r\n";
    while (!text.empty()) {
      const size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.emplace_back(line);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    Index();
  }

  void Index() {
    values.clear();
    std::map<std::string, std::string, CaseInsensitiveLess>* section = nullptr;
    for (const std::string& line : lines) {
      if (auto name = SectionHeaderName(line)) {
        section = &values[std::string(*name)];
      } else if (auto kv = ParseKeyLine(line); kv && section) {
        section->try_emplace(std::string(kv->key), DecodeValue(kv->rawValue));
      }
    }
  }

  std::string Serialize() const {
    std::string out = bom;
    for (const std::string& line : lines) {
      out += line;
      out += lineEnd;
    }
    return out;
  }

  const std::string* Find(std::string_view sectionName, std::string_view key) const {
    auto section = values.find(sectionName);
    if (section == values.end()) return nullptr;
    auto value = section->second.find(key);
    return value == section->second.end() ? nullptr : &value->second;
  }

  // Sets (or with nullopt removes) the key in the lines, keeping every other line as it is.
  void Apply(std::string_view sectionName, std::string_view key, std::optional<std::string_view> text) {
    size_t header = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (auto name = SectionHeaderName(lines[i]); name && EqualsIgnoringCase(*name, sectionName)) {
        header = i;
        break;
      }
    }
    if (header == lines.size()) {
      if (!text) return;
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back(Joined({"[", sectionName, "]"}));
      lines.push_back(KeyLineText(key, *text));
      Index();
      return;
    }
    size_t sectionEnd = header + 1;
    while (sectionEnd < lines.size() && !SectionHeaderName(lines[sectionEnd])) ++sectionEnd;

    bool done = false;
    size_t lastContent = header;
    for (size_t i = header + 1; i < sectionEnd;) {
      auto kv = ParseKeyLine(lines[i]);
      if (kv && EqualsIgnoringCase(kv->key, key)) {
        if (!text) {  // later duplicates would surface once the first is gone: remove them all
          lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
          --sectionEnd;
          continue;
        }
        if (!done) {  // keep the spelling the file already uses for the key
          lines[i] = KeyLineText(kv->key, *text);
          done = true;
        }
      }
      if (!Trim(lines[i]).empty()) lastContent = i;
      ++i;
    }
    if (text && !done) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastContent + 1),
                   KeyLineText(key, *text));
    }
    Index();
  }
};

SettingsStore::SettingsStore(std::filesystem::path profile)
    : path_(std::move(profile)), document_(std::make_unique<Document>()) {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;
  std::ostringstream contents;
  contents << in.rdbuf();
  if (in.bad()) return;
  document_->Parse(contents.str());
}

SettingsStore::SettingsStore() : document_(std::make_unique<Document>()) {}

SettingsStore::~SettingsStore() = default;

std::filesystem::path SettingsStore::DefaultProfilePath() {
  std::filesystem::path configHome;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    configHome = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) {
      const passwd* entry = ::getpwuid(::getuid());
      home = entry ? entry->pw_dir : "/";
    }
    configHome = std::filesystem::path(home) / ".config";
  }
  return configHome / kProfileFolder / kProfileFileName;
}

int32_t SettingsStore::GetProfileInt(std::string_view section, std::string_view key, int32_t defaultValue) const {
  std::shared_lock lock(documentLock_);
  const std::string* value = document_->Find(section, key);
  return value ? ProfileIntFromText(*value) : defaultValue;
}

std::string SettingsStore::GetProfileString(std::string_view section, std::string_view key,
                                            std::string_view defaultValue) const {
  std::shared_lock lock(documentLock_);
  const std::string* value = document_->Find(section, key);
  return CutText(value ? std::string_view(*value) : defaultValue, kMaxReadLength);
}

bool SettingsStore::WriteProfileInt(std::string_view section, std::string_view key, int32_t value) {
  char digits[16];
  const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
  return WriteProfileString(section, key, std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

bool SettingsStore::WriteProfileString(std::string_view section, std::string_view key,
                                       std::optional<std::string_view> text) {
  // A line break would end the INI line early and let the rest of the text become keys or
  // sections of its own (a file name can hold one); such texts cannot be stored.
  if (Trim(key).empty() || Trim(key) != key || key.find('=') != std::string_view::npos ||
      HasLineBreakOrZero(key) || (text && HasLineBreakOrZero(*text)) || Trim(section).empty() ||
      HasLineBreakOrZero(section) || section.find(']') != std::string_view::npos)
    return false;
  if (key.front() == '[' || key.front() == ';' || key.front() == '#') return false;
  return Commit(section, key, text);
}

bool SettingsStore::Commit(std::string_view section, std::string_view key, std::optional<std::string_view> text) {
  std::lock_guard writer(writeLock_);
  // Only the holder of writeLock_ changes document_, so reading it here needs no shared lock.
  auto next = std::make_unique<Document>(*document_);
  next->Apply(section, key, text);
  if (next->lines == document_->lines) return true;  // nothing to store
  if (!WriteFile(*next)) return false;
  {
    std::unique_lock swap(documentLock_);
    document_.swap(next);
  }
  return true;  // the old document is freed here, outside the readers' lock
}

bool SettingsStore::WriteFile(const Document& next) const {
  if (path_.empty()) return true;  // memory-only store
  std::error_code ignored;
  const std::filesystem::path folder = path_.parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);

  static std::atomic<unsigned> tempCounter{0};
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = path_;
    temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(tempCounter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  struct stat old {};
  if (::stat(path_.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  bool ok = WriteAll(fd, next.Serialize()) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok && rewriteHook_) ok = rewriteHook_(temp);
  if (ok) ok = ::rename(temp.c_str(), path_.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  if (int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

const std::filesystem::path& SettingsStore::Path() const { return path_; }

void SettingsStore::SetRewriteHookForTesting(RewriteHook hook) {
  std::lock_guard writer(writeLock_);
  rewriteHook_ = std::move(hook);
}

SettingsStore& AppSettings() {
  static SettingsStore store(SettingsStore::DefaultProfilePath());
  return store;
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
