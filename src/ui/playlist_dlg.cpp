/*
 * Runs the playlist window, which draws its own caption strip, lists a folder or an opened archive
 * and hands the user's choices to model_. The constructor builds the controls and binds the
 * events; InitDialog must follow it to fill the list, place the window and start the timer.
 * Commands change model_ first, then its path text, rows and selection are copied back to the
 * controls. Resizing, painting and hit-testing take their rectangles from one layout function, so
 * what is drawn and what can be grabbed stay together. Closing hides the window and stores its
 * place, while Dismiss destroys it.
 */
#include "playlist_dlg.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <sstream>

#include "playlist/playable_name.h"
#include "playlist/temp_folder.h"
#include "settings/settings_store.h"
#include "folder_dialog.h"
#include "library_dlg.h"
#include "picture_button.h"
#include "player_rules.h"
#include "skin_art.h"

namespace sorvel::ui {

namespace {

const wxColour kTextColour(88, 250, 0);
constexpr char kProgramTitle[] = "Sorvel";
constexpr char kWindowTitle[] = "Playlist";
constexpr int kTimerId = 1;
constexpr int kTimerPeriodMs = 100;
constexpr int kCmdSetTempDir = 2000;

// Control ids of template 188.
enum : int {
  // OnButton is bound without an id and tells the four buttons apart by these values.
  kIdClose = 1043,
  kIdPath = 1048,
  kIdList = 1056,
  kIdSelectDirectory = 1029,
  kIdOpenRar = 1053,
  kIdDeleteTemp = 1094,
};

// The size the template gives the window, and the size a too small window snaps to.
constexpr int kTemplateWidth = 300, kTemplateHeight = 400;
// Both values lie above the limits in PlaylistSizeTooSmall (120 and 50) with room for the frame's
// borders, so the size event caused by the snap does not ask for another one.
constexpr int kSnapWidth = 350, kSnapHeight = 100;

constexpr char kHelpText[] = "Click on Select Directory to load a directory, and double click to play the file.";
constexpr char kHelpCaption[] = "Need Help?";
constexpr char kOpenRarTitle[] = "Please select a RAR file.";
// The common dialog's "*.rar;" and closing "||" have no counterpart in wx's filter text.
constexpr char kTempDirSetText[] = "RAR temp directory set to ";

// The model and the settings hold UTF-8 in std::string, wx holds wxString; text crosses between
// them through this pair.
wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }
std::string ToUtf8(const wxString& text) { return std::string(text.utf8_str()); }

// An exact match: "01", " 1" and an empty text all count as off.
bool TextIsOne(const std::string& text) { return text.size() == 1 && text[0] == '1'; }

// A picture of the program's artwork (see ArtFolder); without it the strip is drawn plainly.
wxImage LoadPicture(const char* name) {
  // An invalid bitmap must not be converted, so a missing picture comes back as an invalid
  // wxImage, and the drawing code tests IsOk to choose its plain substitute.
  const wxBitmap bitmap = ArtBitmap(name);
  return bitmap.IsOk() ? bitmap.ConvertToImage() : wxImage();
}

// `picture` centred in `slot`; a picture larger than its slot is cut to it around its middle,
// as the strip pictures are drawn taller than the strip and their lettering sits in the middle.
void DrawCentred(wxDC& dc, const wxImage& picture, const wxRect& slot) {
  // GetSubImage needs a non-empty rectangle inside the picture; this guard and the two minimums
  // below provide it. A slot can reach zero or negative width when the window is very narrow.
  if (!picture.IsOk() || slot.width <= 0 || slot.height <= 0) return;
  const int w = std::min(picture.GetWidth(), slot.width);
  const int h = std::min(picture.GetHeight(), slot.height);
  // Each axis is cut or centred on its own. For a 10-pixel-high slot, a 14-pixel-high picture
  // loses (14 - 10) / 2 = 2 rows at the top and 2 at the bottom. A 5-pixel-wide picture in a
  // 9-pixel-wide slot is kept whole and drawn 2 pixels in.
  const wxImage part = picture.GetSubImage(wxRect((picture.GetWidth() - w) / 2, (picture.GetHeight() - h) / 2, w, h));
  dc.DrawBitmap(wxBitmap(part), slot.x + (slot.width - w) / 2, slot.y + (slot.height - h) / 2);
}

// The close button's faces, drawn when the pictures are missing: a cross on a dark square.
wxBitmap CloseFace(const wxImage& picture, bool pressed) {
  if (picture.IsOk()) return wxBitmap(picture);
  // The same 9 x 9 pixels as the close slot in PlaylistLayoutFor.
  wxBitmap face(9, 9);
  wxMemoryDC dc(face);
  dc.SetBackground(wxBrush(pressed ? wxColour(90, 20, 20) : wxColour(50, 56, 64)));
  dc.Clear();
  dc.SetPen(wxPen(wxColour(230, 80, 60)));
  // A wx line leaves out its end point, so both strokes cover pixels 1 to 7 and cross at (4, 4).
  dc.DrawLine(1, 1, 8, 8);
  dc.DrawLine(1, 7, 8, 0);
  // The bitmap has to leave the DC before it is returned, because the DC is destroyed only after
  // the return value has been made.
  dc.SelectObject(wxNullBitmap);
  return face;
}

// Files dragged from the file manager.
class PlaylistDropTarget : public wxFileDropTarget {
 public:
  explicit PlaylistDropTarget(CPlaylistDlg& window) : window_(window) {}
  // Copies the names and queues the work, so the drag and drop operation can end before songs or
  // folders are handled. Returning true accepts the drop before any path has been classified.
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
    std::vector<std::string> paths;
    for (const wxString& name : names) paths.push_back(ToUtf8(name));
    CPlaylistDlg* window = &window_;
    window->CallAfter([window, paths] { window->DropFiles(paths); });
    return true;
  }

