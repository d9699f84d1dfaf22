#include "playlist/playlist_model.h"

#include <tuple>

#include "folder_listing.h"
#include "playlist/playable_name.h"
#include "playlist/temp_folder.h"

namespace sorvel::playlist {
namespace {

std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

// Tells songs from folders by the dot's place, without looking at the disk: "a.spc" has it fourth
// from the end and is a song, "a.flac" fifth and is ignored, "Songs" is a folder.
DroppedKind ClassifyDroppedName(std::string_view name) {
  if (name.size() >= 4 && name[name.size() - 4] == '.') return DroppedKind::kSong;
  if (name.size() >= 5 && name[name.size() - 5] == '.') return DroppedKind::kIgnored;
  return DroppedKind::kFolder;
}

SkippedEntries SkippedSongEntries(const ArchiveListing& listing) {
  SkippedEntries skipped;
  for (const ArchiveEntry& entry : listing.entries) {
    if (entry.Extractable() || !IsPlayableName(entry.name)) continue;
    if (entry.kind == ArchiveEntryKind::kSymbolicLink || entry.kind == ArchiveEntryKind::kHardLink) {
      ++skipped.links;
    } else if (!IsSafeEntryName(entry.name)) {
      ++skipped.escaping_names;
    } else if (entry.kind != ArchiveEntryKind::kFile) {
      ++skipped.other_kinds;
    } else {
      ++skipped.encrypted;
    }
  }
  return skipped;
}

std::string DescribeSkipped(const SkippedEntries& skipped) {
  if (skipped.Total() == 0) return {};
  auto count = [](size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string text = count(skipped.Total(), "entry", "entries") + " skipped as unsafe:";
  const char* separator = " ";
  const std::tuple<size_t, const char*, const char*> parts[] = {
      {skipped.links, "link", "links"},
      {skipped.escaping_names, "name leading out of the folder", "names leading out of the folder"},
      {skipped.encrypted, "encrypted entry", "encrypted entries"},
      {skipped.other_kinds, "entry that is no file", "entries that are no files"},
  };
  for (const auto& [n, one, many] : parts) {
    if (n == 0) continue;
    text += separator + count(n, one, many);
    separator = ", ";
  }
  return text;
}

PlaylistModel::PlaylistModel(SettingsStore& settings, ArchiveReader& archives)
    : settings_(settings), archives_(archives) {}

PlaylistModel::~PlaylistModel() {
  // FreeUnrar pairs with a LoadUnrar that succeeded, so it is skipped otherwise.
  if (archivesAvailable_) archives_.FreeUnrar();
}

void PlaylistModel::Initialise() {
  // A request left over from an earlier run must not start a song now.
  settings_.WriteProfileString(kSettingsSection, "Next", std::nullopt);
  archivesAvailable_ = archives_.LoadUnrar();
  const std::string archive = settings_.GetProfileString(kSettingsSection, "Archive", "");
  if (archive.empty()) {
    std::string folder = settings_.GetProfileString(kSettingsSection, "Directory", "none");
    if (folder.empty() || folder == "none") folder = HomeFolder().string();
    pathField_ = folder;
    currentFolder_ = folder;
    listFolder_ = folder;
    ListFolder(folder);
    // This has to follow ListFolder, which resets the selection; a saved row beyond the new list
    // selects nothing.
    Select(settings_.GetProfileInt(kSettingsSection, "PlayListSelection", 0));
  } else {
    ListArchive(archive);
    archiveMode_ = true;
    archivePath_ = archive;
    pathField_ = archive;
    currentFolder_ = archive;
  }
}

void PlaylistModel::ListFolder(const std::filesystem::path& folder) {
  archiveMode_ = false;
  listFolder_ = folder.string();
  SetRows(ListPlayableEntries(folder));
}

void PlaylistModel::SelectDirectory(const std::filesystem::path& chosen) {
  // "Archive" has to go, because Initialise prefers it to "Directory" at the next start.
  ForgetArchive();
  ListFolder(chosen);
  const std::string folder = WithTrailingSlash(chosen.string());
  settings_.WriteProfileString(kSettingsSection, "Directory", folder);
  pathField_ = folder;
  currentFolder_ = folder;
  listFolder_ = folder;
}

std::optional<PlayOutcome> PlaylistModel::EnterKey(const std::string& text) {
  pathField_ = text;
  // The first Enter on a new path lists it and remembers the text as typed; a second Enter on the
  // same text plays the selected row.
  if (EqualsIgnoringCase(text, currentFolder_)) return PlaySelection();
  currentFolder_ = text;
  ForgetArchive();
  ListFolder(text);
  const std::string folder = WithTrailingSlash(text);
  settings_.WriteProfileString(kSettingsSection, "Directory", folder);
  listFolder_ = folder;
  return std::nullopt;
}

void PlaylistModel::DropFolder(const std::string& path) {
  ForgetArchive();
  archiveMode_ = false;
  SetRows(ListDroppedFolder(path));
  settings_.WriteProfileString(kSettingsSection, "Directory", path);
  listFolder_ = path;
  pathField_ = path;
}

void PlaylistModel::DropSong(const std::string& path) {
  settings_.WriteProfileString(kSettingsSection, "PlaySPC", path);
  settings_.WriteProfileString(kSettingsSection, "GetInfo", "1");
  pathField_ = path;
}

ArchiveResult PlaylistModel::OpenArchive(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    settings_.WriteProfileString(kSettingsSection, "Path", path.substr(0, slash + 1));
  }
  const ArchiveResult result = ListArchive(path);
  // Rows left from the folder or archive shown before would be looked for in this archive; so an
  // archive that gives no listing at all changes nothing but the dialog's folder.
  if (!listed_) return result;
  // Also reached when reading broke off after some entries: those rows are shown, and the returned
  // result still carries the failure.
  pathField_ = path;
  currentFolder_ = path;
  settings_.WriteProfileString(kSettingsSection, "Archive", path);
  archiveMode_ = true;
  archivePath_ = path;
  return result;
}

ArchiveResult PlaylistModel::ListArchive(const std::string& path) {
  const ArchiveListing listing = archives_.ListArchive(path);
  // Nothing read at all (not an archive, or encrypted headers): the rows stay as they were.
  listed_ = listing.result == ArchiveResult::kOk || !listing.entries.empty();
  if (!listed_) return listing.result;
  std::vector<std::string> rows;
  for (const ArchiveEntry& entry : listing.entries) {
    if (entry.Extractable() && IsPlayableName(entry.name)) rows.push_back(entry.name);
  }
  SetRows(std::move(rows));
  skipped_ = SkippedSongEntries(listing);
  return listing.result;
}

void PlaylistModel::Select(int row) { selection_ = (row >= 0 && static_cast<size_t>(row) < rows_.size()) ? row : -1; }

std::optional<PlayOutcome> PlaylistModel::PlaySelection() {
  if (selection_ < 0) return std::nullopt;
  const std::string& name = rows_[static_cast<size_t>(selection_)];
  PlayOutcome outcome;
  if (archiveMode_) {
    // The rows came from the archive last listed, so that is the one extracted from, whatever
    // the path field has been edited to since.
    listFolder_ = archivePath_;
    // Read at each play, so a changed "ArchiveDirectory" applies from the next song.
    const std::filesystem::path folder = ArchiveDirectory(settings_);
    const ExtractOutcome extracted = archives_.ExtractFromArchive(archivePath_, name, folder);
    outcome.extraction = extracted.result;
    // After a failure the path is only where the folder and entry name would point;
    // outcome.extraction tells the two cases apart.
    outcome.path = extracted.Succeeded() ? extracted.path.string() : (folder / name).string();
  } else {
    outcome.path = (std::filesystem::path(listFolder_) / name).string();
  }
  settings_.WriteProfileString(kSettingsSection, "PlaySPC", outcome.path);
  return outcome;
}

std::optional<PlayOutcome> PlaylistModel::HandleNext() {
  const std::string request = settings_.GetProfileString(kSettingsSection, "Next", "0");
  // Removed before acting, so one request moves the selection once.
  settings_.WriteProfileString(kSettingsSection, "Next", std::nullopt);
  // This compares text, so an empty value or "0" asks for nothing, while a value such as "3"
  // passes and replays the current row.
  if (!(request > std::string("0"))) return std::nullopt;
  const int count = static_cast<int>(rows_.size());
  if (request == "1") {
    // Wraps at the end: with five rows, 4 goes to 0. No selection (-1) also goes to 0, and with no
    // rows Select turns that 0 back into -1, so nothing plays.
    Select(selection_ == count - 1 ? 0 : selection_ + 1);
  } else if (request == "2") {
    // Going back does not wrap; on row 0 the same song is played again.
    if (selection_ > 0) Select(selection_ - 1);
  }
  return PlaySelection();
}

void PlaylistModel::SaveSelection() { settings_.WriteProfileInt(kSettingsSection, "PlayListSelection", selection_); }

void PlaylistModel::SetRows(std::vector<std::string> rows) {
  skipped_ = {};
  SortRows(rows);
  rows_ = std::move(rows);
  selection_ = -1;
}

void PlaylistModel::ForgetArchive() {
  settings_.WriteProfileString(kSettingsSection, "Archive", std::nullopt);
  archiveMode_ = false;
}

}  // namespace sorvel::playlist
