/*
 * Shows the song library in its own window, with searching, sorting, playing, folder commands and
 * scanning. Search fills ids_ with the matching songs, the virtual list asks CellText for the rows
 * it draws, and PlayRow turns a row into a path written to the settings as "PlaySPC". A 100 ms
 * timer answers "Next" requests and follows a running scan. The scan works on a second thread,
 * which shares with the window the fields guarded by scanMutex_ and the cancel and done flags.
 * That thread uses the window's members, so it is joined before the window goes.
 */
#include "library_dlg.h"

#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/dirdlg.h>
#include <wx/dnd.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <unordered_map>

#include "playlist/libarchive_reader.h"
#include "playlist/temp_folder.h"
#include "settings/settings_store.h"

namespace sorvel::ui {
namespace {

using library::SortColumn;

constexpr int kTimerId = 1;
// The three tables below run in parallel, and CellText fills its cells in the same order. The
// saved "LibrarySort" and "LibraryColumns" also go by position, so moving a column changes what
// settings already stored mean.
constexpr int kColumns = 6;
const char* const kColumnTitles[kColumns] = {"Title", "Game", "Artist", "Length", "Track", "Set or file"};
constexpr int kDefaultWidths[kColumns] = {220, 200, 140, 60, 50, 320};
const SortColumn kColumnSorts[kColumns] = {SortColumn::kTitle,  SortColumn::kGame,  SortColumn::kArtist,
                                           SortColumn::kLength, SortColumn::kTrack, SortColumn::kLocation};
// How often the results are read again while a scan adds songs, in timer ticks (100 ms).
constexpr int kRefreshTicks = 20;

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }
std::string ToUtf8(const wxString& text) { return std::string(text.utf8_str()); }

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The one Library window there is.
wxWeakRef<CLibraryDlg>& Instance() {
  // The weak reference empties itself when the window is destroyed, so the next ShowLibrary builds
  // a new one instead of raising a dead one.
  static wxWeakRef<CLibraryDlg> instance;
  return instance;
}

}  // namespace

// The results as a virtual list: wx asks for the text of the rows it draws, and the window reads
// those songs from the library, keeping the rows it read last.
class CLibraryList : public wxListCtrl {
 public:
  CLibraryList(wxWindow* parent, const CLibraryDlg& owner)
      : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                   wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_HRULES),
        owner_(owner) {}
  // Called for the cells being drawn, so it has to be quick; CellText answers from its cache once
  // a row has been read.
  wxString OnGetItemText(long item, long column) const override { return owner_.CellText(item, column); }

 private:
  const CLibraryDlg& owner_;
};

namespace {

// Folders dropped on the window are added and scanned.
class FolderDrop : public wxFileDropTarget {
 public:
  explicit FolderDrop(std::function<void(const std::string&)> add) : add_(std::move(add)) {}
  // Plain files among the dropped names are ignored, and the drop counts as accepted if at least
  // one name was a folder. The error code overload makes an unreadable path count as no folder
  // rather than throw.
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
    bool any = false;
    for (const wxString& name : names) {
      const std::string path(name.fn_str());
      std::error_code error;
      if (std::filesystem::is_directory(path, error)) {
        add_(path);
        any = true;
      }
    }
    return any;
  }

 private:
  std::function<void(const std::string&)> add_;
};

}  // namespace

// Raises the window if it is open, otherwise opens the library and creates it. The window takes
// over the store and, being a wx frame, is deleted through Destroy in OnClose, not by the caller.
void CLibraryDlg::ShowLibrary(wxWindow* owner, SettingsStore& settings) {
  if (CLibraryDlg* open = Instance().get()) {
    open->Show();
    open->Raise();
    return;
  }
  std::string error;
  const auto path = library::DefaultLibraryPath(&error);
  if (!path) {
    wxMessageBox(FromUtf8("The library cannot be opened: " + error), "Library", wxOK | wxICON_ERROR, owner);
    return;
  }
  auto outcome = library::LibraryStore::Open(*path);
  // A message does not mean failure: with a store it is a warning and the window still opens,
  // without one it is the error that ends the attempt.
  if (!outcome.message.empty()) {
    wxMessageBox(FromUtf8(outcome.message), "Library", wxOK | (outcome.store ? wxICON_WARNING : wxICON_ERROR), owner);
  }
  if (!outcome.store) return;
  auto* window = new CLibraryDlg(owner, settings, std::move(outcome.store));
  Instance() = window;
  window->Show();
  window->search_->SetFocus();
}