 private:
  CPlaylistDlg& window_;
};

}  // namespace

// Places everything for a client area of cx by cy pixels: the strip at the top, the path field and
// list below it, the buttons and logo along the bottom. At 300 x 400 the band runs from x = 8 to
// 268, where the right edge piece begins, and the close button starts at 289, where that piece
// ends.
PlaylistLayout PlaylistLayoutFor(int cx, int cy) {
  PlaylistLayout l;
  l.leftEdge = wxRect(0, 2, 9, 10);
  l.rightEdge = wxRect(cx - 32, 2, 21, 10);
  l.title = wxRect(cx / 2 - 45, 2, 91, 10);
  l.band = wxRect(8, 2, cx - 40, 10);
  // The list ends at cy - 25, three pixels above the buttons. At 300 x 400 it is 295 x 345 and
  // spans y = 30 to 375, with the buttons at 378.
  l.list = wxRect(5, 30, cx - 5, cy - 55);
  l.logo = wxRect(cx - 45, cy - 18, 43, 16);
  l.selectDirectory = wxRect(2, cy - 22, 85, 22);
  l.openRar = wxRect(90, cy - 22, 85, 22);
  l.deleteTemp = wxRect(178, cy - 22, 85, 22);
  l.close = wxRect(cx - 11, 2, 9, 9);
  l.path = wxRect(5, 15, cx - 10, 16);
  return l;
}

// One short side is enough, and the limits themselves count as too small: 120 x 300 is refused,
// 121 x 51 is accepted.
bool PlaylistSizeTooSmall(int cx, int cy) { return cx <= 120 || cy <= 50; }

// Leaves the window hidden and the list empty until InitDialog runs. The owner must not be null,
// as wxFRAME_FLOAT_ON_PARENT requires a parent.
CPlaylistDlg::CPlaylistDlg(wxWindow* owner, SettingsStore& settings)
    : settings_(settings), model_(settings_, archives_), timer_(this, kTimerId) {
  Create(owner, wxID_ANY, kWindowTitle, wxDefaultPosition, wxSize(kTemplateWidth, kTemplateHeight),
         wxBORDER_NONE | wxRESIZE_BORDER | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT | wxCLIP_CHILDREN);
  // wxAutoBufferedPaintDC in OnPaint requires this style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(*wxBLACK);
  SetForegroundColour(kTextColour);
  // The controls have to exist before the events are bound, since OnSize moves them.
  CreateControls();
  BindEvents();
  // The window takes ownership of the drop target, so the reference the target holds does not
  // outlive the window.
  SetDropTarget(new PlaylistDropTarget(*this));
}

