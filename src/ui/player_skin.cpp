// The player window's skins: applying a built-in, BMP or INI skin, restoring the last one at
// start-up, the skin selector, and the outline step that gives the window its shape. What each
// operation changes is decided by the skin model (skin/skin_set.h); this file loads and draws.
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <system_error>

#include "settings/settings_store.h"
#include "skin/region_file.h"
#include "skin/window_outline.h"
#include "bmp_dialog.h"
#include "led_display.h"
#include "picture_button.h"
#include "plain_slider.h"
#include "player_dlg.h"
#include "player_rules.h"
#include "scrolling_title.h"
#include "skin_art.h"
#include "skin_button.h"

namespace sorvel::ui {

namespace {

wxColour ColourOf(RgbColor c) { return wxColour(c.r, c.g, c.b); }

}  // namespace

void CPlayerDlg::WriteSkinChanges(const SkinSettingsChanges& changes) {
  auto write = [this](const char* key, const std::optional<std::string>& value) {
    if (value) settings_.WriteProfileString(kSettingsSection, key, *value);
  };
  write("INISkin", changes.iniSkin);
  write("MouseCursor", changes.mouseCursor);
  write("Region", changes.region);
  write("BMPFile", changes.bmpFile);
  if (changes.backgroundFile) LoadBackgroundFile(*changes.backgroundFile);
}

void CPlayerDlg::LoadBackgroundFile(const std::string& path) {
  // A file that cannot be opened leaves the background; one that opens but is not a valid
  // picture leaves none (the plain black shows). Neither is reported.
  // Only a readable regular file opens (a skin may name a FIFO or a device, never read).
  std::error_code error;
  const bool opens = std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), R_OK) == 0;
  SetBitmap(std::filesystem::path(path), DrawMode::kTile);
  if (opens) skin_.background = SkinPicture::File(path);
}

void CPlayerDlg::LoadSkinButtons() {
  // The top row: title strip, minimise, close and menu buttons, in the built-in skin's own
  // pictures (the Default's for BMP and INI skins).
  const int row = skin_.topRow;
  titleBar_[0] = ArtBitmap(TopRowPicture("TitleBar1", row));
  titleBar_[1] = ArtBitmap(TopRowPicture("TitleBar", row));
  const char* const smallButtons[][2] = {{"A", "ADOWN"}, {"B", "BDOWN"}, {"sorvelPopupMenu", "sorvelPopupMenu"}};
  for (size_t i = 0; i < buttons_.size() && i < std::size(smallButtons); ++i) {
    buttons_[i]->SetPictures(ArtBitmap(TopRowPicture(smallButtons[i][0], row)),
                             ArtBitmap(TopRowPicture(smallButtons[i][1], row)));
  }
  for (size_t i = 0; i < skinButtons_.size(); ++i) {
    const SkinPicture& picture = skin_.buttons[i];
    CSkinButton* button = skinButtons_[i];
    // The same picture serves as the disabled one; one frame, no stretch.
    if (picture.source == SkinPicture::Source::kFile) {
      button->LoadBitmaps(picture.path, picture.path, 1, 1, false);
    } else {
      button->LoadBitmaps(picture.bitmap, picture.bitmap, 1, 1, false);
    }
  }
}

void CPlayerDlg::RestartSliders() {
  for (CPlainSlider* slider : {volume_, balance_}) {
    slider->Disable();
    slider->Enable();
  }
}

void CPlayerDlg::ApplySkinColours() {
  volume_->SetThumbColour(ColourOf(skin_.volumeThumb));
  balance_->SetThumbColour(ColourOf(skin_.balanceThumb));
  RestartSliders();
  // Every static text of the window takes the text colour on black.
  for (wxWindow* child : GetChildren()) {
    if (auto* text = dynamic_cast<wxStaticText*>(child)) {
      text->SetForegroundColour(ColourOf(skin_.textColor));
      text->SetBackgroundColour(*wxBLACK);
      text->Refresh();
    }
  }
  scrollingTitle_->SetForegroundColour(ColourOf(skin_.textColor));
  scrollingTitle_->Refresh();
}

void CPlayerDlg::RedrawWindow() {
  Refresh(true);
  for (wxWindow* child : GetChildren()) child->Refresh(true);
  Update();
}

void CPlayerDlg::ClearOutlineAndRebuild() {
  SetShape(wxRegion());
  skin_.outlineDirty = true;
  UpdateWindowOutline();
}