// True while a window is open, has handed over a path, and the "Label" setting still equals that
// path. As soon as "Label" holds something else, HandleNext leaves the "Next" requests alone.
bool CLibraryDlg::TakesNextRequests() {
  const CLibraryDlg* open = Instance().get();
  return open && !open->handedPath_.empty() &&
         open->settings_.GetProfileString(kSettingsSection, "Label", "") == open->handedPath_;
}

// The order matters: BindEvents and Search use the controls that CreateControls makes, and the
// timer starts last, when everything its handler touches exists.
CLibraryDlg::CLibraryDlg(wxWindow* owner, SettingsStore& settings, std::unique_ptr<library::LibraryStore> store)
    : wxFrame(owner, wxID_ANY, "Library", wxDefaultPosition, wxSize(900, 560), wxDEFAULT_FRAME_STYLE),
      settings_(settings),
      store_(std::move(store)),
      timer_(this, kTimerId) {
  CreateControls();
  BindEvents();
  PlaceWindow();
  Search();
  timer_.Start(100);
}

// Destroying a std::thread that is still joinable ends the program, and the scan thread uses this
// object's members. OnClose has normally joined it already; this covers a window deleted another
// way.
CLibraryDlg::~CLibraryDlg() {
  timer_.Stop();
  scanCancel_ = true;
  if (scanThread_.joinable()) scanThread_.join();
}

