#include "bmp_dialog.h"

#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/display.h>

#include <dlfcn.h>
#include <glib-object.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "skin/dib_image.h"
#include "skin_art.h"

namespace sorvel::ui {

namespace {

// Shared by every opening of the chooser (one is open at a time): the preview picture and
// whether previews are shown. The flag starts on at every start of the program.
bool gShowPreview = true;
std::unique_ptr<wxBitmap> gPicture;

void ReleasePicture() { gPicture.reset(); }

// The format must hold exactly one long long conversion such as %lld. Text beyond 63 characters is
// cut off.
std::string Printf(const char* format, long long value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The preview pane (the template's 252 x 90 dialog units, laid out in pixels).
class PreviewPane : public wxPanel {
 public:
  explicit PreviewPane(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_UI_UPDATES);  // the application sends them only on request
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_ANY, "Preview"), 0, wxLEFT, 2);
    area_ = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxSize(268, 125), wxBORDER_SUNKEN);
    area_->SetName("preview picture");
    area_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    area_->Bind(wxEVT_PAINT, &PreviewPane::OnPaintArea, this);
    left->Add(area_, 0, wxALL, 2);
    row->Add(left, 0);
    auto* right = new wxBoxSizer(wxVERTICAL);
    show_ = new wxCheckBox(this, wxID_ANY, "Show Preview");
    show_->Bind(wxEVT_CHECKBOX, &PreviewPane::OnShowClicked, this);
    right->Add(show_, 0, wxBOTTOM, 10);
    for (wxStaticText*& line : lines_) {
      line = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(180, -1), wxST_NO_AUTORESIZE);
      right->Add(line, 0, wxTOP, 5);
    }
    row->Add(right, 0, wxLEFT, 12);
    SetSizerAndFit(row);
    // Initialisation: no picture from an earlier opening, the box as the user last left it.
    ReleasePicture();
    show_->SetValue(gShowPreview);
    // The file dialog sends update events to its extra control when the selection changes.
    Bind(wxEVT_UPDATE_UI, &PreviewPane::OnUpdate, this);
  }

 private:
  // Null when the parent is not a wxFileDialog; both callers test for that.
  wxFileDialog* Dialog() const { return dynamic_cast<wxFileDialog*>(GetParent()); }

  void OnUpdate(wxUpdateUIEvent&) {
    const wxFileDialog* dialog = Dialog();
    if (!dialog) return;
    const wxString selected = dialog->GetCurrentlySelectedFilename();
    // Update events come again and again while the dialog is idle, so an unchanged selection must
    // stop here or the file would be loaded each time.
    if (selected == lastSelection_) return;
    lastSelection_ = selected;
    PreviewSelection();
  }

  void PreviewSelection() {
    if (!show_->GetValue()) {
      ReleasePicture();
      return;
    }
    const wxFileDialog* dialog = Dialog();
    const std::string path = dialog ? std::string(dialog->GetCurrentlySelectedFilename().utf8_str()) : "";
    // Let go before the new file is tried, so a folder or an unreadable file leaves an empty pane
    // and not the previous picture.
    ReleasePicture();
    CDibImage dib;
    std::error_code error;
    // The order matters: an empty path is never opened, and the image is tested only after a load
    // that succeeded.
    const bool loaded = !path.empty() && dib.LoadFromFile(path) && dib.IsValid();
    if (loaded) gPicture = std::make_unique<wxBitmap>(BitmapOfDib(dib));
    area_->Refresh();
    if (loaded) {
      const uintmax_t bytes = std::filesystem::file_size(path, error);
      // On an error file_size returns the largest value of its type, so 0 is passed instead.
      const PreviewLines text = PreviewLinesOf(dib.Width(), dib.Height(), dib.BitsPerPixel(), error ? 0 : bytes);
      SetLines(text);
    } else {
      SetLines({});
    }
  }

  void SetLines(const PreviewLines& text) {
    lines_[0]->SetLabel(text.width);
    lines_[1]->SetLabel(text.height);
    lines_[2]->SetLabel(text.colors);
    lines_[3]->SetLabel(text.size);
  }

  void OnShowClicked(wxCommandEvent&) {
    // Kept in the shared flag, so the next opening starts with the same choice.
    gShowPreview = show_->GetValue();
    if (gShowPreview) {
      // Called directly because the selection itself has not changed, and OnUpdate would therefore
      // do nothing.
      PreviewSelection();
    } else {
      ReleasePicture();
      area_->Refresh();
      SetLines({});
    }
  }

  void OnPaintArea(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(area_);
    dc.SetBackground(wxBrush(area_->GetBackgroundColour()));
    dc.Clear();
    if (!gPicture || !gPicture->IsOk()) return;
    const wxRect fitted =
        FitPreview(wxRect(wxPoint(0, 0), area_->GetClientSize()), gPicture->GetWidth(), gPicture->GetHeight());
    wxMemoryDC source;
    source.SelectObjectAsSource(*gPicture);
    dc.StretchBlit(fitted.x, fitted.y, fitted.width, fitted.height, &source, 0, 0, gPicture->GetWidth(),
                   gPicture->GetHeight());
  }

  wxWindow* area_ = nullptr;
  wxCheckBox* show_ = nullptr;
  wxStaticText* lines_[4] = {};
  wxString lastSelection_;
};

// A plain function, since the dialog takes a function pointer. The new pane belongs to its parent
// window, which deletes it.
wxWindow* CreatePreviewPane(wxWindow* parent) { return new PreviewPane(parent); }

}  // namespace

