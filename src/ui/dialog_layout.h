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
inline constexpr LayoutControl kOptionsTree{1103, 7, 7, 165, 156};
inline constexpr LayoutControl kOptionsButtons[] = {
    {1039, 179, 7, 79, 14},  {1041, 179, 24, 79, 14}, {1040, 179, 41, 79, 14}, {1053, 179, 62, 79, 14},
    {1043, 179, 79, 79, 14}, {1029, 179, 96, 79, 14}, {2, 179, 132, 79, 14},   {1, 179, 149, 79, 14},
};

// The tag editor, 300 x 200.
inline constexpr int kTagEditorWidth = 300, kTagEditorHeight = 200;
inline constexpr LayoutControl kTagPathEdit{1048, 7, 7, 286, 12};
// The eight tag edits in the order of the tag fields (song, game, author, dumper, comments,
// date, length, fade); their labels stand to their left.
inline constexpr LayoutControl kTagEdits[] = {
    {1049, 70, 24, 150, 12}, {1050, 70, 39, 150, 12}, {1080, 70, 54, 150, 12}, {1051, 70, 69, 150, 12},
    {1052, 70, 84, 150, 12}, {1054, 70, 99, 60, 12},  {1075, 70, 114, 30, 12}, {1083, 70, 129, 30, 12},
};
inline constexpr LayoutControl kTagDateButton{1062, 134, 98, 30, 14};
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

// Template 313, "Alter SPC Core(s)", 172 x 119.
inline constexpr int kCoreTweakWidth = 172, kCoreTweakHeight = 119;
// "Channel 1" to "Channel 8".
inline constexpr LayoutControl kMuteBoxes[] = {
    {1039, 7, 17, 50, 10}, {1040, 7, 29, 50, 10}, {1041, 7, 41, 50, 10}, {1044, 7, 53, 50, 10},
    {1055, 7, 65, 50, 10}, {1064, 7, 77, 50, 10}, {1065, 7, 89, 50, 10}, {1072, 7, 101, 50, 10}};
inline constexpr LayoutControl kTempoSlider{1034, 62, 17, 22, 84};
inline constexpr LayoutControl kTempoValue{1031, 62, 103, 24, 10};
inline constexpr LayoutControl kPortEdits[] = {
    {1048, 92, 17, 36, 12}, {1049, 92, 41, 36, 12}, {1050, 92, 65, 36, 12}, {1051, 92, 89, 36, 12}};
inline constexpr LayoutControl kPortSendButtons[] = {
    {1043, 132, 16, 33, 14}, {1053, 132, 40, 33, 14}, {1062, 132, 64, 33, 14}, {1087, 132, 88, 33, 14}};
inline constexpr LayoutControl kCoreResetButton{1029, 132, 103, 33, 13};

}  // namespace sorvel::ui