void CLibraryDlg::CreateControls() {
  auto* panel = new wxPanel(this);
  search_ = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
  search_->SetHint("Search title, game, artist, dumper, comments, soundtrack or file name");
  list_ = new CLibraryList(panel, *this);
  const std::string widths = settings_.GetProfileString(kSettingsSection, "LibraryColumns", "");
  std::istringstream widthList(widths);
  for (int c = 0; c < kColumns; ++c) {
    std::string part;
    int width = kDefaultWidths[c];
    // A part that is missing, empty or not all digits leaves the default width, so an empty
    // setting gives the defaults throughout. Cutting to five digits keeps std::stoi in range:
    // "123456789" is read as 12345 and clamped to 2000, while "5" becomes 20.
    if (std::getline(widthList, part, ',') && !part.empty() &&
        part.find_first_not_of("0123456789") == std::string::npos) {
      width = std::clamp(std::stoi(part.substr(0, 5)), 20, 2000);
    }
    list_->AppendColumn(kColumnTitles[c], c == 3 || c == 4 ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT, width);
  }
  sortColumn_ = settings_.GetProfileInt(kSettingsSection, "LibrarySort", -1);
  // -1 stands for no chosen column, which Search turns into the default order. A stored number
  // outside the table falls back to it, as it is later used as an index into kColumnSorts.
  if (sortColumn_ < -1 || sortColumn_ >= kColumns) sortColumn_ = -1;
  descending_ = settings_.GetProfileInt(kSettingsSection, "LibrarySortDown", 0) != 0;
  // The indicator wants to know whether the order is ascending, hence the negation here and in
  // OnColumnClick.
  if (sortColumn_ >= 0) list_->ShowSortIndicator(sortColumn_, !descending_);

  status_ = new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE);
  gauge_ = new wxGauge(panel, wxID_ANY, 1000, wxDefaultPosition, wxSize(160, -1));
  gauge_->Hide();
  addFolder_ = new wxButton(panel, wxID_ANY, "&Add Folder...");
  removeFolder_ = new wxButton(panel, wxID_ANY, "Re&move Folder");
  rescan_ = new wxButton(panel, wxID_ANY, "&Rescan");
  cancel_ = new wxButton(panel, wxID_ANY, "&Cancel");
  cancel_->Hide();
  problems_ = new wxButton(panel, wxID_ANY, "&Problems");

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(addFolder_, 0, wxRIGHT, 6);
  buttons->Add(removeFolder_, 0, wxRIGHT, 6);
  buttons->Add(rescan_, 0, wxRIGHT, 6);
  buttons->Add(problems_, 0, wxRIGHT, 6);
  buttons->AddStretchSpacer();
  buttons->Add(gauge_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  buttons->Add(cancel_, 0);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(search_, 0, wxEXPAND | wxALL, 6);
  column->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
  column->Add(status_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
  column->Add(buttons, 0, wxEXPAND | wxALL, 6);
  panel->SetSizer(column);
  SetMinSize(wxSize(480, 300));
  // The window takes ownership of the drop target. Dropped folders go through the same AddFolder
  // as the button's.
  SetDropTarget(new FolderDrop([this](const std::string& path) { AddFolder(path); }));
}

void CLibraryDlg::BindEvents() {
  Bind(wxEVT_TIMER, &CLibraryDlg::OnTimer, this, kTimerId);
  Bind(wxEVT_CLOSE_WINDOW, &CLibraryDlg::OnClose, this);
  // Another program (sorvel --library) may have changed the library meanwhile.
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
    // During a scan the timer reads the results again by itself, so activation need not.
    if (event.GetActive() && !scanning_) Search();
    event.Skip();
  });
  search_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Search(); });
  search_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) {
    const long selected = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // With nothing selected, Enter plays the first result; PlayRow ignores row 0 of an empty list.
    PlayRow(selected >= 0 ? selected : 0);
  });
  // Down in the search box goes to the results.
  search_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_DOWN || ids_.empty()) {
      event.Skip();
      return;
    }
    list_->SetFocus();
    list_->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  });
  list_->Bind(wxEVT_LIST_COL_CLICK, &CLibraryDlg::OnColumnClick, this);
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CLibraryDlg::OnActivated, this);
  addFolder_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddFolderCommand(); });
  removeFolder_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveFolderCommand(); });
  rescan_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StartScan(); });
  cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CancelScan(); });
  problems_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowProblems(); });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
      Close();
      return;
    }
    if (event.GetKeyCode() == 'F' && event.GetModifiers() == wxMOD_CONTROL) {
      search_->SetFocus();
      search_->SelectAll();
      return;
    }
    // The key goes on to the control that has the focus and no further: left to climb to the
    // player window that owns this one, it would be taken by the player's own keys (Enter does
    // nothing there).
    event.StopPropagation();
    event.Skip();
  });
}

void CLibraryDlg::PlaceWindow() {
  const int width = settings_.GetProfileInt(kSettingsSection, "LibraryWidth", 0);
  const int height = settings_.GetProfileInt(kSettingsSection, "LibraryHeight", 0);
  // Sizes below 200 by 150, including the 0 of a missing setting, keep the size given in the
  // constructor.
  if (width >= 200 && height >= 150) SetSize(width, height);
  // The position is tested as text because 0 is a valid coordinate: only an empty "LibraryLeft"
  // means that no place was saved.
  if (settings_.GetProfileString(kSettingsSection, "LibraryLeft", "").empty()) {
    Centre();
  } else {
    Move(settings_.GetProfileInt(kSettingsSection, "LibraryLeft", 0),
         settings_.GetProfileInt(kSettingsSection, "LibraryTop", 0));
  }
}