// Saves the selection when the window is destroyed without Dismiss, for example together with its
// owner; after Dismiss it has already been saved.
CPlaylistDlg::~CPlaylistDlg() {
  timer_.Stop();
  if (!dismissed_) model_.SaveSelection();
}

void CPlaylistDlg::CreateControls() {
  const PlaylistLayout l = PlaylistLayoutFor(kTemplateWidth, kTemplateHeight);
  // Created without faces; InitDialog supplies them once the pictures are loaded.
  close_ = new CPictureButton(this, kIdClose, l.close, wxBitmap(), wxBitmap());
  path_ = new wxTextCtrl(this, kIdPath, wxEmptyString, l.path.GetPosition(), l.path.GetSize(),
                         wxBORDER_NONE | wxTE_PROCESS_ENTER);
  list_ = new wxListBox(this, kIdList, l.list.GetPosition(), l.list.GetSize(), 0, nullptr,
                        wxLB_SINGLE | wxLB_NEEDED_SB | wxBORDER_NONE);
  selectDirectory_ = new wxButton(this, kIdSelectDirectory, "Select Directory", l.selectDirectory.GetPosition(),
                                  l.selectDirectory.GetSize());
  openRar_ = new wxButton(this, kIdOpenRar, "Open RAR", l.openRar.GetPosition(), l.openRar.GetSize());
  deleteTemp_ = new wxButton(this, kIdDeleteTemp, "Delete Temp", l.deleteTemp.GetPosition(), l.deleteTemp.GetSize());
  // Every control: black ground, green text.
  for (wxWindow* control : std::initializer_list<wxWindow*>{path_, list_, selectDirectory_, openRar_, deleteTemp_}) {
    control->SetBackgroundColour(*wxBLACK);
    control->SetForegroundColour(kTextColour);
    control->SetFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS));
  }
  // Has to follow the loop above, which also gives these three buttons the 8-point font; in the
  // other order the 7 points would be lost.
  for (wxWindow* button : std::initializer_list<wxWindow*>{selectDirectory_, openRar_, deleteTemp_}) {
    button->SetFont(wxFontInfo(7).Family(wxFONTFAMILY_SWISS));
  }
}

void CPlaylistDlg::BindEvents() {
  Bind(wxEVT_TIMER, &CPlaylistDlg::OnTimer, this, kTimerId);
  Bind(wxEVT_SIZE, &CPlaylistDlg::OnSize, this);
  Bind(wxEVT_PAINT, &CPlaylistDlg::OnPaint, this);
  Bind(wxEVT_ACTIVATE, &CPlaylistDlg::OnActivate, this);
  // The character hook reaches the window before the focused control handles the key, so Enter,
  // Escape and F1 work from the path field and the list alike.
  Bind(wxEVT_CHAR_HOOK, &CPlaylistDlg::OnCharHook, this);
  Bind(wxEVT_BUTTON, &CPlaylistDlg::OnButton, this);
  Bind(wxEVT_LISTBOX, &CPlaylistDlg::OnListSelect, this, kIdList);
  Bind(wxEVT_LISTBOX_DCLICK, &CPlaylistDlg::OnListDoubleClick, this, kIdList);
  Bind(wxEVT_LEFT_DOWN, &CPlaylistDlg::OnLeftDown, this);
  Bind(wxEVT_MOTION, &CPlaylistDlg::OnMotion, this);
  Bind(wxEVT_LEFT_UP, &CPlaylistDlg::OnLeftUp, this);
  Bind(wxEVT_RIGHT_DOWN, &CPlaylistDlg::OnRightDown, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CPlaylistDlg::OnCaptureLost, this);
  Bind(wxEVT_CLOSE_WINDOW, &CPlaylistDlg::OnClose, this);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { SetTempDir(); }, kCmdSetTempDir);
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    // The stored place is applied again once the window manager has mapped the window.
    if (event.IsShown() && !placed_)
      CallAfter([this] {
        // Marks the second placing as done, so that showing the window again after the close
        // button has hidden it does not move it.
        placed_ = true;
        PlaceWindow();
      });
    event.Skip();
  });
}

