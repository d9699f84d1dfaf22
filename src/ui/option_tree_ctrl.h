// The options tree (control 1103 of the options dialog): shows a COptionModel
// as a tree of check boxes, radio buttons and group folders drawn as pictures.
// A click counts only on a line's picture; a dimmed line ignores it. Space on
// the selected line counts as a click on its picture, so the tree can be used
// from the keyboard as well.
#pragma once

#include <wx/imaglist.h>
#include <wx/treectrl.h>

#include <vector>

namespace sorvel {
class COptionModel;
}

namespace sorvel::ui {

class COptionTreeCtrl : public wxTreeCtrl {
 public:
  COptionTreeCtrl(wxWindow* parent, int id, const wxPoint& position, const wxSize& size, COptionModel& model);

  // Fills the tree from the model: every line under its parent by its depth, all branches
  // expanded, the first line at the top, the branch states worked out.
  void Build();
  // Collapses every line that has children, depth first.
  void CollapseAll();

  // The tree line of a model line (tests and redraws).
  wxTreeItemId LineOf(size_t index) const { return lines_.at(index); }

 private:
  void OnLeftDown(wxMouseEvent& event);
  void OnKeyDown(wxTreeEvent& event);
  // A click on the picture of model line `index`; redraws when it counted.
  void ClickPicture(size_t index);
  // Pictures, text colour and look of every line from the model.
  void RefreshLines();
  void CollapseBelow(const wxTreeItemId& item);
  size_t IndexOf(const wxTreeItemId& item) const;

  COptionModel& model_;
  wxImageList pictures_;
  std::vector<wxTreeItemId> lines_;
};

// Picture `resource` (346 checked, 347 unchecked, 348 chosen, 349 not chosen, 350 group),
// 16 x 16 with white transparent.
wxBitmap MakeOptionPicture(int resource);

}  // namespace sorvel::ui
