// The playlist window (template 188): a captionless, resizable window owned by the player
// window. It lists the playable files of one folder or the songs of one RAR archive, and hands
// the row to play to the player through "PlaySPC"; the player's Next and Previous (and the end
// of a song) reach it as "Next", which its 100 ms timer carries out. What it shows and does is
// the PlaylistModel's; the window turns clicks, keys and drops into the model's calls and draws
// its title strip, its list and its buttons.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/timer.h>

#include <string>
#include <vector>

#include "playlist/libarchive_reader.h"
#include "playlist/playlist_model.h"

class wxButton;
class wxListBox;
class wxTextCtrl;

namespace sorvel {
class SettingsStore;
}

namespace sorvel::ui {

class CPictureButton;

// Where the controls go for a client area of cx x cy pixels.
struct PlaylistLayout {
  wxRect leftEdge, band, title, rightEdge, close;  // the title strip
  wxRect path, list, logo;
  wxRect selectDirectory, openRar, deleteTemp;
};
PlaylistLayout PlaylistLayoutFor(int cx, int cy);
// A client size below this snaps the window back to 350 x 100.
bool PlaylistSizeTooSmall(int cx, int cy);

class CPlaylistDlg : public wxFrame {
 public:
  CPlaylistDlg(wxWindow* owner, SettingsStore& settings);
  ~CPlaylistDlg() override;

  // The initialisation: reads its settings afresh, lists "Archive" or "Directory", places the
  // window and shows it. Takes the place of wxWindow's, as the player window's does.
  void InitDialog() override;
  // Ends this window for good (a new one replaces it): no more "Next" handling, the selection
  // saved, the window destroyed.
  void Dismiss();

  // Files dropped on the window, in order.
  void DropFiles(const std::vector<std::string>& paths);
  // Selects the first row and plays it as a double-click would (a song set opened to be played).
  void PlayFirstRow();

 private:
  void CreateControls();
  void BindEvents();
  void LoadStripPictures();
  void ApplyTooltips();
  void PlaceWindow();
  void LayOut(int cx, int cy);
  void ShowRows();
  void ShowSelection();
  void SaveWindowPlace();

  // Commands.
  void PlaySelection();
  void SelectDirectory();
  void OpenRar();
  void DeleteTemp();
  void SetTempDir();
  void CloseButton();
  void EnterKey();
  void EscapeKey();

  // Window messages.
  void OnTimer(wxTimerEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnActivate(wxActivateEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnButton(wxCommandEvent& event);
  void OnListSelect(wxCommandEvent& event);
  void OnListDoubleClick(wxCommandEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnClose(wxCloseEvent& event);

  SettingsStore& settings_;
  playlist::LibArchiveReader archives_;
  playlist::PlaylistModel model_;
  wxTimer timer_;
  bool active_ = false;
  bool dismissed_ = false;
  bool placed_ = false;  // the stored place was applied once the window was mapped
  int width_ = 0;        // the last client size
  int height_ = 0;

  // Moving (grabbed outside the controls) and resizing (grabbed at the logo).
  enum class Drag { kNone, kMove, kResize };
  Drag drag_ = Drag::kNone;
  wxPoint grab_;
  wxSize grabSize_;

  // The strip pictures, active and inactive: left edge, title, right edge, caption band.
  struct StripPictures {
    wxImage leftEdge, title, rightEdge, band;
  };
  StripPictures activeStrip_, inactiveStrip_;

  CPictureButton* close_ = nullptr;      // 1043
  wxTextCtrl* path_ = nullptr;           // 1048
  wxListBox* list_ = nullptr;            // 1056
  wxButton* selectDirectory_ = nullptr;  // 1029
  wxButton* openRar_ = nullptr;          // 1053
  wxButton* deleteTemp_ = nullptr;       // 1094
};

}  // namespace sorvel::ui