// Brings a constructed window to life. The model is initialised before its path and rows are read,
// and the window is placed while still hidden, when OnSize does not apply the minimum size.
void CPlaylistDlg::InitDialog() {
  // 1 and 6. The strip pictures and the close button's.
  LoadStripPictures();
  close_->SetPictures(CloseFace(LoadPicture("B"), false), CloseFace(LoadPicture("BDOWN"), true));

  // 2, 3 and 7. A stale "Next" goes; the archive reader; the folder or archive listed.
  model_.Initialise();
  openRar_->Show(model_.ArchivesAvailable());
  // ChangeValue, unlike SetValue, raises no text event.
  path_->ChangeValue(FromUtf8(model_.PathFieldText()));
  ShowRows();

  // 4. The place and size.
  PlaceWindow();

  // 5. Tooltips.
  ApplyTooltips();

  // 6. The 100 ms timer.
  timer_.Start(kTimerPeriodMs);

  Show();
  Raise();

  // A file drag cannot be synthesised on a test display: a test hands the playlist its drop
  // (one path per line) once, when the playlist first opens.
  if (const char* list = std::getenv("SORVEL_TEST_PLAYLIST_DROP_FILES")) {
    std::vector<std::string> paths;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) paths.push_back(line);
    }
    // The variable is removed after its lines have been copied, because `list` points into the
    // environment. Without the removal a later call in the same process would repeat the drop.
    unsetenv("SORVEL_TEST_PLAYLIST_DROP_FILES");
    CallAfter([this, paths] { DropFiles(paths); });
  }
}

// Ends the window for good, where CloseButton only hides it. The flag makes a second call do
// nothing and tells the destructor that the selection is saved. Destroy may delete the window
// later, so the timer is stopped here first.
void CPlaylistDlg::Dismiss() {
  if (dismissed_) return;
  dismissed_ = true;
  timer_.Stop();
  model_.SaveSelection();
  Destroy();
}

void CPlaylistDlg::LoadStripPictures() {
  // Both sets are loaded at once, and OnPaint picks one by active_, so a change of activation
  // needs only a repaint.
  activeStrip_ = {LoadPicture("LeftEdge"), LoadPicture("MainTitle"), LoadPicture("RightEdge"), LoadPicture("303")};
  inactiveStrip_ = {LoadPicture("LeftEdge1"), LoadPicture("MainTitle1"), LoadPicture("RightEdge1"), LoadPicture("305")};
}

void CPlaylistDlg::ApplyTooltips() {
  // Tooltips are on when the setting is absent. The off branch removes them explicitly, so calling
  // this again after a change of the setting takes effect.
  if (!TextIsOne(settings_.GetProfileString(kSettingsSection, "ShowTools", "1"))) {
    for (wxWindow* control : std::initializer_list<wxWindow*>{path_, list_, selectDirectory_, close_}) {
      control->UnsetToolTip();
    }
    return;
  }
  path_->SetToolTip("Current directory");
  list_->SetToolTip("List of the contents of the Directory '*.spc'");
  selectDirectory_->SetToolTip("Select a directory.");
  close_->SetToolTip("Close");
}

// Stored values below 5 count as no position. With a vertical value of 5 or more the stored
// position and size are both used: vert 120, horz 40, width 6, height 400 gives a 300 x 400 window
// at (40, 120). With both below 5 the window is centred on its owner. With only the horizontal
// value at 5 or more it is not moved.
void CPlaylistDlg::PlaceWindow() {
  const int vert = settings_.GetProfileInt(kSettingsSection, "PlayListVert", 0);
  const int horz = settings_.GetProfileInt(kSettingsSection, "PlayListHorz", 0);
  int height = settings_.GetProfileInt(kSettingsSection, "PlayListHeight", 0);
  int width = settings_.GetProfileInt(kSettingsSection, "PlayListWidth", 0);
  // Tests the stored width before the next line replaces small values; a width of 0 stands for no
  // stored size.
  if (width == 0) SetSize(kTemplateWidth, kTemplateHeight);
  if (width < 10) width = 300;
  if (height < 10) height = 300;
  if (vert >= 5) {
    SetSize(horz, vert, width, height);
  } else if (horz < 5) {
    CentreOnParent(wxBOTH);
  }
  // Otherwise the window stays where it was put.
}

