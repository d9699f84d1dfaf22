// The folder chooser of the playlist's "Select Directory" and of the choice of the folder that
// archive entries are extracted into: the desktop's folder dialog with the prompt "Open", which
// returns only folders of the file system.
#pragma once

#include <optional>
#include <string>

class wxWindow;

namespace sorvel::ui {

class CFolderDialog {
 public:
  explicit CFolderDialog(wxWindow* owner) : owner_(owner) {}
  virtual ~CFolderDialog() = default;

  // Optional: the dialog's title (empty: the prompt "Open"), the folder it is rooted at (the
  // desktop's dialog cannot be rooted; the root is where it starts when no initial selection is
  // given) and the folder selected at first (a trailing '/' is removed before use).
  std::string title;
  std::string root;
  std::string initialSelection;

  // Shows the dialog; the chosen folder on OK, nothing on Cancel or when the choice is not a
  // folder of the file system.
  std::optional<std::string> ShowModal();

  // The folder chosen at the last OK, whole, and the chosen item's image index, which this
  // desktop's dialog does not report (always 0).
  const std::string& ChosenPath() const { return chosen_; }
  int ImageIndex() const { return 0; }

 protected:
  // Asked whether OK may be taken for `folder`: every folder may.
  virtual bool MayChoose(const std::string& folder) const {
    (void)folder;
    return true;
  }

 private:
  wxWindow* owner_;
  std::string chosen_;
};

}  // namespace sorvel::ui
