// The player's icon in the desktop's notification area (system tray): it brings
// back the hidden player window, opens the player's menu and opens a file.
// Two frames of the icon cycle every 500 ms while it is shown (unless both
// show the same picture, when there is nothing to cycle).
//
// Mouse actions on the icon:
//  - left click: shows the owner window and brings it to the front (the way back
//    for a window hidden to the tray);
//  - double click: onPlayFile (the Play File command);
//  - right click: the menu from makeMenu at the mouse, its first item ("P&lay
//    File\tP") in bold as the default item; a chosen command goes to the owner.
//
// When the desktop offers no notification area, Create says so (false); the
// owner must then keep another way back to the window (its taskbar button).
// If a notification area appears later, or the one there restarts, the icon
// shows up in it by itself.
#pragma once

#include <wx/icon.h>
#include <wx/taskbar.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <functional>

class wxMenu;

namespace sorvel {

class CTrayNotifyIcon : public wxTaskBarIcon {
 public:
  CTrayNotifyIcon();
  ~CTrayNotifyIcon() override;
  CTrayNotifyIcon(const CTrayNotifyIcon&) = delete;
  CTrayNotifyIcon& operator=(const CTrayNotifyIcon&) = delete;

  // Adds the icon with `tip` and starts cycling frame1 and frame2. makeMenu builds
  // a new menu each time (the icon deletes it after use). Returns whether the icon
  // is in a notification area now; it stays created either way, so a later Remove
  // or Hide is still right.
  bool Create(wxTopLevelWindow* owner, const wxIcon& frame1, const wxIcon& frame2, const wxString& tip,
              std::function<wxMenu*()> makeMenu, std::function<void()> onPlayFile);
  // Takes the icon away and forgets the owner; does nothing when no icon is shown.
  void Remove();
  // Takes the icon out of the notification area (the owner is being destroyed).
  void Hide();

  // Whether the icon is in a notification area now (created, and the desktop has one).
  bool IsShown() const { return shown_ && IsAvailable(); }
  static inline constexpr int kFrameDelayMs = 500;

 protected:
  wxMenu* CreatePopupMenu() override;

 private:
  void OnLeftDown(wxTaskBarIconEvent& event);
  void OnLeftDoubleClick(wxTaskBarIconEvent& event);
  void OnMenuCommand(wxCommandEvent& event);
  void OnFrameTimer(wxTimerEvent& event);
  void PlayFileOnce();

  wxTopLevelWindow* owner_ = nullptr;
  wxIcon frames_[2];
  int frame_ = 0;
  wxString tip_;
  std::function<wxMenu*()> makeMenu_;
  std::function<void()> onPlayFile_;
  wxTimer frameTimer_;
  bool shown_ = false;
  wxLongLong lastLeftDown_ = 0;  // the first click of a possible double click
  wxLongLong lastPlayFile_ = 0;  // when onPlayFile last ran, to count one double click once
};

}  // namespace sorvel
