// The content of the options tree: a list of indented lines, each bound to an option key and a
// value, and the table of current values the lines show.
//
// A line's leading tabs give its depth. A line with an empty key is a group heading; a line whose
// item value is -1 is a check item (checked while its key's value is -1, unchecked at 0); any
// other line is a radio item, chosen while its key's value equals its item value. The radios of
// one key form one group wherever they stand in the tree, so "16-bit" under one core shows chosen
// under the other as well.
//
// Lines are enabled or disabled by the branch rule: the children of a keyed line are enabled only
// while the line is enabled and chosen (or checked); the children of a group share the group's
// state. A disabled line is drawn dimmed and ignores clicks, so the format groups of the core not
// chosen cannot be changed.
//
// The model knows nothing of windows. The tree control asks it for each line's label, picture
// and state, turns a click on a line's picture into ClickPicture, and redraws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvel {

enum class OptionItemState : int32_t {
  kDisabled = 2,  // drawn dimmed, ignores clicks
  kEnabled = 3,
};

enum class OptionItemKind { kGroup, kCheck, kRadio };

// The item value of check items and groups.
inline constexpr int32_t kCheckItemValue = -1;
// A picture that could not be loaded: the line is drawn without one.
inline constexpr int kNoPicture = -1;

// A line's text (tabs and label) and key are kept to these lengths.
inline constexpr size_t kMaxItemTextLength = 99;
inline constexpr size_t kMaxItemKeyLength = 51;

struct OptionItem {
  std::string text;  // leading tabs give the depth; the rest is the label
  std::string key;   // empty for a group heading
  int32_t value = kCheckItemValue;
  int firstPicture = kNoPicture;   // check: checked; radio: chosen; group: normal
  int secondPicture = kNoPicture;  // check: unchecked; radio: not chosen; group: selected
  OptionItemState state = OptionItemState::kEnabled;

  // Where the line stands, worked out from the depths of the lines before it.
  int depth = 0;
  std::optional<size_t> parent;  // none for a top-level line
  std::vector<size_t> children;  // in the order added

  OptionItemKind Kind() const;
};

class COptionModel {
 public:
  // Tells whether the bitmap with a resource id can be loaded into the picture list. The model
  // gives each loadable bitmap the next picture index, once; an unloadable one gives kNoPicture.
  using PictureLoader = std::function<bool(int resourceId)>;

  // Without a loader every picture counts as loadable.
  explicit COptionModel(PictureLoader loader = {});

  // Appends a line. The picture ids are bitmap resource ids, turned into picture indices.
  void AddItem(std::string_view key, std::string_view text, int32_t value, int firstPictureId, int secondPictureId,
               OptionItemState state);
  // A group heading: no key, value -1, enabled.
  void AddGroup(std::string_view text, int firstPictureId, int secondPictureId);

  void SetValue(std::string_view key, int32_t value);
  // 0 for a key never set.
  int32_t GetValue(std::string_view key) const;

  // Takes a copy of the current values, to be taken back by RestoreValues (Cancel), which also
  // brings the branch states back in line with them.
  void SaveValues();
  void RestoreValues();

  size_t ItemCount() const { return items_.size(); }
  const OptionItem& Item(size_t index) const { return items_.at(index); }
  const std::vector<OptionItem>& Items() const { return items_; }

  // The bitmap resource ids of the picture list, in picture-index order.
  const std::vector<int>& PictureIds() const { return pictureIds_; }

  // The label shown: the text without its leading tabs.
  std::string_view Label(size_t index) const;
  // Checked (check item) or chosen (radio item); false for a group.
  bool IsOn(size_t index) const;
  bool IsEnabled(size_t index) const { return Item(index).state == OptionItemState::kEnabled; }
  // The picture index the line shows. A keyed line shows its first picture while on, else its
  // second, selected or not; a group shows its second picture only while selected.
  int PictureOf(size_t index, bool selected) const;

  // The line whose labels, from the top level down, are `labels`.
  std::optional<size_t> FindItem(const std::vector<std::string_view>& labels) const;

  // Gives the lines below `index` their states by the branch rule, starting from `state` for the
  // line itself (which takes it only with `setSelf`).
  void UpdateBranchStates(size_t index, OptionItemState state, bool setSelf);
  // The branch rule for every top-level line, each starting from its own state (after the lines
  // are added and their values set, and after RestoreValues).
  void UpdateAllBranchStates();

  // A click on a line's picture. Counts only on an enabled line with a key: a check item toggles
  // between -1 and 0, a radio item gives its key its value; then the branch states of the line
  // (check) or of every line beside it (radio) follow. True when the click counted, so the
  // caller redraws the tree.
  bool ClickPicture(size_t index);

 private:
  int PictureIndexFor(int resourceId);
  // The lines under the same parent as `index` (the top-level lines for a top-level line).
  const std::vector<size_t>& Siblings(size_t index) const;

  PictureLoader loader_;
  std::map<std::string, int32_t, std::less<>> values_;
  std::map<std::string, int32_t, std::less<>> savedValues_;
  std::map<int, int> pictureCache_;  // bitmap resource id -> picture index
  std::vector<int> pictureIds_;
  std::vector<OptionItem> items_;
  std::vector<size_t> topLevel_;
};

}  // namespace sorvel
