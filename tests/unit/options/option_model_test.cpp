/*
 * Exercises COptionModel, a list of lines that forms a tree through leading tabs and keeps option
 * values by key. Clicking a line's picture changes the value of its key, and that value decides in
 * turn which picture is shown and whether the branch below a radio is enabled. SmallTree supplies
 * the tree for the click and restore tests; those that set the radio key directly call
 * UpdateAllBranchStates to bring the branches in line.
 */
#include "options/option_model.h"

#include <gtest/gtest.h>

#include <set>

#include "support/scratch_home.h"

namespace sorvel {
namespace {

SORVEL_USE_SCRATCH_HOME();

constexpr int kOn = 1, kOff = 2, kGroup = 3;
constexpr OptionItemState kEnabled = OptionItemState::kEnabled;
constexpr OptionItemState kDisabled = OptionItemState::kDisabled;

// Reports a missing path without stopping the test and then returns 0, so the model needs at least
// one line for later calls to use that index.
size_t Line(const COptionModel& model, const std::vector<std::string_view>& labels) {
  const std::optional<size_t> index = model.FindItem(labels);
  EXPECT_TRUE(index.has_value()) << "no line " << (labels.empty() ? "" : labels.back());
  return index.value_or(0);
}

// A small tree of every shape: a check, a radio group split over two branches, a radio with a
// branch below it, and a line that steps back two levels at once.
//
// Top
//   Check                 (key "c")
//   Mode A                (key "m" = 0)
//     Sub                 group
//       Deep              (key "d" = 5)
//   Mode B                (key "m" = 1)
// Other                   (steps back two levels from "Deep"'s parent)
//   Mode C                (key "m" = 2)
COptionModel SmallTree() {
  COptionModel model;
  model.AddGroup("Top", kGroup, kGroup);
  model.AddItem("c", "\tCheck", kCheckItemValue, kOn, kOff, kEnabled);
  model.AddItem("m", "\tMode A", 0, kOn, kOff, kEnabled);
  model.AddGroup("\t\tSub", kGroup, kGroup);
  model.AddItem("d", "\t\t\tDeep", 5, kOn, kOff, kEnabled);
  // With no tab this line goes back to depth 0 straight after a line at depth 3. The two radios
  // that follow become its children and share the key "m" with Mode A in the other branch.
  model.AddGroup("Other", kGroup, kGroup);
  model.AddItem("m", "\tMode C", 2, kOn, kOff, kEnabled);
  model.AddItem("m", "\tMode B", 1, kOn, kOff, kEnabled);
  return model;
}

TEST(OptionModelTest, LinesArePlacedByTheirLeadingTabs) {
  const COptionModel model = SmallTree();
  struct Case {
    std::vector<std::string_view> path;
    int depth;
    std::string_view label;
  };
  for (const Case& c : std::vector<Case>{{{"Top"}, 0, "Top"},
                                         {{"Top", "Check"}, 1, "Check"},
                                         {{"Top", "Mode A", "Sub", "Deep"}, 3, "Deep"},
                                         {{"Other"}, 0, "Other"},
                                         {{"Other", "Mode B"}, 1, "Mode B"}}) {
    const size_t line = Line(model, c.path);
    EXPECT_EQ(model.Item(line).depth, c.depth) << c.label;
    EXPECT_EQ(model.Label(line), c.label);
  }
  // Direct children only: Check and Mode A count, Sub and Deep do not.
  EXPECT_EQ(model.Item(Line(model, {"Top"})).children.size(), 2u);
  // A path has to name the lines between: Deep is found through Mode A and Sub, not straight from
  // Top.
  EXPECT_FALSE(model.FindItem({"Top", "Deep"}).has_value());
}

TEST(OptionModelTest, AnUnsetKeyReadsZeroAndKeysCompareExactly) {
  COptionModel model;
  EXPECT_EQ(model.GetValue("Cursor"), 0);
  model.SetValue("Cursor", -1);
  EXPECT_EQ(model.GetValue("Cursor"), -1);
  EXPECT_EQ(model.GetValue("cursor"), 0);
}

TEST(OptionModelTest, EachPictureIsLoadedOnceAndAnUnloadableOneGivesNoPicture) {
  std::vector<int> asked;
  COptionModel model([&](int id) {
    asked.push_back(id);
    return id != 999;
  });
  model.AddItem("a", "A", kCheckItemValue, 346, 347, kEnabled);
  model.AddItem("b", "B", kCheckItemValue, 346, 999, kEnabled);
  model.AddGroup("G", 350, 350);
  // Lines hold positions in this list, not picture ids. The group's 350 sits at position 2 because
  // the refused 999 took no place.
  EXPECT_EQ(model.PictureIds(), (std::vector<int>{346, 347, 350}));
  EXPECT_EQ(model.Item(1).firstPicture, 0);
  EXPECT_EQ(model.Item(1).secondPicture, kNoPicture);
  EXPECT_EQ(model.Item(2).firstPicture, 2);
  // 999 is asked for again (it never entered the list); cached ones are not.
  EXPECT_EQ(asked, (std::vector<int>{346, 347, 999, 350}));
}

TEST(OptionModelTest, PicturesFollowTheValuesAndGroupsTheSelection) {
  COptionModel model = SmallTree();
  const size_t check = Line(model, {"Top", "Check"});
  const size_t modeA = Line(model, {"Top", "Mode A"});
  const size_t top = Line(model, {"Top"});
  const OptionItem& checkItem = model.Item(check);
  EXPECT_EQ(model.PictureOf(check, false), checkItem.secondPicture);
  model.SetValue("c", -1);
  EXPECT_EQ(model.PictureOf(check, true), checkItem.firstPicture);
  EXPECT_EQ(model.PictureOf(modeA, false), model.Item(modeA).firstPicture) << "m is 0 (never set), so Mode A is chosen";
  model.SetValue("c", 7);
  EXPECT_EQ(model.PictureOf(check, false), checkItem.secondPicture) << "a check is on only at -1";
  // Pictures are numbered in the order first seen: the group's, then on, then off.
  EXPECT_EQ(model.PictureIds(), (std::vector<int>{kGroup, kOn, kOff}));
  // Top has the same picture for both states, so position 0 is right whichever one is picked.
  EXPECT_EQ(model.PictureOf(top, false), 0);
}

TEST(OptionModelTest, ACheckClickTogglesBetweenMinusOneAndZero) {
  COptionModel model = SmallTree();
  const size_t check = Line(model, {"Top", "Check"});
  struct Step {
    int32_t before;
    int32_t after;
  };
  // 5 counts as off, so a click turns the check on with -1 instead of clearing it to 0.
  for (const Step& step : {Step{0, -1}, Step{-1, 0}, Step{5, -1}}) {
    model.SetValue("c", step.before);
    EXPECT_TRUE(model.ClickPicture(check));
    EXPECT_EQ(model.GetValue("c"), step.after) << "from " << step.before;
  }
}

TEST(OptionModelTest, ARadioClickChoosesItsValueAndItsBranchFollows) {
  COptionModel model = SmallTree();
  // With m at 1 Mode A is off, and the update then dims the whole branch below it, Deep included,
  // though the lines were added as enabled.
  model.SetValue("m", 1);
  model.UpdateAllBranchStates();
  const size_t modeA = Line(model, {"Top", "Mode A"});
  const size_t sub = Line(model, {"Top", "Mode A", "Sub"});
  const size_t deep = Line(model, {"Top", "Mode A", "Sub", "Deep"});
  EXPECT_EQ(model.Item(sub).state, kDisabled);
  EXPECT_EQ(model.Item(deep).state, kDisabled);
  EXPECT_FALSE(model.ClickPicture(deep)) << "a dimmed line ignores clicks";
  EXPECT_EQ(model.GetValue("d"), 0);

  // The click itself refreshes the branch: Sub and Deep are enabled without another call to
  // UpdateAllBranchStates.
  EXPECT_TRUE(model.ClickPicture(modeA));
  EXPECT_EQ(model.GetValue("m"), 0);
  EXPECT_EQ(model.Item(sub).state, kEnabled);
  EXPECT_EQ(model.Item(deep).state, kEnabled);
  EXPECT_TRUE(model.ClickPicture(deep));
  EXPECT_EQ(model.GetValue("d"), 5);
  EXPECT_TRUE(model.ClickPicture(deep)) << "choosing a chosen radio keeps it chosen";
  EXPECT_EQ(model.GetValue("d"), 5);
}

TEST(OptionModelTest, RadiosOfOneKeyInOtherBranchesShareTheChoice) {
  COptionModel model = SmallTree();
  const size_t modeA = Line(model, {"Top", "Mode A"});
  const size_t modeC = Line(model, {"Other", "Mode C"});
  EXPECT_TRUE(model.ClickPicture(modeC));
  EXPECT_TRUE(model.IsOn(modeC));
  EXPECT_FALSE(model.IsOn(modeA));
  // The branch under "Mode A" is dimmed the next time the tree is built.
  model.UpdateAllBranchStates();
  EXPECT_EQ(model.Item(Line(model, {"Top", "Mode A", "Sub"})).state, kDisabled);
}

TEST(OptionModelTest, ClicksOnGroupsOrPastTheEndDoNothing) {
  COptionModel model = SmallTree();
  EXPECT_FALSE(model.ClickPicture(Line(model, {"Top"})));
  // ItemCount is one past the last index, so this click has no line to land on.
  EXPECT_FALSE(model.ClickPicture(model.ItemCount()));
}

TEST(OptionModelTest, RestoreTakesBackEveryValueSetSinceSave) {
  COptionModel model = SmallTree();
  model.SetValue("c", -1);
  model.SetValue("m", 1);
  model.UpdateAllBranchStates();
  model.SaveValues();
  model.ClickPicture(Line(model, {"Top", "Check"}));
  // Mode A has to be clicked before Deep, because m is 1 here and a dimmed Deep would ignore its
  // click, leaving d unset and the later check proving nothing.
  model.ClickPicture(Line(model, {"Top", "Mode A"}));
  model.ClickPicture(Line(model, {"Top", "Mode A", "Sub", "Deep"}));
  // Bringing back m = 1 also has to dim Sub again; no separate update call follows.
  model.RestoreValues();
  EXPECT_EQ(model.GetValue("c"), -1);
  EXPECT_EQ(model.GetValue("m"), 1);
  EXPECT_EQ(model.GetValue("d"), 0) << "a key first set after the copy is unset again";
  EXPECT_EQ(model.Item(Line(model, {"Top", "Mode A", "Sub"})).state, kDisabled);
}

TEST(OptionModelTest, TextAndKeyAreKeptToTheirLengths) {
  COptionModel model;
  model.AddItem(std::string(60, 'k'), std::string(120, 'x'), 0, 1, 2, kEnabled);
  // Text over the limit is cut, not refused: the line is still added.
  EXPECT_EQ(model.Item(0).text.size(), kMaxItemTextLength);
  EXPECT_EQ(model.Item(0).key.size(), kMaxItemKeyLength);
}

TEST(OptionModelTest, AnIndentedFirstLineIsTopLevel) {
  COptionModel model;
  model.AddItem("a", "\t\tA", 0, 1, 2, kEnabled);
  model.AddItem("b", "\t\tB", 0, 1, 2, kEnabled);
  // Two tabs with no line above to hang from give depth 0, and the second line with as many tabs
  // becomes its sibling, not its child.
  EXPECT_EQ(model.Item(0).depth, 0);
  EXPECT_FALSE(model.Item(1).parent.has_value());
  EXPECT_EQ(model.Label(1), "B");
}

}  // namespace
}  // namespace sorvel