void CPlaylistDlg::LayOut(int cx, int cy) {
  const PlaylistLayout l = PlaylistLayoutFor(cx, cy);
  close_->SetSize(l.close);
  path_->SetSize(l.path);
  list_->SetSize(l.list);
  selectDirectory_->SetSize(l.selectDirectory);
  openRar_->SetSize(l.openRar);
  deleteTemp_->SetSize(l.deleteTemp);
  // The strip and the logo move with the size, so the whole window is repainted; OnPaint clears
  // the ground itself, hence no erase.
  Refresh(false);
}

// Rows are added in the model's order without leaving any out, so a list index is also a model
// row, which the selection handlers rely on. Set drops the list's selection, so it is put back
// afterwards.
void CPlaylistDlg::ShowRows() {
  wxArrayString rows;
  for (const std::string& row : model_.Rows()) rows.Add(FromUtf8(row));
  list_->Set(rows);
  ShowSelection();
}

void CPlaylistDlg::ShowSelection() {
  const int row = model_.Selection();
  // A row that is negative or past the end clears the selection. Setting it from code raises no
  // list event, so OnListSelect does not send it back to the model.
  if (row >= 0 && static_cast<unsigned>(row) < list_->GetCount()) {
    list_->SetSelection(row);
    list_->EnsureVisible(row);
  } else {
    list_->SetSelection(wxNOT_FOUND);
  }
}

// The size is the client size noted by the latest OnSize, the position is read now; PlaceWindow
// reads the same four keys.
void CPlaylistDlg::SaveWindowPlace() {
  settings_.WriteProfileInt(kSettingsSection, "PlayListHeight", height_);
  settings_.WriteProfileInt(kSettingsSection, "PlayListWidth", width_);
  const wxPoint where = GetPosition();
  settings_.WriteProfileInt(kSettingsSection, "PlayListVert", where.y);
  settings_.WriteProfileInt(kSettingsSection, "PlayListHorz", where.x);
}

// --- Commands -------------------------------------------------------------------

void CPlaylistDlg::PlaySelection() {
  model_.PlaySelection();
  ShowSelection();
}

void CPlaylistDlg::PlayFirstRow() {
  model_.Select(0);
  PlaySelection();
}

void CPlaylistDlg::SelectDirectory() {
  CFolderDialog dialog(this);
  // An opened archive is not a folder to start from, so in archive mode the dialog gets no initial
  // selection.
  dialog.initialSelection = model_.ArchiveMode() ? std::string() : model_.CurrentFolder();
  const std::optional<std::string> chosen = dialog.ShowModal();
  if (!chosen) return;
  model_.SelectDirectory(*chosen);
  path_->ChangeValue(FromUtf8(model_.PathFieldText()));
  ShowRows();
}