// Writes what PlaceWindow and CreateControls read back. The widths are joined in column order, so
// the defaults would be stored as "220,200,140,60,50,320". It needs the list control, so OnClose
// calls it before the window is destroyed.
void CLibraryDlg::SaveWindowPlace() {
  std::string widths;
  for (int c = 0; c < kColumns; ++c) {
    if (c) widths += ',';
    widths += std::to_string(list_->GetColumnWidth(c));
  }
  const wxRect place = GetRect();
  // clang-format off
  const std::vector<ProfileChange> changes = {
      {"LibraryLeft", std::to_string(place.x)},      {"LibraryTop", std::to_string(place.y)},
      {"LibraryWidth", std::to_string(place.width)}, {"LibraryHeight", std::to_string(place.height)},
      {"LibraryColumns", widths},                    {"LibrarySort", std::to_string(sortColumn_)},
      {"LibrarySortDown", descending_ ? "1" : "0"},
  };
  // clang-format on
  settings_.WriteProfileStrings(kSettingsSection, changes);
}

// Gives one cell's text, reading the whole song on the first request for its row and keeping all
// six cells under the song's id. A row outside the results gives an empty text.
wxString CLibraryDlg::CellText(long row, long column) const {
  if (row < 0 || static_cast<size_t>(row) >= ids_.size() || column < 0 || column >= kColumns) return {};
  const int64_t id = ids_[static_cast<size_t>(row)];
  auto it = rows_.find(id);
  if (it == rows_.end()) {
    // A screenful of rows is a few dozen; the cache only has to outlast a scroll.
    if (rows_.size() > 4096) rows_.clear();
    std::array<wxString, kColumns> cells;
    // A song no longer in the store leaves its cells empty, and they are kept like that until the
    // next Search clears the cache.
    if (const auto song = store_->Song(id)) {
      cells[0] = FromUtf8(library::ShownTitle(*song));
      cells[1] = FromUtf8(song->tags.game);
      cells[2] = FromUtf8(song->tags.artist);
      cells[3] = FromUtf8(library::LengthText(song->tags.lengthSeconds));
      // Disc 2, track 5 shows as "2.5", track 5 without a disc as "5", and a song without a track
      // number shows nothing.
      if (song->tags.ostTrack > 0) {
        cells[4] = song->tags.ostDisc > 0 ? wxString::Format("%d.%d", song->tags.ostDisc, song->tags.ostTrack)
                                          : wxString::Format("%d", song->tags.ostTrack);
      }
      cells[5] = FromUtf8(
          library::DisplayText(song->InSet() ? BaseName(song->path) + ": " + song->entry : BaseName(song->path)));
    }
    it = rows_.emplace(id, std::move(cells)).first;
  }
  return it->second[static_cast<size_t>(column)];
}

// Reads the results again for the present search text and order. The cached rows are dropped too,
// as a scan may have changed the songs behind the same ids.
void CLibraryDlg::Search() {
  library::SearchRequest request;
  request.text = ToUtf8(search_->GetValue());
  request.sort = sortColumn_ >= 0 ? kColumnSorts[sortColumn_] : SortColumn::kDefault;
  request.descending = descending_;
  ids_ = store_->SearchIds(request);
  rows_.clear();
  list_->SetItemCount(static_cast<long>(ids_.size()));
  // The number of results may be the same as before while the songs differ, so the rows are
  // redrawn in any case.
  list_->Refresh();
  if (!ids_.empty() && list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) < 0) {
    list_->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }
  // A running scan uses the status line for its progress; the counts return when FinishScan
  // searches again.
  if (!scanning_) ShowStatus();
}