PreviewLines PreviewLinesOf(int width, int height, int bitsPerPixel, uint64_t fileBytes) {
  PreviewLines lines;
  lines.width = Printf("Width: %lld pixels", width);
  lines.height = Printf("Height: %lld pixels", height);
  switch (bitsPerPixel) {
    case 1: lines.colors = "Colors: 2 (monocromatic)"; break;
    case 4: lines.colors = "Colors: 16"; break;
    case 8: lines.colors = "Colors: 256"; break;
    case 16: lines.colors = "Colors: 65,536"; break;
    case 24: lines.colors = "Colors: 16 million"; break;
    // Other depths, such as 32, leave the colour line as PreviewLines starts it.
    default: break;
  }
  // Whole units, rounded down: 100000 bytes show as 97, and a file under 1024 bytes shows as 0.
  lines.size = Printf("Size: %lld Kb", static_cast<long long>(fileBytes / 1024));
  return lines;
}

wxRect FitPreview(const wxRect& area, int w, int h) {
  int left = area.x, top = area.y;
  int right = area.x + area.width, bottom = area.y + area.height;
  // Guards the divisions below against a zero size.
  if (w <= 0 || h <= 0) return area;
  // A wide picture takes the full width and is centred vertically. In an area of 268 x 125 at (0,
  // 0), a 640 x 200 picture has the ratio 0.3125, so it becomes 83 high and moves down by (125 -
  // 83) / 2 = 21.
  if (w > h) {
    const float ratio = static_cast<float>(h) / static_cast<float>(w);
    int newBottom = top + static_cast<int>(static_cast<float>(right - left) * ratio);
    const int shift = ((bottom - top) - (newBottom - top)) / 2;
    top += shift;
    newBottom += shift;
    bottom = newBottom;
  } else {
    // A tall or square picture takes the full height and is centred sideways: 100 x 200 in the
    // same area becomes 62 wide and starts at x = 103.
    const float ratio = static_cast<float>(w) / static_cast<float>(h);
    int newRight = left + static_cast<int>(static_cast<float>(bottom - top) * ratio);
    const int shift = ((right - left) - (newRight - left)) / 2;
    left += shift;
    newRight += shift;
    right = newRight;
  }
  return wxRect(left, top, right - left, bottom - top);
}

CBmpDialog::CBmpDialog(wxWindow* parent, const wxString& title, const wxString& folder)
    : wxFileDialog(parent, title, folder, wxEmptyString, kSkinChooserFilter, wxFD_OPEN) {
  SetFilterIndex(0);
  // Set before the dialog is shown, because the dialog calls the creator itself when it builds its
  // window.
  SetExtraControlCreator(&CreatePreviewPane);
}

namespace {

// GTK's own calls on a window, from the toolkit wx has loaded (its headers are not ours to use).
// The window code may itself be a module loaded locally, so GTK is looked up by its name.
struct GtkWindowCalls {
  void (*getSize)(void* window, int* width, int* height);
  void (*resize)(void* window, int width, int height);
  void (*move)(void* window, int x, int y);
};
const GtkWindowCalls& Gtk() {
  static const GtkWindowCalls calls = [] {
    void* gtk = dlopen("libgtk-3.so.0", RTLD_LAZY | RTLD_NOLOAD);
    void* from = gtk ? gtk : RTLD_DEFAULT;
    return GtkWindowCalls{reinterpret_cast<void (*)(void*, int*, int*)>(dlsym(from, "gtk_window_get_size")),
                          reinterpret_cast<void (*)(void*, int, int)>(dlsym(from, "gtk_window_resize")),
                          reinterpret_cast<void (*)(void*, int, int)>(dlsym(from, "gtk_window_move"))};
  }();
  return calls;
}

gboolean FitWhenMapped(GtkWidget* window, void* /*event*/, gpointer workArea) {
  const GtkWindowCalls& gtk = Gtk();
  if (!gtk.getSize || !gtk.resize || !gtk.move) return FALSE;
  int w = 0, h = 0;
  gtk.getSize(window, &w, &h);
  const wxRect fitted = FitToWorkArea(wxSize(w, h), *static_cast<const wxRect*>(workArea));
  if (fitted.GetSize() != wxSize(w, h)) {
    gtk.resize(window, fitted.GetWidth(), fitted.GetHeight());
    gtk.move(window, fitted.GetLeft(), fitted.GetTop());
  }
  return FALSE;
}

}  // namespace

wxRect FitToWorkArea(const wxSize& size, const wxRect& workArea) {
  // A title bar and a frame about this large around the client area.
  constexpr int kFrameWidth = 16, kFrameHeight = 64;
  const int w = std::max(1, std::min(size.GetWidth(), workArea.GetWidth() - kFrameWidth));
  const int h = std::max(1, std::min(size.GetHeight(), workArea.GetHeight() - kFrameHeight));
  return wxRect(workArea.GetLeft() + (workArea.GetWidth() - w) / 2, workArea.GetTop() + (workArea.GetHeight() - h) / 2,
                w, h);
}

int CBmpDialog::ShowModal() {
  // GTK's file chooser opens at the size it last had (1096 x 775 at first), which runs off a
  // smaller screen, and it sizes itself when it is mapped, behind wx's back: once mapped, it is
  // fitted to the work area of the screen its owner is on.
  const int display = GetParent() ? wxDisplay::GetFromWindow(GetParent()) : wxNOT_FOUND;
  wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
  const gulong handler = g_signal_connect_after(GetHandle(), "map-event", G_CALLBACK(FitWhenMapped), &area);
  const int result = wxFileDialog::ShowModal();
  g_signal_handler_disconnect(GetHandle(), handler);
  // A file accepted: the picture is let go. Cancelled, it stays until the next opening.
  if (result == wxID_OK) ReleasePicture();
  return result;
}

// Gives the state last set by the check box, also when no chooser is open.
bool CBmpDialog::ShowPreview() { return gShowPreview; }

}  // namespace sorvel::ui
