// CBmpDialog: the skin chooser, the open-file dialog with a preview pane below it. The pane
// shows the selected bitmap scaled to fit, four lines about it (width, height, colours, file
// size) and a "Show Preview" box. The dialog applies nothing: the caller reads the chosen path.
#pragma once

#include <wx/filedlg.h>

#include <cstdint>
#include <string>

namespace sorvel::ui {

// The file-type list the chooser always shows, whatever the caller asks for.
inline constexpr char kSkinChooserFilter[] =
    "BMP & INI skins (*.dib, *.bmp, *.ini)|*.dib;*.ini;*.bmp|BMP skins (*.bmp,*.dib)|*.bmp;*.dib|"
    "Sorvel INI's (*.ini)|*.ini|All Files (*.*)|*.*";

// The four info lines for a picture of that size and depth read from a file of `fileBytes`.
struct PreviewLines {
  std::string width, height, colors, size;
};
PreviewLines PreviewLinesOf(int width, int height, int bitsPerPixel, uint64_t fileBytes);

// Where a w x h picture is drawn in the picture area `area`: the full width, centred
// vertically, when it is wider than tall; else the full height, centred horizontally.
wxRect FitPreview(const wxRect& area, int w, int h);

// Where a dialog of `size` goes on a screen whose work area is `workArea`: within it, with room
// for the window manager's title bar and frame, centred, no larger than asked for.
wxRect FitToWorkArea(const wxSize& size, const wxRect& workArea);

class CBmpDialog : public wxFileDialog {
 public:
  CBmpDialog(wxWindow* parent, const wxString& title, const wxString& folder);
  int ShowModal() override;

  // The show-preview flag, kept for the whole run of the program.
  static bool ShowPreview();
};

}  // namespace sorvel::ui