// Sets the counts and also which buttons can be used, so it has to run after scanning_ changes.
// With a search text the line reads, for example, "12 of 340 songs in 2 folders".
void CLibraryDlg::ShowStatus() {
  const int64_t songs = store_->SongCount();
  const size_t folders = store_->Folders().size();
  std::string text = library::CountText(songs) + (songs == 1 ? " song" : " songs") + " in " +
                     library::CountText(static_cast<int64_t>(folders)) + (folders == 1 ? " folder" : " folders");
  if (!search_->GetValue().empty()) text = library::CountText(static_cast<int64_t>(ids_.size())) + " of " + text;
  status_->SetLabel(FromUtf8(text));
  const size_t problems = store_->Problems().size();
  problems_->SetLabel(problems ? wxString::Format("&Problems (%zu)", problems) : wxString("&Problems"));
  problems_->Enable(problems > 0);
  removeFolder_->Enable(folders > 0 && !scanning_);
  rescan_->Enable(!scanning_);
  addFolder_->Enable(!scanning_);
  // The labels have changed length, so the row of buttons is laid out again.
  status_->GetParent()->Layout();
}

// Plays a row by writing its path to "PlaySPC". For a song inside an archive this is the path of
// the extracted file; if extraction fails, nothing is written and the song playing before stays
// the current one.
void CLibraryDlg::PlayRow(long row) {
  if (row < 0 || static_cast<size_t>(row) >= ids_.size()) return;
  const auto song = store_->Song(ids_[static_cast<size_t>(row)]);
  if (!song) return;
  std::string path = song->path;
  if (song->InSet()) {
    // As the playlist does: the entry goes to the archive folder first and plays from there.
    playlist::LibArchiveReader reader;
    const playlist::ExtractOutcome extracted =
        reader.ExtractFromArchive(song->path, song->entry, playlist::ArchiveDirectory(settings_));
    if (!extracted.Succeeded()) {
      wxMessageBox(FromUtf8(library::DisplayText(library::SongLocation(song->path, song->entry)) +
                            "\ncannot be played: " + playlist::DescribeArchiveResult(extracted.result)),
                   "Library", wxOK | wxICON_ERROR, this);
      return;
    }
    path = extracted.path.string();
  }
  // The id lets HandleNext find the song again after a new search or sort, when its row number no
  // longer holds. The path is what TakesNextRequests compares with "Label".
  playingId_ = song->id;
  handedPath_ = path;
  settings_.WriteProfileString(kSettingsSection, "PlaySPC", path);
  list_->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  list_->EnsureVisible(row);
}

void CLibraryDlg::HandleNext() {
  if (!TakesNextRequests()) return;
  const std::string request = settings_.GetProfileString(kSettingsSection, "Next", "");
  if (request.empty()) return;
  // Cleared before it is acted on, so that the next tick does not serve the same request again.
  // With no results it is used up and nothing plays.
  settings_.WriteProfileString(kSettingsSection, "Next", std::nullopt);
  if (ids_.empty()) return;
  // The results in their shown order, as they are now: the song playing may have left them
  // (another search), and then the first one follows.
  const auto at = std::find(ids_.begin(), ids_.end(), playingId_);
  long row = 0;
  if (at != ids_.end()) {
    const long current = static_cast<long>(at - ids_.begin());
    const long last = static_cast<long>(ids_.size()) - 1;
    // With three results and row 2 playing, "1" goes to row 0 and "2" to row 1. At row 0, "2"
    // stays there instead of wrapping, and any other request plays the current song again.
    if (request == "1")
      row = current == last ? 0 : current + 1;  // the last wraps, as the playlist's
    else if (request == "2")
      row = current > 0 ? current - 1 : 0;
    else
      row = current;
  }
  PlayRow(row);
}

void CLibraryDlg::AddFolder(const std::string& given) {
  std::error_code error;
  // The canonical path resolves links and "..", so one folder reached by two routes is stored
  // under one name. It also fails for a path that does not exist, which is reported here.
  const std::filesystem::path real = std::filesystem::canonical(given, error);
  if (error) {
    wxMessageBox(FromUtf8(given + ": " + error.message()), "Library", wxOK | wxICON_ERROR, this);
    return;
  }
  std::string message;
  if (!store_->AddFolder(real.string(), &message)) {
    wxMessageBox(FromUtf8("The folder cannot be added: " + message), "Library", wxOK | wxICON_ERROR, this);
    return;
  }
  ShowStatus();
  StartScan();
}

