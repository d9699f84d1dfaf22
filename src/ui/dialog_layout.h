// Where the options dialog, the tag editor and the core tweak dialog put their
// controls, in dialog units of their templates and in pixels (the player
// window's conversion: 1.5 pixels across, 1.625 down). Kept free of wx so the
// GUI tests click the same places the dialogs draw.
#pragma once

namespace sorvel::ui {

struct LayoutRect {
  int x = 0, y = 0, width = 0, height = 0;
  constexpr int CentreX() const { return x + width / 2; }
  constexpr int CentreY() const { return y + height / 2; }
};

struct LayoutControl {
  int id;
  int x, y, width, height;  // dialog units
};

constexpr LayoutRect PixelsOf(const LayoutControl& c) {
  const int left = c.x * 3 / 2, top = c.y * 13 / 8;
  return {left, top, (c.x + c.width) * 3 / 2 - left, (c.y + c.height) * 13 / 8 - top};
}
constexpr LayoutRect DialogSizeOf(int width, int height) { return PixelsOf({0, 0, 0, width, height}); }

// Template 132, "Configure Sorvel", 265 x 170.
inline constexpr int kOptionsDialogWidth = 265, kOptionsDialogHeight = 170;
inline constexpr LayoutControl kOptionsTree{1103, 7, 7, 158, 156};
inline constexpr LayoutControl kOptionsButtons[] = {
    {1039, 170, 7, 88, 14},  {1041, 170, 24, 88, 14}, {1040, 170, 41, 88, 14}, {1053, 170, 62, 88, 14},
    {1043, 170, 79, 88, 14}, {1029, 170, 96, 88, 14}, {2, 170, 132, 88, 14},   {1, 170, 149, 88, 14},
};

// The tag editor, 300 x 200.
inline constexpr int kTagEditorWidth = 300, kTagEditorHeight = 200;
inline constexpr LayoutControl kTagPathEdit{1048, 7, 7, 286, 12};
// The eight tag edits in the order of the tag fields (song, game, author, dumper, comments,
// date, length, fade); their labels stand to their left.
inline constexpr LayoutControl kTagEdits[] = {
    {1049, 88, 24, 136, 12}, {1050, 88, 39, 136, 12}, {1080, 88, 54, 136, 12}, {1051, 88, 69, 136, 12},
    {1052, 88, 84, 136, 12}, {1054, 88, 99, 60, 12},  {1075, 88, 114, 36, 12}, {1083, 88, 129, 36, 12},
};
inline constexpr LayoutControl kTagDateButton{1062, 152, 98, 30, 14};
// "Dumped from": ZSNES, SNES9x, ZST2SPC, UnKnown.
inline constexpr LayoutControl kTagRadios[] = {
    {1045, 232, 34, 60, 10}, {1046, 232, 46, 60, 10}, {1074, 232, 58, 60, 10}, {1073, 232, 70, 60, 10}};
inline constexpr LayoutControl kTagSaveButton{1029, 7, 179, 60, 14};
inline constexpr LayoutControl kTagCancelButton{2, 73, 179, 60, 14};
inline constexpr LayoutControl kTagRemoveButton{1053, 139, 179, 70, 14};
inline constexpr LayoutControl kTagApplyButton{1043, 215, 179, 78, 14};
inline constexpr LayoutControl kTagDragText{1058, 215, 182, 78, 10};
// Below the edits: what a field that did not fit will be stored as.
inline constexpr LayoutControl kTagCutNotice{0, 7, 146, 286, 28};

// Template 313, "Alter SPC Core(s)", 172 x 119 on Windows; the toolkit's check boxes and edits
// are taller than those, so the same arrangement is spread over 190 x 160 here.
inline constexpr int kCoreTweakWidth = 190, kCoreTweakHeight = 160;
// "Channel 1" to "Channel 8".
// clang-format off
inline constexpr LayoutControl kMuteBoxes[] = {
    {1039, 7, 20, 62, 14},  {1040, 7, 36, 62, 14},  {1041, 7, 52, 62, 14},  {1044, 7, 68, 62, 14},
    {1055, 7, 84, 62, 14},  {1064, 7, 100, 62, 14}, {1065, 7, 116, 62, 14}, {1072, 7, 132, 62, 14}};
// clang-format on
inline constexpr LayoutControl kTempoSlider{1034, 76, 20, 24, 110};
inline constexpr LayoutControl kTempoValue{1031, 78, 134, 24, 10};
inline constexpr LayoutControl kPortEdits[] = {
    {1048, 110, 28, 36, 14}, {1049, 110, 58, 36, 14}, {1050, 110, 88, 36, 14}, {1051, 110, 118, 36, 14}};
inline constexpr LayoutControl kPortSendButtons[] = {
    {1043, 150, 28, 33, 14}, {1053, 150, 58, 33, 14}, {1062, 150, 88, 33, 14}, {1087, 150, 118, 33, 14}};
inline constexpr LayoutControl kCoreResetButton{1029, 150, 140, 33, 14};

}  // namespace sorvel::ui
