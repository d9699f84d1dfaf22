/*
 * Switches the browser plugins and the info tip on and off inside scratch folders and checks three
 * results: the files on disk, the stored setting and the messages shown. A .mozilla folder under
 * the home folder stands for an installed browser. The toggles take their folders, settings and
 * dialogs as arguments, so the tests can script the user's answers and read back what was said, in
 * order.
 */
#include <gtest/gtest.h>

#include "extras/addon_installers.h"
#include "settings/settings_store.h"
#include "support/scratch_folder.h"

namespace sorvel {
namespace {

using test::ScratchFolder;

// Captions and texts grow together, one entry each per message. An empty answer acts as a
// cancelled folder chooser, and assigning {} clears the log, the answer and the count at once.
struct ScriptedDialogs : AddOnDialogs {
  std::vector<std::string> captions, texts;
  std::optional<std::filesystem::path> answer;
  int asked = 0;
  void Message(const std::string& text, const std::string& caption) override {
    texts.push_back(text);
    captions.push_back(caption);
  }
  std::optional<std::filesystem::path> ChooseFolder(const std::string&) override {
    ++asked;
    return answer;
  }
};

class AddOns : public ::testing::Test {
 protected:
  void SetUp() override {
    folders.programFolder = root.Path() / "program";
    folders.home = root.Path() / "home";
    // SetUp does not create this folder, so an info tip install has to make it before copying.
    folders.infoTipFolder = root.Path() / "data" / "sorvel";
    std::filesystem::create_directories(folders.programFolder);
    std::filesystem::create_directories(folders.home);
  }
  void Ship(const char* file) { ASSERT_TRUE(test::WriteText(folders.programFolder / file, "add-on")); }
  void HaveBrowser() { std::filesystem::create_directories(folders.home / ".mozilla"); }
  // The fallback "unset" tells a setting that was never written from one stored as "0".
  std::string Setting(const char* key) { return store.GetProfileString(kSettingsSection, key, "unset"); }