void CPlaylistDlg::OpenRar() {
  // The player's skin chooser reads this same key and stores its last folder there; here it is
  // only read.
  const std::string folder = settings_.GetProfileString(kSettingsSection, "Path", "");
  // The pattern "*.rar" reaches the chooser as "*.[rR][aA][rR]", so a name in capitals is listed
  // too.
  wxFileDialog dialog(this, kOpenRarTitle, FromUtf8(folder), wxEmptyString, FromUtf8(CaseFreeWildcard(kOpenRarFilter)),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  const std::string archive = ToUtf8(dialog.GetPath());
  // The path field and rows are refreshed before the result is looked at, so they show the model's
  // state after a failure as well.
  const playlist::ArchiveResult result = model_.OpenArchive(archive);
  path_->ChangeValue(FromUtf8(model_.PathFieldText()));
  ShowRows();
  if (result != playlist::ArchiveResult::kOk) {
    // The rows read before the fault (if any) stay listed; the user learns why the rest is missing.
    wxMessageBox(FromUtf8(archive + ": " + playlist::DescribeArchiveResult(result)), kProgramTitle, wxOK | wxICON_ERROR,
                 this);
  } else if (const std::string skipped = playlist::DescribeSkipped(model_.Skipped()); !skipped.empty()) {
    wxMessageBox(FromUtf8(archive + ": " + skipped), kProgramTitle, wxOK | wxICON_WARNING, this);
  }
}

void CPlaylistDlg::DeleteTemp() {
  const int answer =
      wxMessageBox(playlist::kDeleteTempQuestion, kProgramTitle, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this);
  // No is the default answer, and anything but an explicit Yes leaves the files alone.
  if (answer != wxYES) return;
  const playlist::DeleteTempOutcome outcome = playlist::DeleteTemp(settings_);
  // The failure flag only chooses the icon; the wording comes from the outcome, and an empty
  // caption falls back to the program's title.
  const bool failed = outcome.trash.result == playlist::TrashResult::kFailed;
  wxMessageBox(FromUtf8(outcome.message), outcome.caption.empty() ? wxString(kProgramTitle) : FromUtf8(outcome.caption),
               wxOK | (failed ? wxICON_ERROR : wxICON_INFORMATION), this);
}

void CPlaylistDlg::SetTempDir() {
  CFolderDialog dialog(this);
  const std::optional<std::string> chosen = dialog.ShowModal();
  if (!chosen) return;
  // The folder stored is derived from the chosen one, and the message names the derived folder.
  const std::string folder = playlist::ArchiveDirectoryForChosenFolder(*chosen);
  settings_.WriteProfileString(kSettingsSection, "ArchiveDirectory", folder);
  wxMessageBox(FromUtf8(kTempDirSetText + folder), kProgramTitle, wxOK | wxICON_INFORMATION, this);
}

// Hides the window but keeps it and its model. The timer goes on running, so requests for the next
// song are still answered while the window is hidden.
void CPlaylistDlg::CloseButton() {
  Hide();
  settings_.WriteProfileInt(kSettingsSection, "PlayListHeight", height_);
  settings_.WriteProfileInt(kSettingsSection, "PlayListWidth", width_);
  const int row = list_->GetSelection();
  // The list's row goes to the model first, because SaveSelection takes no row and relies on what
  // the model holds. No selection is passed as -1.
  model_.Select(row == wxNOT_FOUND ? -1 : row);
  model_.SaveSelection();
  const wxPoint where = GetPosition();
  settings_.WriteProfileInt(kSettingsSection, "PlayListVert", where.y);
  settings_.WriteProfileInt(kSettingsSection, "PlayListHorz", where.x);
}

void CPlaylistDlg::EnterKey() {
  // Compared before the model handles the key, which may change its current folder. If the field
  // still names the listed folder, ignoring case, the rows stay and only the selection is
  // refreshed.
  const bool sameFolder = playlist::EqualsIgnoringCase(ToUtf8(path_->GetValue()), model_.CurrentFolder());
  model_.EnterKey(ToUtf8(path_->GetValue()));
  if (sameFolder) {
    ShowSelection();
  } else {
    ShowRows();
  }
}

void CPlaylistDlg::EscapeKey() {
  SaveWindowPlace();
  CloseButton();
}

// Paths are handled in the order given. A folder refreshes the rows at once, a song leaves the
// listing as it is, and the path field ends up showing the last path, even an ignored one.
void CPlaylistDlg::DropFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    switch (playlist::ClassifyDroppedName(path)) {
      case playlist::DroppedKind::kSong: model_.DropSong(path); break;
      case playlist::DroppedKind::kIgnored: break;
      case playlist::DroppedKind::kFolder:
        model_.DropFolder(path);
        ShowRows();
        break;
    }
    path_->ChangeValue(FromUtf8(path));
  }
}

// --- Window messages --------------------------------------------------------------

