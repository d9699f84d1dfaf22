// The Library window: a normal, resizable window of the desktop's theme (not skinned) over the
// song library (src/library). A search box filters as the user types; the results show in a
// virtual list (only the rows on screen are read), sorted by the column whose header was
// clicked; buttons add, remove and rescan folders; a scan runs on a thread of its own with its
// progress in the window, and the player plays on meanwhile. Enter or a double click plays the
// row through the player's intake ("PlaySPC"), a song inside a set extracted first to the
// playlist's folder; while the song playing came from here, the player's Next and Previous and
// the end of a song step through the results in their shown order. Its size, place, column
// widths and sort are kept in the profile.
#pragma once

#include <wx/frame.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "library/library_scanner.h"
#include "library/library_store.h"

class wxButton;
class wxGauge;
class wxListEvent;
class wxStaticText;
class wxTextCtrl;

namespace sorvel {
class SettingsStore;
}

namespace sorvel::ui {

class CLibraryList;

class CLibraryDlg : public wxFrame {
 public:
  // Opens the one Library window owned by `owner`, or brings it to the front.
  static void ShowLibrary(wxWindow* owner, SettingsStore& settings);
  // Whether the song playing came from the Library window, which then takes the player's
  // "Next" requests (the playlist leaves them to it).
  static bool TakesNextRequests();

  ~CLibraryDlg() override;

  // What the list shows in a cell (the list asks only for the rows on screen).
  wxString CellText(long row, long column) const;

 private:
  CLibraryDlg(wxWindow* owner, SettingsStore& settings, std::unique_ptr<library::LibraryStore> store);
  void CreateControls();
  void BindEvents();
  void PlaceWindow();
  void SaveWindowPlace();

  void Search();
  void ShowStatus();
  void PlayRow(long row);
  void HandleNext();
  void AddFolder(const std::string& path);
  void AddFolderCommand();
  void RemoveFolderCommand();
  void ShowProblems();
  void StartScan();
  void CancelScan();
  void FinishScan();

  void OnTimer(wxTimerEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnColumnClick(wxListEvent& event);
  void OnActivated(wxListEvent& event);

  SettingsStore& settings_;
  std::unique_ptr<library::LibraryStore> store_;
  wxTimer timer_;

  wxTextCtrl* search_ = nullptr;
  CLibraryList* list_ = nullptr;
  wxStaticText* status_ = nullptr;
  wxGauge* gauge_ = nullptr;
  wxButton* addFolder_ = nullptr;
  wxButton* removeFolder_ = nullptr;
  wxButton* rescan_ = nullptr;
  wxButton* cancel_ = nullptr;
  wxButton* problems_ = nullptr;

  std::vector<int64_t> ids_;  // the results, in their shown order
  // The texts of the rows read last, by song id (reading a row for the list changes nothing).
  mutable std::unordered_map<int64_t, std::array<wxString, 6>> rows_;
  int sortColumn_ = -1;  // the header clicked last; -1: the library's own order
  bool descending_ = false;
  int64_t playingId_ = 0;   // the song handed to the player from here
  std::string handedPath_;  // the file it was handed as

  // The scan's thread and what it tells the window.
  std::thread scanThread_;
  std::atomic<bool> scanCancel_{false};
  std::atomic<bool> scanDone_{false};
  bool scanning_ = false;
  mutable std::mutex scanMutex_;
  library::ScanProgress scanProgress_;
  library::ScanSummary scanSummary_;
  std::string scanOpenError_;
  int ticksSinceRefresh_ = 0;
};

}  // namespace sorvel::ui
