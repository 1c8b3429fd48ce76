// The GTK host's parts that need no display: GDK key values to virtual keys, and the open-file
// dialog's filter patterns and default extension.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/host/gtk/file_chooser.h"
#include "platform/host/gtk/keymap.h"
#include "platform/owners/glib_owners.h"

namespace quenmoor::host {
namespace {

// Each GDK key value goes through VirtualKeyFromKeyval and is compared with its classic code: both
// letter cases give the upper-case letter, keypad and main-block forms of Enter, Left and Tab give
// the same code, and keys the map leaves out, such as eacute, exclam and VoidSymbol, give 0.
TEST(GtkKeymap, KeyValuesBecomeTheClassicVirtualKeys) {
  struct Case {
    unsigned int keyval;
    win::UINT vk;
  };
  const Case cases[] = {
      {GDK_KEY_a, 'A'},
      {GDK_KEY_Z, 'Z'},
      {GDK_KEY_z, 'Z'},
      {GDK_KEY_0, '0'},
      {GDK_KEY_9, '9'},
      {GDK_KEY_Tab, 0x09},
      {GDK_KEY_ISO_Left_Tab, 0x09},
      {GDK_KEY_Return, 0x0D},
      {GDK_KEY_KP_Enter, 0x0D},
      {GDK_KEY_Escape, 0x1B},
      {GDK_KEY_space, 0x20},
      {GDK_KEY_BackSpace, 0x08},
      {GDK_KEY_Left, 0x25},
      {GDK_KEY_Up, 0x26},
      {GDK_KEY_Right, 0x27},
      {GDK_KEY_Down, 0x28},
      {GDK_KEY_KP_Left, 0x25},
      {GDK_KEY_Home, 0x24},
      {GDK_KEY_Page_Down, 0x22},
      {GDK_KEY_Delete, 0x2E},
      {GDK_KEY_F1, 0x70},
      {GDK_KEY_F4, 0x73},
      {GDK_KEY_F10, 0x79},
      {GDK_KEY_F12, 0x7B},
      {GDK_KEY_F24, 0x87},
      {GDK_KEY_Shift_L, 0x10},
      {GDK_KEY_Shift_R, 0x10},
      {GDK_KEY_Control_L, 0x11},
      {GDK_KEY_Control_R, 0x11},
      {GDK_KEY_Alt_L, 0x12},
      {GDK_KEY_Alt_R, 0x12},
      {GDK_KEY_KP_0, 0x60},
      {GDK_KEY_KP_9, 0x69},
      {GDK_KEY_semicolon, 0xBA},
      {GDK_KEY_minus, 0xBD},
      {GDK_KEY_eacute, 0},
      {GDK_KEY_exclam, 0},
      {GDK_KEY_VoidSymbol, 0},
  };
  // The table has no row names, so the key value in hex is what tells a failing row apart.
  for (const Case& c : cases)
    EXPECT_EQ(VirtualKeyFromKeyval(c.keyval), c.vk) << "keyval 0x" << std::hex << c.keyval;
}

// Letters, digits, space, Enter, Tab, Backspace and Escape count as making their own character;
// zero, punctuation, keypad digits, arrows and function keys do not.
TEST(GtkKeymap, OnlyKeysThatTranslateMessageTurnIntoCharactersAreLeftToIt) {
  for (win::UINT vk : {win::UINT{'A'}, win::UINT{'Z'}, win::UINT{'0'}, win::UINT{0x20},
                       win::UINT{0x0D}, win::UINT{0x09}, win::UINT{0x08}, win::UINT{0x1B}}) {
    EXPECT_TRUE(KeyMakesOwnChar(vk)) << vk;
  }
  // Punctuation and the keypad are fed as characters by the host.
  for (win::UINT vk :
       {win::UINT{0}, win::UINT{0xBA}, win::UINT{0x60}, win::UINT{0x25}, win::UINT{0x70}}) {
    EXPECT_FALSE(KeyMakesOwnChar(vk)) << vk;
  }
}

// "*.*" is every file, names without a dot too, as the classic dialog reads it.
TEST(GtkFileFilters, PatternListsBecomeCaseInsensitiveGlobsKeptAsWritten) {
  // Traced: items are split at semicolons and trimmed, empty items are dropped, each ASCII letter
  // becomes a bracket pair of both cases, digits stay, and "*.*" becomes "*"; " *wmf " keeps no
  // dot because none was written.
  EXPECT_EQ(GlobsFromPatternList(L"*.bmp;*.JPG; *wmf ;*.3fr;;*.*"),
            (std::vector<std::string>{"*.[bB][mM][pP]", "*.[jJ][pP][gG]", "*[wW][mM][fF]",
                                      "*.3[fF][rR]", "*"}));
  EXPECT_EQ(GlobsFromPatternList(L"*ska"), std::vector<std::string>{"*[sS][kK][aA]"});
  // An empty list and a list of only blanks and separators both give no globs.
  EXPECT_TRUE(GlobsFromPatternList(L"").empty());
  EXPECT_TRUE(GlobsFromPatternList(L" ; ").empty());
  // The wildcards ? and * pass through unchanged; only the letters j and c are bracketed.
  EXPECT_EQ(CaseInsensitiveGlob("*.j?c"), "*.[jJ]?[cC]");
  EXPECT_EQ(CaseInsensitiveGlob("\xc3\xa9*"), "\xc3\xa9*");  // only ASCII letters get both cases
}

TEST(GtkFileFilters, GtkMatchesBothCasesAndTheDotlessPatterns) {
  // gtk_file_filter_new returns a floating reference, and sinking it turns that into a reference
  // that is actually held.
  const ObjectRef<GtkFileFilter> filter{gtk_file_filter_new()};
  g_object_ref_sink(filter.get());
  for (const std::string& glob : GlobsFromPatternList(L"*.jpg;*wmf"))
    gtk_file_filter_add_pattern(filter, glob.c_str());
  struct Case {
    const char* name;
    bool shown;
  };
  for (const Case& c : {Case{"photo.jpg", true}, Case{"PHOTO.JPG", true}, Case{"Photo.Jpg", true},
                        Case{"clip.WMF", true}, Case{"notawmf", true}, Case{"photo.jpeg", false},
                        Case{"photo.png", false}}) {
    // Only the display name is filled in and flagged in contains, so each name is judged by the
    // patterns alone; "notawmf" passes because "*wmf" has no dot, while "photo.jpeg" fails
    // "*.jpg".
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = c.name;
    EXPECT_EQ(gtk_file_filter_filter(filter, &info) != FALSE, c.shown) << c.name;
  }
}

TEST(GtkFileFilters, TheDefaultExtensionIsAddedOnlyToANameWithoutOneThatNamesNoFile) {
  // The process id keeps this temporary folder apart from those of other runs at the same time.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quenmoor-ext-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "README") << "x";
  const std::string d = dir.string();
  EXPECT_EQ(WithDefaultExtension(d + "/photo", L"JPG"), d + "/photo.JPG");
  EXPECT_EQ(WithDefaultExtension(d + "/README", L"JPG"),
            d + "/README");  // the file exists as named
  // An extension that is already there is kept, even when it differs from the default.
  EXPECT_EQ(WithDefaultExtension(d + "/photo.png", L"JPG"), d + "/photo.png");
  // An empty default leaves the name as it is.
  EXPECT_EQ(WithDefaultExtension(d + "/photo", L""), d + "/photo");
  EXPECT_EQ(WithDefaultExtension("/some.dir/photo", L"JPG"),
            "/some.dir/photo.JPG");  // the folder's dot is not the name's
  std::filesystem::remove_all(dir);
}

// The chooser opens in the asked folder, else in the user's pictures folder, else at home; never
// on GTK's "Recent".
TEST(GtkFileChooser, StartsInTheAskedFolderElseInPicturesElseAtHome) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quenmoor-start-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "home/Pictures");
  std::filesystem::create_directories(dir / "home/config");
  std::filesystem::create_directories(dir / "asked");
  const std::string home = (dir / "home").string();
  std::ofstream(dir / "home/config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
  // HOME and XDG_CONFIG_HOME point into the temporary tree, and the reload makes GLib read the
  // user-dirs.dirs written above.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "home/config").c_str(), 1);
  g_reload_user_special_dirs_cache();
  EXPECT_EQ(StartFolder((dir / "asked").string()), (dir / "asked").string());
  // A missing folder, an empty string and a relative path all fall back to the pictures folder.
  EXPECT_EQ(StartFolder((dir / "gone").string()), home + "/Pictures");
  EXPECT_EQ(StartFolder(""), home + "/Pictures");
  EXPECT_EQ(StartFolder("relative"), home + "/Pictures");
  // With the pictures folder removed and the cache reloaded, the fallback goes on to the home
  // folder.
  std::filesystem::remove_all(dir / "home/Pictures");
  g_reload_user_special_dirs_cache();
  // GLib caches the home folder from the first call on; compare with what it took.
  EXPECT_EQ(StartFolder(""), std::string(g_get_home_dir()));
  // The tree is removed at the end, but HOME and XDG_CONFIG_HOME stay set for the rest of the
  // process.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quenmoor::host