void CPlaylistDlg::OnTimer(wxTimerEvent&) {
  // A song played from the Library window steps through the library's results instead.
  if (CLibraryDlg::TakesNextRequests()) return;
  // The selection is refreshed only when a request was handled; doing it on each tick would keep
  // scrolling the list back to the selected row.
  if (model_.HandleNext()) ShowSelection();
}

void CPlaylistDlg::OnSize(wxSizeEvent& event) {
  const wxSize client = GetClientSize();
  // Sizes the window passes through before it is mapped are not the user's.
  if (IsShown() && PlaylistSizeTooSmall(client.x, client.y)) {
    // Queued, because resizing here would re-enter this handler.
    CallAfter([this] { SetSize(kSnapWidth, kSnapHeight); });
  }
  // Stored for a too small size as well; the queued snap causes another size event, which replaces
  // it.
  width_ = client.x;
  height_ = client.y;
  LayOut(client.x, client.y);
  event.Skip();
}

void CPlaylistDlg::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(*wxBLACK_BRUSH);
  dc.Clear();
  const wxSize client = GetClientSize();
  const PlaylistLayout l = PlaylistLayoutFor(client.x, client.y);
  const StripPictures& strip = active_ ? activeStrip_ : inactiveStrip_;

  // The caption band: the 1-pixel-wide ribs stretched along the strip.
  if (strip.band.IsOk() && l.band.width > 0) {
    // The band is drawn first, since the edge pieces and the title lie on top of it.
    dc.DrawBitmap(wxBitmap(strip.band.Scale(l.band.width, l.band.height)), l.band.GetPosition());
  } else {
    dc.GradientFillLinear(l.band, active_ ? wxColour(120, 130, 140) : wxColour(70, 74, 80), wxColour(30, 34, 40),
                          wxSOUTH);
  }
  // One missing piece is enough to replace all three with plain lettering, so the two styles are
  // not mixed.
  if (strip.leftEdge.IsOk() && strip.title.IsOk() && strip.rightEdge.IsOk()) {
    DrawCentred(dc, strip.leftEdge, l.leftEdge);
    DrawCentred(dc, strip.title, l.title);
    DrawCentred(dc, strip.rightEdge, l.rightEdge);
  } else {
    dc.SetTextForeground(active_ ? kTextColour : wxColour(140, 140, 140));
    dc.SetFont(wxFontInfo(7).Family(wxFONTFAMILY_SWISS).Bold());
    dc.DrawLabel("PLAYLIST", l.title, wxALIGN_CENTRE);
  }

  // The logo, which is also the grip that resizes the window.
  dc.SetPen(wxPen(wxColour(40, 120, 0)));
  dc.SetBrush(wxBrush(wxColour(0, 24, 0)));
  dc.DrawRectangle(l.logo);
  dc.SetTextForeground(kTextColour);
  dc.SetFont(wxFontInfo(6).Family(wxFONTFAMILY_SWISS).Bold());
  // Right-aligned: at the narrowest widths the "Delete Temp" button covers the logo's left end.
  dc.DrawLabel("SORVEL", l.logo.Deflate(2, 0), wxALIGN_RIGHT | wxALIGN_CENTRE_VERTICAL);
}

void CPlaylistDlg::OnActivate(wxActivateEvent& event) {
  active_ = event.GetActive();
  const wxSize client = GetClientSize();
  // The strip's pictures occupy rows 2 to 11, so repainting the top 13 rows shows the new state
  // without redrawing the rest.
  RefreshRect(wxRect(0, 0, client.x, 13), false);
  event.Skip();
}

// Handled keys return without Skip, so the focused control does not act on them too. Other keys
// must be skipped, or typing in the path field would stop working.
void CPlaylistDlg::OnCharHook(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: EnterKey(); return;
    case WXK_ESCAPE: EscapeKey(); return;
    case WXK_F1: wxMessageBox(kHelpText, kHelpCaption, wxOK, this); return;
    default: event.Skip();
  }
}

void CPlaylistDlg::OnButton(wxCommandEvent& event) {
  switch (event.GetId()) {
    case kIdClose: CloseButton(); break;
    case kIdSelectDirectory: SelectDirectory(); break;
    case kIdOpenRar: OpenRar(); break;
    case kIdDeleteTemp: DeleteTemp(); break;
    default: event.Skip(); break;
  }
}