void CLibraryDlg::AddFolderCommand() {
  // The chooser opens where the last folder was added from (the home folder at first), not on
  // the desktop's list of recent files, which holds no folders to choose.
  std::string start = settings_.GetProfileString(kSettingsSection, "LibraryAddPath", "");
  if (start.empty()) start = playlist::HomeFolder().string();
  wxDirDialog dialog(this, "Add a folder to the library", FromUtf8(start), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  const std::string chosen(dialog.GetPath().fn_str());
  // The parent is remembered, not the folder itself: after choosing /music/games the chooser next
  // opens in /music, where its neighbours are.
  settings_.WriteProfileString(kSettingsSection, "LibraryAddPath",
                               std::filesystem::path(chosen).parent_path().string());
  AddFolder(chosen);
}

void CLibraryDlg::RemoveFolderCommand() {
  const std::vector<library::FolderInfo> folders = store_->Folders();
  if (folders.empty()) return;
  wxArrayString choices;
  for (const library::FolderInfo& folder : folders) {
    choices.Add(FromUtf8(library::DisplayText(folder.path) + "  (" + library::CountText(folder.songs) + " songs)"));
  }
  wxSingleChoiceDialog dialog(this, "Which folder should the library forget?", "Remove Folder", choices);
  if (dialog.ShowModal() != wxID_OK) return;
  // The choices were added in the order of `folders`, so the selected index picks the matching
  // entry. The same copy of the list is used for both, not a second reading of the store.
  store_->RemoveFolder(folders[static_cast<size_t>(dialog.GetSelection())].path);
  Search();
}

void CLibraryDlg::ShowProblems() {
  wxString text;
  for (const library::Problem& problem : store_->Problems()) {
    text += FromUtf8(library::DisplayText(library::SongLocation(problem.path, problem.entry)) + ": " + problem.reason) +
            "\n";
  }
  wxDialog dialog(this, wxID_ANY, "Problems", wxDefaultPosition, wxSize(720, 360),
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  auto* lines = new wxTextCtrl(&dialog, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(lines, 1, wxEXPAND | wxALL, 6);
  sizer->Add(dialog.CreateButtonSizer(wxOK), 0, wxEXPAND | wxALL, 6);
  dialog.SetSizer(sizer);
  dialog.ShowModal();
}

// Starts the scan thread unless one is running. scanning_ belongs to the window's side and stays
// set until FinishScan has joined the thread; assigning to scanThread_ while it is still joinable
// would end the program.
void CLibraryDlg::StartScan() {
  if (scanning_) return;
  scanning_ = true;
  scanCancel_ = false;
  scanDone_ = false;
  ticksSinceRefresh_ = 0;
  {
    std::lock_guard<std::mutex> lock(scanMutex_);
    scanProgress_ = {};
    scanSummary_ = {};
    scanOpenError_.clear();
  }
  gauge_->SetValue(0);
  gauge_->Show();
  cancel_->Show();
  status_->SetLabel("Scanning...");
  // Called with scanning_ already set, which disables Add, Remove and Rescan for the length of the
  // scan.
  ShowStatus();
  // The scan has a connection of its own: the window goes on searching while it writes.
  const std::filesystem::path path = store_->Path();
  scanThread_ = std::thread([this, path] {
    auto outcome = library::LibraryStore::Open(path);
    if (!outcome.store) {
      std::lock_guard<std::mutex> lock(scanMutex_);
      scanOpenError_ = outcome.message;
    } else {
      playlist::LibArchiveReader reader;
      library::ScanOptions options;
      // Runs on the scan thread, so it only stores a copy for OnTimer to show; wx controls may be
      // touched from the main thread alone.
      options.progress = [this](const library::ScanProgress& progress) {
        std::lock_guard<std::mutex> lock(scanMutex_);
        scanProgress_ = progress;
      };
      options.cancelled = [this] { return scanCancel_.load(); };
      // The mutex is taken only after the scan returns. Held during the scan, it would block the
      // progress callback, which locks it on this same thread.
      library::ScanSummary summary = library::ScanLibrary(*outcome.store, reader, options);
      std::lock_guard<std::mutex> lock(scanMutex_);
      scanSummary_ = std::move(summary);
    }
    // Set last, on success and failure alike, when the summary or the error is in place for
    // FinishScan to read.
    scanDone_ = true;
  });
}

// Only asks the scan to stop. The window stays in its scanning state until the thread has ended
// and a tick calls FinishScan.
void CLibraryDlg::CancelScan() {
  scanCancel_ = true;
  cancel_->Disable();
}

void CLibraryDlg::FinishScan() {
  if (scanThread_.joinable()) scanThread_.join();
  // Cleared before Search, which then also runs ShowStatus and so enables the folder buttons
  // again.
  scanning_ = false;
  gauge_->Hide();
  cancel_->Hide();
  // CancelScan may have disabled the button; the next scan needs it usable.
  cancel_->Enable();
  Search();
  std::string error;
  {
    std::lock_guard<std::mutex> lock(scanMutex_);
    // Copied under the lock and shown after it is released, so the mutex is not held while the
    // message box waits for the user.
    error = !scanOpenError_.empty() ? scanOpenError_ : scanSummary_.error;
  }
  if (!error.empty()) wxMessageBox(FromUtf8("The scan stopped: " + error), "Library", wxOK | wxICON_ERROR, this);
}

void CLibraryDlg::OnTimer(wxTimerEvent&) {
  // Comes before the scanning test, as requests are answered whether or not a scan is running.
  HandleNext();
  if (!scanning_) return;
  if (scanDone_) {
    FinishScan();
    return;
  }
  library::ScanProgress progress;
  {
    std::lock_guard<std::mutex> lock(scanMutex_);
    progress = scanProgress_;
  }
  // A total of 0 means the amount of work is not known yet, so the gauge only pulses; this also
  // keeps the division below from dividing by zero.
  if (progress.total == 0) {
    gauge_->Pulse();
    status_->SetLabel(FromUtf8("Scanning: " + progress.name));
  } else {
    // The gauge runs from 0 to 1000: 30 of 120 done sets it to 250.
    gauge_->SetValue(static_cast<int>(progress.done * 1000 / progress.total));
    status_->SetLabel(FromUtf8("Scanning " + library::CountText(static_cast<int64_t>(progress.done)) + " of " +
                               library::CountText(static_cast<int64_t>(progress.total)) + ": " +
                               BaseName(progress.name)));
  }
  // Songs show up as the scan finds them.
  if (++ticksSinceRefresh_ >= kRefreshTicks) {
    ticksSinceRefresh_ = 0;
    Search();
  }
}

// Saves the layout while the controls still exist, then stops the timer and waits for the scan to
// notice the cancel flag. The join can hold the window for a moment, but Destroy must not run
// while the thread still uses it.
void CLibraryDlg::OnClose(wxCloseEvent&) {
  SaveWindowPlace();
  CancelScan();
  timer_.Stop();
  if (scanThread_.joinable()) scanThread_.join();
  Destroy();
}

void CLibraryDlg::OnColumnClick(wxListEvent& event) {
  const int column = event.GetColumn();
  if (column < 0 || column >= kColumns) return;
  // A second click on the same column turns the order round; another column starts ascending.
  descending_ = column == sortColumn_ ? !descending_ : false;
  sortColumn_ = column;
  list_->ShowSortIndicator(sortColumn_, !descending_);
  Search();
  settings_.WriteProfileStrings(
      kSettingsSection, {{"LibrarySort", std::to_string(sortColumn_)}, {"LibrarySortDown", descending_ ? "1" : "0"}});
}

void CLibraryDlg::OnActivated(wxListEvent& event) { PlayRow(event.GetIndex()); }

}  // namespace sorvel::ui
