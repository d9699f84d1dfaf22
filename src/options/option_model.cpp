/*
 * Keeps an option tree as one flat list of lines beside a map of values by key. Lines are appended
 * in display order, and their leading tabs decide which earlier line is the parent; parents and
 * children are held as indices into the list. A line counts as on when the value under its key
 * equals its own, so lines sharing both key and value switch together. A click changes the value
 * and then refreshes the branches below it, while code that calls SetValue itself must call
 * UpdateAllBranchStates afterwards.
 */
#include "options/option_model.h"

#include <algorithm>

namespace sorvel {
namespace {

int LeadingTabs(std::string_view text) { return static_cast<int>(std::min(text.find_first_not_of('\t'), text.size())); }

}  // namespace

// An empty key makes a heading whatever the value, which is why AddGroup can pass kCheckItemValue.
// On a line with a key that value marks a check, so a radio must not be given it, or a second
// click would switch it off.
OptionItemKind OptionItem::Kind() const {
  if (key.empty()) return OptionItemKind::kGroup;
  return value == kCheckItemValue ? OptionItemKind::kCheck : OptionItemKind::kRadio;
}

COptionModel::COptionModel(PictureLoader loader) : loader_(std::move(loader)) {}

int COptionModel::PictureIndexFor(int resourceId) {
  if (const auto cached = pictureCache_.find(resourceId); cached != pictureCache_.end()) return cached->second;
  // A failed load is not cached, so the next line that names the same resource asks the loader
  // again. Without a loader each new id simply gets the next index.
  if (loader_ && !loader_(resourceId)) return kNoPicture;
  const int index = static_cast<int>(pictureIds_.size());
  pictureIds_.push_back(resourceId);
  pictureCache_.emplace(resourceId, index);
  return index;
}

void COptionModel::AddItem(std::string_view key, std::string_view text, int32_t value, int firstPictureId,
                           int secondPictureId, OptionItemState state) {
  OptionItem item;
  item.text = std::string(text.substr(0, kMaxItemTextLength));
  // SetValue and GetValue do not cut their keys, so callers must stay within kMaxItemKeyLength for
  // a line to find its value.
  item.key = std::string(key.substr(0, kMaxItemKeyLength));
  item.value = value;
  item.firstPicture = PictureIndexFor(firstPictureId);
  item.secondPicture = PictureIndexFor(secondPictureId);
  item.state = state;
  const int tabs = LeadingTabs(item.text);

  // Place the line by its depth against the line before it: the same depth is a sibling, one
  // deeper a child (the list never steps down more than one level; a bigger step is taken as
  // one), shallower climbs from the previous line's parent.
  if (!items_.empty() && tabs > 0) {
    const size_t previous = items_.size() - 1;
    const int previousTabs = LeadingTabs(items_[previous].text);
    if (tabs > previousTabs) {
      item.parent = previous;
    } else {
      std::optional<size_t> parent = items_[previous].parent;
      // After lines with 0, 1 and 2 tabs, a line with 1 tab starts at the third line's parent (the
      // second line) and climbs 2 - 1 = 1 step, which makes the first line its parent.
      for (int up = previousTabs - tabs; up > 0 && parent; --up) parent = items_[*parent].parent;
      item.parent = parent;
    }
  }
  // A line that climbs above the top (an indented first line, or too few open levels) becomes a
  // top-level line; its depth is where it stands.
  item.depth = item.parent ? items_[*item.parent].depth + 1 : 0;

  const size_t index = items_.size();
  if (item.parent) {
    items_[*item.parent].children.push_back(index);
  } else {
    topLevel_.push_back(index);
  }
  items_.push_back(std::move(item));
}

void COptionModel::AddGroup(std::string_view text, int firstPictureId, int secondPictureId) {
  AddItem({}, text, kCheckItemValue, firstPictureId, secondPictureId, OptionItemState::kEnabled);
}

void COptionModel::SetValue(std::string_view key, int32_t value) {
  if (const auto found = values_.find(key); found != values_.end()) {
    found->second = value;
  } else {
    values_.emplace(std::string(key), value);
  }
}

// A key that was never set reads as 0, so a radio whose value is 0 shows as chosen until another
// value is stored.
int32_t COptionModel::GetValue(std::string_view key) const {
  const auto found = values_.find(key);
  return found == values_.end() ? 0 : found->second;
}

void COptionModel::SaveValues() { savedValues_ = values_; }

void COptionModel::RestoreValues() {
  // Every key set since SaveValues goes back to what it was, a key first set since then back to
  // never set. The dimmed branches follow the values taken back.
  values_ = savedValues_;
  UpdateAllBranchStates();
}

std::string_view COptionModel::Label(size_t index) const {
  const std::string& text = Item(index).text;
  return std::string_view(text).substr(static_cast<size_t>(LeadingTabs(text)));
}

bool COptionModel::IsOn(size_t index) const {
  const OptionItem& item = Item(index);
  return !item.key.empty() && GetValue(item.key) == item.value;
}

int COptionModel::PictureOf(size_t index, bool selected) const {
  const OptionItem& item = Item(index);
  if (item.Kind() == OptionItemKind::kGroup) return selected ? item.secondPicture : item.firstPicture;
  return IsOn(index) ? item.firstPicture : item.secondPicture;
}

// Descends one level per label and takes the first match on each, so equal labels in different
// branches are told apart by their path. An empty path gives no item.
std::optional<size_t> COptionModel::FindItem(const std::vector<std::string_view>& labels) const {
  const std::vector<size_t>* level = &topLevel_;
  std::optional<size_t> found;
  for (std::string_view label : labels) {
    const auto match = std::find_if(level->begin(), level->end(), [&](size_t index) { return Label(index) == label; });
    if (match == level->end()) return std::nullopt;
    found = *match;
    level = &items_[*match].children;
  }
  return found;
}

// A heading hands its state down unchanged; a line with a key hands down "enabled" only while it
// is itself enabled and on. With setSelf false the starting line keeps its state, because that
// depends on the lines above it.
void COptionModel::UpdateBranchStates(size_t index, OptionItemState state, bool setSelf) {
  OptionItem& item = items_.at(index);
  if (setSelf) item.state = state;
  OptionItemState childState = state;
  if (!item.key.empty()) {
    childState = (state == OptionItemState::kEnabled && GetValue(item.key) == item.value) ? OptionItemState::kEnabled
                                                                                          : OptionItemState::kDisabled;
  }
  for (size_t child : item.children) {
    if (items_[child].children.empty()) {
      items_[child].state = childState;
    } else {
      UpdateBranchStates(child, childState, true);
    }
  }
}

void COptionModel::UpdateAllBranchStates() {
  for (size_t index : topLevel_) {
    if (!items_[index].children.empty()) UpdateBranchStates(index, items_[index].state, false);
  }
}

const std::vector<size_t>& COptionModel::Siblings(size_t index) const {
  const std::optional<size_t> parent = Item(index).parent;
  return parent ? items_[*parent].children : topLevel_;
}

bool COptionModel::ClickPicture(size_t index) {
  if (index >= items_.size()) return false;
  const OptionItem& item = items_[index];
  if (item.key.empty() || item.state != OptionItemState::kEnabled) return false;
  if (item.Kind() == OptionItemKind::kCheck) {
    SetValue(item.key, GetValue(item.key) == item.value ? 0 : item.value);
    UpdateBranchStates(index, item.state, false);
  } else {
    SetValue(item.key, item.value);
    // Choosing one radio turns another off without a click on it, so the branches of all siblings
    // are refreshed, the one just left included.
    for (size_t sibling : Siblings(index)) UpdateBranchStates(sibling, items_[sibling].state, false);
  }
  return true;
}

}  // namespace sorvel