  // Must stay the first member: the store is built from its path, and members are destroyed in
  // reverse order, so the folder outlives the store.
  ScratchFolder root;
  SettingsStore store{root.Path() / "sorvel.INI"};
  AddOnFolders folders;
  ScriptedDialogs dialogs;
};

TEST_F(AddOns, WithoutABrowserNeitherToggleDoesAnything) {
  // The plugin file is present, so the missing browser is the only thing that can hold back the
  // install.
  Ship(kSpcPluginFile);
  ToggleBrowserPlugin(BrowserPlugin::kSpc, true, folders, store, dialogs);
  ToggleBrowserPlugin(BrowserPlugin::kNsf, false, folders, store, dialogs);
  EXPECT_TRUE(dialogs.texts.empty());
  EXPECT_EQ(Setting("PluginInstalled"), "unset");
  EXPECT_EQ(Setting("Plugin2Installed"), "unset");
}

TEST_F(AddOns, InstallCopiesIntoTheBrowserFolder) {
  HaveBrowser();
  Ship(kSpcPluginFile);
  ToggleBrowserPlugin(BrowserPlugin::kSpc, true, folders, store, dialogs);
  EXPECT_TRUE(std::filesystem::exists(folders.home / ".mozilla" / "plugins" / kSpcPluginFile));
  EXPECT_EQ(Setting("PluginInstalled"), "1");
  // "Error" is among the captions even though the plugin was installed, so captions alone do not
  // tell success; the copied file and the setting do.
  const std::vector<std::string> captions = {"Success", "Error", "Very lame \\/"};
  EXPECT_EQ(dialogs.captions, captions);
  EXPECT_EQ(dialogs.texts[0], "Netscape plugin installed");
  EXPECT_EQ(dialogs.asked, 0);
}

TEST_F(AddOns, BothCopiesFailingAskForAFolder) {
  struct Case {
    BrowserPlugin plugin;
    const char* file;
    const char* setting;
    bool shipped;
    bool answer;
    const char* value;
    std::vector<std::string> lastCaptions;
  };
  const Case cases[] = {
      // The browser folder is unusable but the file ships and the user's folder takes it.
      {BrowserPlugin::kNsf, kNsfPluginFile, "Plugin2Installed", true, true, "1", {"Whatever", "Very lame \\/"}},
      // The file is not there at all: the last copy fails too.
      {BrowserPlugin::kSpc, kSpcPluginFile, "PluginInstalled", false, true, "0", {"Error", "Error"}},
      // The user cancels the folder chooser.
      {BrowserPlugin::kSpc, kSpcPluginFile, "PluginInstalled", true, false, "0", {"Error", "Error"}},
  };
  for (const Case& c : cases) {
    ScratchFolder chosen;
    ScriptedDialogs scripted;
    // Clears what the previous case left behind, both the blocked browser folder and the shipped
    // file, so each case starts from its own flags.
    std::filesystem::remove_all(folders.home / ".mozilla");
    std::filesystem::remove(folders.programFolder / c.file);
    HaveBrowser();
    // A plain file named plugins takes the folder's place, so nothing can be copied into it
    // although the browser counts as present.
    ASSERT_TRUE(test::WriteText(folders.home / ".mozilla" / "plugins", "a file, not a folder"));
    if (c.shipped) Ship(c.file);
    if (c.answer) scripted.answer = chosen.Path();
    ToggleBrowserPlugin(c.plugin, true, folders, store, scripted);
    EXPECT_EQ(scripted.asked, 1);
    EXPECT_EQ(Setting(c.setting), c.value) << c.file;
    // Keeps end() - 2 below within the vector when fewer than two messages arrived.
    ASSERT_GE(scripted.captions.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(scripted.captions.end() - 2, scripted.captions.end()), c.lastCaptions)
        << c.file << " shipped " << c.shipped << " answered " << c.answer;
    // The file must be in the chosen folder exactly when "1" is stored. The std::string makes this
    // a comparison of text and not of pointers.
    EXPECT_EQ(std::filesystem::exists(chosen.Path() / c.file), c.value == std::string("1"));
    if (c.shipped == false) {
      EXPECT_EQ(scripted.texts.back(),
                "That proves it.  The Radirover.dll file is NOT in the same directory as Sorvel.exe.  If you think "
                "it is, just put it into the plugins dir yourself!  I Quit.");
    }
  }
}

TEST_F(AddOns, RemoveDeletesOnlyTheBrowserCopy) {
  HaveBrowser();
  Ship(kSpcPluginFile);
  ToggleBrowserPlugin(BrowserPlugin::kSpc, true, folders, store, dialogs);
  // Drops the install messages, so the last check sees only what the removal says.
  dialogs = {};
  ToggleBrowserPlugin(BrowserPlugin::kSpc, false, folders, store, dialogs);
  EXPECT_FALSE(std::filesystem::exists(folders.home / ".mozilla" / "plugins" / kSpcPluginFile));
  // The shipped file has to survive, since a later install copies from it.
  EXPECT_TRUE(std::filesystem::exists(folders.programFolder / kSpcPluginFile));
  EXPECT_EQ(Setting("PluginInstalled"), "0");
  EXPECT_EQ(dialogs.texts, std::vector<std::string>{"Plugin Un-Installed  :("});
}

TEST_F(AddOns, InfoTipInstallAndRemove) {
  ToggleInfoTip(true, folders, store, dialogs);  // not shipped here
  // A failed install stores "0" and does not leave the setting unset.
  EXPECT_EQ(Setting("SORVELTIPInstalled"), "0");
  EXPECT_EQ(dialogs.captions, std::vector<std::string>{"Error"});

  Ship(kInfoTipFile);
  dialogs = {};
  ToggleInfoTip(true, folders, store, dialogs);
  EXPECT_EQ(Setting("SORVELTIPInstalled"), "1");
  EXPECT_EQ(dialogs.captions, std::vector<std::string>{"SUCCESS!"});
  EXPECT_TRUE(std::filesystem::exists(folders.infoTipFolder / kInfoTipFile));

  dialogs = {};
  ToggleInfoTip(false, folders, store, dialogs);
  EXPECT_EQ(Setting("SORVELTIPInstalled"), "0");
  EXPECT_EQ(dialogs.texts, std::vector<std::string>{"DLL Un-Installed  :("});
  EXPECT_FALSE(std::filesystem::exists(folders.infoTipFolder / kInfoTipFile));
}

}  // namespace
}  // namespace sorvel
