// The GTK host on a private X server with a window manager: window size and pixels, mouse and
// keys, the real file chooser, popups, the clipboard, the address handler, closing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e_support.h"

namespace quenmoor::e2e {
namespace {

const Rgb kFill{10, 120, 200};
const Rgb kMarker{250, 200, 0};
const Rgb kWhileChoosing{20, 180, 60};
const Rgb kPopupFill{255, 255, 225};

class GtkHostOnDisplay : public OnDisplay {
 protected:
  // Starts the probe and waits until its window is on the screen; the window's id and place.
  void StartProbe(const std::string& title, std::vector<std::string> args = {},
                  std::vector<std::string> env = {}) {
    std::vector<std::string> argv{QUENMOOR_HOST_PROBE, "--title", title};
    argv.insert(argv.end(), args.begin(), args.end());
    probe_ = std::make_unique<Process>(argv, display_->Environment(env));
    ASSERT_TRUE(probe_->Started());
    ASSERT_TRUE(probe_->NextLine("ready ")) << Output();
    const auto id = display_->FindWindow("^" + title + "$");
    ASSERT_TRUE(id) << "no window named " << title;
    window_ = *id;
    ASSERT_TRUE(display_->Xdotool({"windowactivate", "--sync", std::to_string(window_)}));
    const auto g = display_->WindowGeometry(window_);
    ASSERT_TRUE(g);
    client_ = *g;
    ASSERT_TRUE(display_->WaitForPixel(client_.x + 15, client_.y + 15, kMarker))
        << "the window never showed its pixels";
  }

  // Waits until the window manager gave the window the keyboard.
  void WaitActive(unsigned long window) {
    const std::string id = std::to_string(window);
    ASSERT_TRUE(WaitFor([&] { return display_->Xdotool({"getactivewindow"}) == id; }))
        << "window " << id << " never got the focus";
  }

  void ExpectLines(const std::vector<std::string>& lines, const std::string& context) {
    for (const std::string& line : lines) {
      const auto got = probe_->NextLine(line);
      ASSERT_TRUE(got) << context << ": expected \"" << line << "\"\n" << Output();
      EXPECT_EQ(*got, line) << context;
    }
  }

  std::string Output() { return LinesOf(probe_.get()); }

