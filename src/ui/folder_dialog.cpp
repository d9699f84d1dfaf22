#include "folder_dialog.h"

#include <wx/dirdlg.h>
#include <wx/filename.h>

namespace sorvel::ui {

namespace {

constexpr char kPrompt[] = "Open";

std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::optional<std::string> CFolderDialog::ShowModal() {
  std::string start = WithoutTrailingSlash(initialSelection);
  if (start.empty()) start = WithoutTrailingSlash(root);
  wxDirDialog dialog(owner_, wxString::FromUTF8(title.empty() ? kPrompt : title.c_str()),
                     wxString::FromUTF8(start.c_str()), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  const std::string folder(dialog.GetPath().utf8_str());
  // Only a folder that exists on the file system is an answer (the dialog may offer places
  // such as network locations that have no path).
  if (folder.empty() || !wxFileName::DirExists(dialog.GetPath()) || !MayChoose(folder)) return std::nullopt;
  chosen_ = folder;
  return folder;
}

}  // namespace sorvel::ui