void CPlayerDlg::UpdateWindowOutline() {
  if (!skin_.outlineDirty) return;
  skin_.outlineDirty = false;
  const std::string regionSetting = settings_.GetProfileString(kSettingsSection, "Region", "");
  // The window takes the part of the outline within it; a file that leaves less than a usable
  // window is passed over like one that cannot be read.
  std::optional<std::vector<RegionRect>> shape;
  if (auto outline = LoadRegionFile(RegionFileToRead(regionSetting))) {
    shape = WindowShapeOf(*outline, kWindowWidth, kWindowHeight);
  }
  if (!shape) {
    // No region file to use: the outline comes from the Default skin's picture, whose only
    // pure white pixels are its rounded corners, and is cached for the next time.
    // The window's picture, with the template drawn over it, black transparent.
    wxBitmap pixels(kWindowWidth, kWindowHeight, 24);
    {
      wxMemoryDC dc(pixels);
      DrawBackground(dc, wxPoint(0, 0), wxSize(kWindowWidth, kWindowHeight));
      DrawTransparentBitmap(dc, 0, 0, 299, 300, BitmapOfDib(LoadArtDib(kDefaultBackgroundBitmap)), 0, 0, *wxBLACK);
    }
    std::optional<std::vector<RegionRect>> outline = ScanWindowOutline(RgbOfImage(pixels.ConvertToImage()));
    if (outline) {
      SaveRegionFile(DefaultRegionFilePath(), *outline);
      if (auto saved = LoadRegionFile(DefaultRegionFilePath())) outline = std::move(saved);
      shape = WindowShapeOf(*outline, kWindowWidth, kWindowHeight);
    }
  }
  if (shape) SetShape(RegionOfRects(*shape));
  RedrawWindow();
}

void CPlayerDlg::ShowSkin(const SkinSettingsChanges& changes) {
  WriteSkinChanges(changes);
  LoadSkinButtons();
  ApplySkinColours();
  ApplyTimeColours();
  ApplyCursor();
  ClearOutlineAndRebuild();
}

void CPlayerDlg::ApplyBuiltInSkin(int number) {
  const BuiltInSkin* builtIn = BuiltInSkinByNumber(number);
  if (!builtIn) return;
  const SkinSettingsChanges changes =
      ApplyBuiltInSkinToSet(skin_, number, settings_.GetProfileString(kSettingsSection, "TimeBMP", "1"));
  SetBitmap(builtIn->backgroundBitmap, DrawMode::kTile);
  ShowSkin(changes);
}

void CPlayerDlg::ApplyBitmapSkin(const std::string& path) {
  const SkinSettingsChanges changes =
      ApplyBitmapSkinToSet(skin_, path, settings_.GetProfileString(kSettingsSection, "TimeBMP", "1"));
  ShowSkin(changes);
}

void CPlayerDlg::ApplyIniSkin(const std::string& path) {
  const IniSkin ini = IniSkin::Read(path);
  const SkinSettingsChanges changes = ApplyIniSkinValues(skin_, ini, IniSkinPass::kApply);
  ShowSkin(changes);
}

void CPlayerDlg::ResetSkinExtras() {
  SkinSettingsChanges changes;
  ResetSkinExtrasOfSet(skin_, settings_.GetProfileString(kSettingsSection, "INISkin", "").empty(),
                       settings_.GetProfileString(kSettingsSection, "TimeBMP", "1"), changes);
  if (skin_.outlineDirty) {
    ShowSkin(changes);
    return;
  }
  // With an INI skin in use only the time display's colours change.
  WriteSkinChanges(changes);
  ApplyTimeColours();
}

void CPlayerDlg::RestoreSkin() {
  const SkinRestoreSteps steps = RestoreSkinSet(skin_, settings_.GetProfileString(kSettingsSection, "BMPFile", ""),
                                                settings_.GetProfileString(kSettingsSection, "INISkin", ""),
                                                settings_.GetProfileString(kSettingsSection, "TimeBMP", "1"));
  if (steps.outlineStepFirst) UpdateWindowOutline();
  if (skin_.background.source == SkinPicture::Source::kBitmap) SetBitmap(skin_.background.bitmap, DrawMode::kTile);
  WriteSkinChanges(steps.changes);
  LoadSkinButtons();
  ApplySkinColours();
  ApplyTimeColours();
  // A built-in skin restored runs its own outline step; the default waits for the first paint.
  if (!skin_.appliedMarker.empty() && skin_.outlineDirty) ClearOutlineAndRebuild();
  // The window's initialisation gives the small buttons the Default pictures after this; the
  // skin's own follow once it has finished.
  CallAfter([this] {
    LoadSkinButtons();
    Refresh(false);
  });
}

void CPlayerDlg::ChooseSkin() {
  const std::string folder = settings_.GetProfileString(kSettingsSection, "Path", "");
  CBmpDialog dialog(this, "Please select a BMP, or INI file.", wxString::FromUTF8(folder));
  if (dialog.ShowModal() != wxID_OK) {
    RedrawWindow();
    return;
  }
  const std::string path(dialog.GetPath().utf8_str());
  const wxString extension = wxFileName(dialog.GetPath()).GetExt().Lower();
  if (extension == "bmp") {
    skin_.buttons = SkinSet::ButtonPictures(ButtonSet::kDefault);
    ApplyBitmapSkin(path);
  } else if (extension == "ini") {
    ApplyIniSkin(path);
  } else {
    wxMessageBox("Unknown file format, sorry.", "Wtf?", wxOK, this);
  }
  settings_.WriteProfileString(kSettingsSection, "Path", FolderOfPath(path));
  RedrawWindow();
}

}  // namespace sorvel::ui