  std::unique_ptr<Process> probe_;
  unsigned long window_ = 0;
  Geometry client_;
};

TEST_F(GtkHostOnDisplay, WindowHasItsClientSizeShowsItsSurfaceAndTakesClicksAtTheirPoint) {
  StartProbe("probe-size", {"--client", "317x211"});
  if (HasFatalFailure() || IsSkipped()) return;
  EXPECT_EQ(client_.width, 317);
  EXPECT_EQ(client_.height, 211);
  EXPECT_EQ(display_->ScreenPixel(client_.x + 200, client_.y + 150), kFill);
  EXPECT_EQ(display_->ScreenPixel(client_.x + 29, client_.y + 29), kMarker);
  EXPECT_EQ(display_->ScreenPixel(client_.x + 30, client_.y + 30), kFill);
  // The icon set with WM_SETICON reached the window manager.
  std::vector<unsigned long> icons;
  ASSERT_TRUE(
      WaitFor([&] { return (icons = display_->WindowIcons(window_)).size() >= 2 + 32 * 32; }));
  EXPECT_EQ(icons[0], 32u);
  EXPECT_EQ(icons[1], 32u);
  EXPECT_EQ(icons[2 + 16 * 32 + 16] & 0xFFFFFFFFu, 0xFFC81E5Au);
  // The window system's screen coordinates are the screen's: the window manager's placement
  // came back to it.
  Key("w");
  ExpectLines({"where " + std::to_string(client_.x) + " " + std::to_string(client_.y)},
              "client origin");

  struct Click {
    int x, y;
    const char* button;
    const char* name;
  };
  for (const Click& c :
       {Click{40, 50, "1", "L"}, Click{316, 210, "3", "R"}, Click{0, 0, "2", "M"}}) {
    const std::string at = std::to_string(c.x) + " " + std::to_string(c.y);
    ASSERT_TRUE(display_->Xdotool({"mousemove", "--window", std::to_string(window_),
                                   std::to_string(c.x), std::to_string(c.y), "click", c.button}));
    ExpectLines({std::string("down ") + c.name + " " + at, std::string("up ") + c.name + " " + at},
                at);
  }
  // Two quick clicks: the window system makes the double click, GDK's own is not passed on.
  ASSERT_TRUE(display_->Xdotool({"mousemove", "--window", std::to_string(window_), "100", "60",
                                 "click", "--repeat", "2", "--delay", "60", "1"}));
  ExpectLines({"down L 100 60", "up L 100 60", "dbl L 100 60", "up L 100 60"}, "double click");
}

TEST_F(GtkHostOnDisplay, KeysArriveAsVirtualKeysAndCharacters) {
  StartProbe("probe-keys");
  if (HasFatalFailure() || IsSkipped()) return;
  struct Case {
    const char* keys;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a", {"keydown 65", "char 97", "keyup 65"}},
      {"shift+b", {"keydown 16", "keydown 66", "char 66"}},
      {"7", {"keydown 55", "char 55"}},
      {"Tab", {"keydown 9", "char 9"}},
      {"shift+Tab", {"keydown 16", "keydown 9"}},
      {"Return", {"keydown 13", "char 13"}},
      {"KP_Enter", {"keydown 13"}},
      {"Escape", {"keydown 27", "keyup 27"}},
      {"space", {"keydown 32", "char 32"}},
      {"Left", {"keydown 37"}},
      {"Up", {"keydown 38"}},
      {"Right", {"keydown 39"}},
      {"Down", {"keydown 40"}},
      {"F1", {"keydown 112"}},
      {"F12", {"keydown 123"}},
      {"ctrl+a", {"keydown 17", "keydown 65", "char 1"}},
      {"alt+x", {"keydown 18", "keydown 88"}},
      {"semicolon", {"keydown 186", "char 59"}},
      {"exclam", {"keydown 16", "keydown 49", "char 33"}},
      {"Delete", {"keydown 46"}},
  };
  for (const Case& c : cases) {
    Key(c.keys);
    ExpectLines(c.lines, c.keys);
  }
  // Text that no key of the layout has comes as characters.
  ASSERT_TRUE(display_->MapKeysFor("\xc3\xa9\xe2\x82\xac"));
  ASSERT_TRUE(display_->Xdotool({"type", "--delay", "50", "\xc3\xa9\xe2\x82\xac"}));
  ExpectLines({"char 233", "char 8364"}, "typed e-acute and the euro sign");
}

struct ChooserCase {
  const char* label;
  std::string typed;     // typed after Ctrl+L, relative to the pictures folder
  std::string expected;  // what the program gets, relative to the folder
};

void PrintTo(const ChooserCase& c, std::ostream* os) {
  *os << c.label;
}

class FileChooser : public GtkHostOnDisplay, public ::testing::WithParamInterface<ChooserCase> {};

TEST_P(FileChooser, APathTypedAfterCtrlLComesBackToTheProgramWhileTheOwnerKeepsPainting) {
  const ChooserCase& c = GetParam();
  const std::filesystem::path folder = display_->Home() / "pictures";
  StartProbe("probe-chooser", {"--client", "1200x120", "--at", "10,10"});
  if (HasFatalFailure() || IsSkipped()) return;
  const std::string typed = (folder / c.typed).string();
  std::filesystem::create_directories(std::filesystem::path(typed).parent_path());
  std::ofstream((folder / c.expected).string()) << "not really a picture";

  Key("o");
  ASSERT_TRUE(probe_->NextLine("choosing"));
  const auto chooser = display_->FindWindow("^Open$");
  ASSERT_TRUE(chooser) << "the file chooser did not open";
  WaitActive(*chooser);
  // The owner painted its new colour while the chooser runs its own loop.
  EXPECT_TRUE(
      display_->WaitForPixel(client_.x + 3, client_.y + client_.height - 3, kWhileChoosing));

  ASSERT_TRUE(display_->MapKeysFor(typed));
  Key("ctrl+l");
  ASSERT_TRUE(display_->Xdotool({"type", "--delay", "15", typed}));
  // The location entry may take the first Return for its completion while it still reads the
  // folder; a user presses again, and so do we, until the chooser answers.
  std::optional<std::string> answer;
  for (int attempt = 0; attempt < 15 && !answer; ++attempt) {
    Key("Return");
    answer = probe_->NextLine("chosen ", milliseconds(1500));
  }
  ASSERT_TRUE(answer) << Output();
  EXPECT_EQ(*answer, "chosen " + (folder / c.expected).string());
  EXPECT_TRUE(display_->WaitForPixel(client_.x + 3, client_.y + client_.height - 3, kFill));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FileChooser,
    ::testing::Values(ChooserCase{"Plain", "photo.jpg", "photo.jpg"},
                      ChooserCase{"NonAscii",
                                  "\xc3\x9cn\xc3\xaf c\xc3\xb8"
                                  "d\xc3\xa9 Bild.JPG",
                                  "\xc3\x9cn\xc3\xaf c\xc3\xb8"
                                  "d\xc3\xa9 Bild.JPG"},
                      // A name without an extension gets the default one.
                      ChooserCase{"DefaultExtension", "holiday", "holiday.JPG"},
                      // Longer than the classic 260 characters: any path the system opens fits.
                      ChooserCase{"Long",
                                  std::string(120, 'd') + "/" + std::string(140, 'p') + ".jpg",
                                  std::string(120, 'd') + "/" + std::string(140, 'p') + ".jpg"}),
    [](const ::testing::TestParamInfo<ChooserCase>& p) { return std::string(p.param.label); });

TEST_F(GtkHostOnDisplay, EscapeInTheChooserCancelsAndGivesTheKeyboardBack) {
  StartProbe("probe-cancel");
  if (HasFatalFailure() || IsSkipped()) return;
  Key("o");
  ASSERT_TRUE(probe_->NextLine("choosing"));
  const auto chooser = display_->FindWindow("^Open$");
  ASSERT_TRUE(chooser) << "the file chooser did not open";
  WaitActive(*chooser);
  Key("Escape");
  ASSERT_TRUE(probe_->NextLine("cancelled")) << Output();
  ASSERT_TRUE(display_->Xdotool({"windowactivate", "--sync", std::to_string(window_)}));
  Key("a");
  ExpectLines({"keydown 65"}, "after the chooser");
}

TEST_F(GtkHostOnDisplay, PopupAppearsAtItsPlaceWithoutTakingTheFocus) {
  StartProbe("probe-popup-owner");
  if (HasFatalFailure() || IsSkipped()) return;
  Key("p");
  const auto line = probe_->NextLine("popup ");
  ASSERT_TRUE(line) << Output();
  int left = 0, top = 0, width = 0, height = 0;
  std::istringstream(line->substr(6)) >> left >> top >> width >> height;
  EXPECT_EQ(width, 120);
  EXPECT_EQ(height, 24);
  EXPECT_TRUE(display_->WaitForPixel(left + 5, top + 5, kPopupFill));
  EXPECT_TRUE(display_->WaitForPixel(left + width - 1, top + height - 1, kPopupFill));
  EXPECT_EQ(display_->Xdotool({"getactivewindow"}), std::to_string(window_));
  Key("a");
  ExpectLines({"keydown 65"}, "with the popup up");
}

TEST_F(GtkHostOnDisplay, ClipboardTextRoundTrips) {
  StartProbe("probe-clipboard");
  if (HasFatalFailure() || IsSkipped()) return;
  Key("c");
  ExpectLines({"clip probe \xc3\xa9t\xc3\xa9 \xe2\x9c\x93"}, "clipboard");
}

TEST_F(GtkHostOnDisplay, AnAddressGoesToTheDesktopsDefaultHandler) {
  const std::filesystem::path log = display_->InstallAddressLog();
  const std::string address = "https://www.example.com/page.asp?pageId=5";
  StartProbe("probe-address", {"--address", address});
  if (HasFatalFailure() || IsSkipped()) return;
  Key("u");
  ExpectLines({"shell 42"}, "open");
  std::string opened;
  EXPECT_TRUE(WaitFor([&] {
    std::ifstream in(log);
    std::getline(in, opened);
    return !opened.empty();
  }));
  EXPECT_EQ(opened, address);
}

TEST_F(GtkHostOnDisplay, AltF4ReachesTheProgramAsCloseAndItEndsWithZero) {
  StartProbe("probe-close");
  if (HasFatalFailure() || IsSkipped()) return;
  // Under load openbox sometimes lets the very first Alt+F4 through to the window as plain keys
  // (seen in parallel runs); a user would press again, and so do we.
  std::optional<std::string> closed;
  for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
    Key("alt+F4");
    closed = probe_->NextLine("close", milliseconds(3000));
  }
  ASSERT_TRUE(closed) << Output();
  EXPECT_EQ(probe_->WaitExit(), 0) << Output();
}

TEST(GtkHostWithoutDisplay, SaysSoInOneLineAndFails) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0)
      env.push_back(entry);
  }
  Process probe({QUENMOOR_HOST_PROBE}, env);
  EXPECT_EQ(probe.WaitExit(), 2);
  const auto line = probe.NextLine("host-probe: ", milliseconds(0));
  ASSERT_TRUE(line);
  EXPECT_NE(line->find("display"), std::string::npos) << *line;
}

}  // namespace
}  // namespace quenmoor::e2e
