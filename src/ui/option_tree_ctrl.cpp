/*
 * Shows an option model as a tree and passes picture clicks and the space bar back to it. Build
 * appends one tree line per model line in model order, so lines_[i] is model line i, and each tree
 * line carries that index in its item data for the way back. Both kinds of input end in
 * ClickPicture, which leaves the decision to the model and then has RefreshLines read every line's
 * look from it again.
 */
#include "option_tree_ctrl.h"

#include <wx/dcmemory.h>

#include "options/option_model.h"
#include "options/player_options.h"

namespace sorvel::ui {

namespace {

constexpr int kPictureSize = 16;
const wxColour kDimmedLineColour(128, 128, 128);

// Remembers which model line a tree line shows.
class LineData : public wxTreeItemData {
 public:
  explicit LineData(size_t index) : index_(index) {}
  size_t Index() const { return index_; }

 private:
  size_t index_;
};

}  // namespace

wxBitmap MakeOptionPicture(int resource) {
  wxBitmap bitmap(kPictureSize, kPictureSize, 24);
  {
    // The inner scope ends this DC and so releases the bitmap before the mask is made from it.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const wxColour ink(40, 40, 40);
    const wxColour mark(0, 120, 0);
    switch (resource) {
      case kPictureChecked:
      case kPictureUnchecked:
        dc.SetPen(wxPen(ink));
        dc.SetBrush(wxBrush(wxColour(254, 254, 254)));  // not quite white: white is the mask
        dc.DrawRectangle(2, 2, 12, 12);
        if (resource == kPictureChecked) {
          dc.SetPen(wxPen(mark, 2));
          dc.DrawLine(4, 8, 7, 11);
          dc.DrawLine(7, 11, 12, 4);
        }
        break;
      case kPictureChosen:
      case kPictureNotChosen:
        dc.SetPen(wxPen(ink));
        dc.SetBrush(wxBrush(wxColour(254, 254, 254)));
        dc.DrawCircle(8, 8, 6);
        if (resource == kPictureChosen) {
          dc.SetPen(wxPen(mark));
          dc.SetBrush(wxBrush(mark));
          dc.DrawCircle(8, 8, 3);
        }
        break;
      default: {  // a folder
        dc.SetPen(wxPen(wxColour(150, 110, 20)));
        dc.SetBrush(wxBrush(wxColour(240, 200, 80)));
        dc.DrawRectangle(1, 3, 6, 3);
        dc.DrawRectangle(1, 5, 14, 9);
        break;
      }
    }
  }
  // Whatever is still pure white becomes transparent; the bitmap takes ownership of the mask.
  bitmap.SetMask(new wxMask(bitmap, *wxWHITE));
  return bitmap;
}

COptionTreeCtrl::COptionTreeCtrl(wxWindow* parent, int id, const wxPoint& position, const wxSize& size,
                                 COptionModel& model)
    : wxTreeCtrl(parent, id, position, size,
                 wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_HIDE_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN),
      model_(model),
      pictures_(kPictureSize, kPictureSize, true, 5) {
  Bind(wxEVT_LEFT_DOWN, &COptionTreeCtrl::OnLeftDown, this);
  Bind(wxEVT_TREE_KEY_DOWN, &COptionTreeCtrl::OnKeyDown, this);
}

void COptionTreeCtrl::Build() {
  // 1. The model's picture list.
  pictures_.RemoveAll();
  for (int resource : model_.PictureIds()) pictures_.Add(MakeOptionPicture(resource));
  // SetImageList does not take ownership, so pictures_ has to stay a member. The tree refers to
  // pictures by their position in this list, which is the order of PictureIds.
  SetImageList(&pictures_);

  // 2. Each line under its parent; the model has worked out the parents from the depths.
  DeleteAllItems();
  lines_.clear();
  const wxTreeItemId root = AddRoot("");
  for (size_t i = 0; i < model_.ItemCount(); ++i) {
    const OptionItem& item = model_.Item(i);
    // A parent must come before its children in the model: at() throws for a line that has not
    // been appended yet.
    const wxTreeItemId parent = item.parent ? lines_.at(*item.parent) : root;
    const wxString label = wxString::FromUTF8(std::string(model_.Label(i)).c_str());
    // The tree owns the LineData and deletes it with the item. The two -1 mean no picture yet;
    // RefreshLines sets them.
    lines_.push_back(AppendItem(parent, label, -1, -1, new LineData(i)));
  }
  // 3. Everything open, the first line at the top.
  ExpandAll();
  if (!lines_.empty()) ScrollTo(lines_.front());
  // 4. The branch states.
  model_.UpdateAllBranchStates();
  RefreshLines();
}

// Inner branches close before outer ones, so reopening a branch shows its children collapsed. The
// hidden root is passed over, which keeps the top lines in view. Each call has its own cookie, so
// the recursion does not disturb the caller's walk.
void COptionTreeCtrl::CollapseBelow(const wxTreeItemId& item) {
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie)) {
    CollapseBelow(child);
  }
  if (item != GetRootItem() && ItemHasChildren(item)) Collapse(item);
}

void COptionTreeCtrl::CollapseAll() {
  // Before Build has run there is no root to start from.
  if (!GetRootItem().IsOk()) return;
  CollapseBelow(GetRootItem());
  // The keyboard starts on the first line.
  if (!lines_.empty()) SelectItem(lines_.front());
}

// An item without LineData, such as the root, gives ItemCount, one past the last valid index,
// which ClickPicture rejects.
size_t COptionTreeCtrl::IndexOf(const wxTreeItemId& item) const {
  const auto* data = dynamic_cast<const LineData*>(GetItemData(item));
  return data ? data->Index() : model_.ItemCount();
}

void COptionTreeCtrl::RefreshLines() {
  const wxColour enabled = GetForegroundColour();
  const wxColour dimmed = kDimmedLineColour;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const wxTreeItemId line = lines_[i];
    SetItemImage(line, model_.PictureOf(i, false), wxTreeItemIcon_Normal);
    SetItemImage(line, model_.PictureOf(i, true), wxTreeItemIcon_Selected);
    const bool on = model_.IsEnabled(i);
    SetItemTextColour(line, on ? enabled : dimmed);
  }
  Refresh();
}

void COptionTreeCtrl::ClickPicture(size_t index) {
  if (index >= model_.ItemCount()) return;
  if (model_.ClickPicture(index)) RefreshLines();
}

void COptionTreeCtrl::OnLeftDown(wxMouseEvent& event) {
  int flags = 0;
  const wxTreeItemId line = HitTest(event.GetPosition(), flags);
  // Only the picture counts; the label only selects, as in any tree.
  if (line.IsOk() && (flags & wxTREE_HITTEST_ONITEMICON)) ClickPicture(IndexOf(line));
  // Skipping lets the tree do its usual work on the press, such as selecting the line.
  event.Skip();
}

void COptionTreeCtrl::OnKeyDown(wxTreeEvent& event) {
  if (event.GetKeyCode() == WXK_SPACE) {
    const wxTreeItemId line = GetFocusedItem();
    if (line.IsOk()) ClickPicture(IndexOf(line));
    // Returning without Skip marks the space key as used up.
    return;
  }
  event.Skip();
}

}  // namespace sorvel::ui