// A single click only moves the model's selection; playing takes a double click or another
// command.
void CPlaylistDlg::OnListSelect(wxCommandEvent& event) { model_.Select(event.GetSelection()); }

void CPlaylistDlg::OnListDoubleClick(wxCommandEvent&) {
  const int row = list_->GetSelection();
  // A double click below the last row may find nothing selected.
  if (row == wxNOT_FOUND) return;
  model_.Select(row);
  PlaySelection();
}

void CPlaylistDlg::OnLeftDown(wxMouseEvent& event) {
  settings_.WriteProfileString(kSettingsSection, "PlayListView", "0");
  const wxSize client = GetClientSize();
  const PlaylistLayout l = PlaylistLayoutFor(client.x, client.y);
  // The logo is the grip that resizes the window; anywhere else outside the controls moves it.
  drag_ = l.logo.Contains(event.GetPosition()) ? Drag::kResize : Drag::kMove;
  // Where the button went down, not where the pointer is now: on a busy machine the press is
  // handled after the pointer has travelled on, and the drag would lose that stretch.
  const wxPoint pressed = ClientToScreen(event.GetPosition());
  // For a move, grab_ is the pointer's offset from the window's corner: a window at (100, 200)
  // pressed at screen point (130, 205) gives (30, 5). For a resize it is the pressed screen point
  // itself.
  grab_ = pressed - (drag_ == Drag::kMove ? GetPosition() : wxPoint());
  grabSize_ = GetSize();
  // Capture keeps the motion and the release coming when the pointer leaves the window; wx does
  // not allow capturing twice.
  if (!HasCapture()) CaptureMouse();
}

void CPlaylistDlg::OnMotion(wxMouseEvent& event) {
  // Without a drag, or with the button already up, motion only updates the cursor over the grip.
  if (drag_ == Drag::kNone || !event.LeftIsDown()) {
    const wxSize client = GetClientSize();
    const bool grip = PlaylistLayoutFor(client.x, client.y).logo.Contains(event.GetPosition());
    SetCursor(grip ? wxCursor(wxCURSOR_SIZENWSE) : wxNullCursor);
    return;
  }
  // Screen coordinates, because client coordinates shift along with the window being moved.
  const wxPoint mouse = wxGetMousePosition();
  if (drag_ == Drag::kMove) {
    Move(mouse - grab_);
  } else {
    const wxPoint delta = mouse - grab_;
    // Counted from the size at the press, so rounding or a snap does not add up: 300 x 400 grabbed
    // at (390, 590) and pulled to (410, 600) becomes 320 x 410.
    SetSize(grabSize_.x + delta.x, grabSize_.y + delta.y);
  }
}

void CPlaylistDlg::OnLeftUp(wxMouseEvent&) {
  drag_ = Drag::kNone;
  // The capture may already have been lost, and releasing a mouse that is not captured is an error
  // in wx.
  if (HasCapture()) ReleaseMouse();
}

// wx demands this handler from a window that captures the mouse. The capture is already gone here,
// so only the drag is ended.
void CPlaylistDlg::OnCaptureLost(wxMouseCaptureLostEvent&) { drag_ = Drag::kNone; }

void CPlaylistDlg::OnRightDown(wxMouseEvent& event) {
  // The choice of the extraction folder: the options dialog's "Set Temp Dir", offered here
  // beside "Delete Temp".
  wxMenu menu;
  menu.Append(kCmdSetTempDir, "Set Temp &Dir");
  // Returns once the menu is closed, so the local menu lives long enough; the choice arrives at
  // the handler bound to kCmdSetTempDir.
  PopupMenu(&menu, event.GetPosition());
}

void CPlaylistDlg::OnClose(wxCloseEvent& event) {
  // Closed by the window manager: hidden as by the close button, while the player lives.
  if (event.CanVeto() && !dismissed_) {
    event.Veto();
    CloseButton();
    return;
  }
  // Reached when the close cannot be refused, or after a dismissal, in which case Dismiss returns
  // at once.
  Dismiss();
}

}  // namespace sorvel::ui
