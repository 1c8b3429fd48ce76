// The desktop program on a private X server with a window manager, driven as a user drives it:
// the real file chooser, mouse and keys, the web page on Esc, closing. Each state of the window
// must show exactly the pixels that quenmoor-render draws for the same state without a display.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "e2e_support.h"
#include "tests/imaging/inflating_png.h"

namespace quenmoor::e2e {
namespace {

namespace fs = std::filesystem;

const char kTitle[] = "^Tavrello - Print Calculator$";

// Client-area points of the controls (dialog units of the template at 6 x 13 base units).
struct Point {
  int x, y;
};
constexpr Point kAnalyzeButton{100, 490};
constexpr Point kCentimeterRadio{475, 296};
constexpr Point kInchRadio{556, 296};
// The preview pane in the client area, and the progress bar in the pane.
constexpr Point kPane{40, 70};
constexpr Point kBar{75, 262};
constexpr std::uint32_t kGridGray = 0xC8C8C8;
constexpr std::uint32_t kAccentOrange = 0xFB6C06;

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row
};

std::optional<Picture> ReadPng(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return std::nullopt;
  Picture p{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  p.pixels.reserve(rgb.size() / 3);
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    p.pixels.push_back(std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  }
  return p;
}

// A photograph-like test picture: smooth colour ramps, so that a wrong scale or offset of the
// preview changes many pixels.
void WritePicture(const fs::path& path, unsigned width, unsigned height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<unsigned char>(x * 255 / width);
      p[1] = static_cast<unsigned char>(y * 255 / height);
      p[2] = static_cast<unsigned char>(((x / 40 + y / 40) % 2) * 160 + 40);
    }
  }
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr));
}

class ProgramOnDisplay : public OnDisplay {
 protected:
  void SetUp() override {
    OnDisplay::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    pictures_ = display_->Home() / "Pictures";
    fs::create_directories(pictures_);
    addressLog_ = display_->InstallAddressLog();
  }

  // Starts the program and waits until its window is on the screen and active.
  void StartProgram(const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{QUENMOOR_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    program_ = std::make_unique<Process>(argv, display_->Environment(environment_));
    ASSERT_TRUE(program_->Started());
    const auto id = display_->FindWindow(kTitle);
    ASSERT_TRUE(id) << "the main window never appeared\n" << Output();
    window_ = *id;
    ASSERT_TRUE(display_->Xdotool({"windowactivate", "--sync", std::to_string(window_)}));
    const auto g = display_->WindowGeometry(window_);
    ASSERT_TRUE(g);
    client_ = *g;
  }

  // What quenmoor-render draws for a state: at start, or after analysing `picture`.
  fs::path Render(const std::string& name, const std::vector<std::string>& args) {
    const fs::path out = display_->Home() / (name + ".png");
    if (fs::exists(out)) return out;  // the same state, already drawn
    std::vector<std::string> argv{QUENMOOR_RENDER};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"-o", out.string()});
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
    }
    Process renderer(argv, env);
    EXPECT_EQ(renderer.WaitExit(), 0) << name;
    return out;
  }

  // Waits until the window's client area shows exactly the rendered picture; on a timeout, says
  // how many pixels differ and where.
  void ExpectWindowShows(const fs::path& rendered, const std::string& state) {
    const auto want = ReadPng(rendered);
    ASSERT_TRUE(want) << "cannot read " << rendered;
    ASSERT_EQ(want->width, client_.width) << state;
    ASSERT_EQ(want->height, client_.height) << state;
    // No hover frame or tip in the way.
    ASSERT_TRUE(
        display_->Xdotool({"mousemove", std::to_string(client_.x + client_.width + 40), "5"}));
    size_t differing = 0;
    int left = client_.width, top = client_.height, right = -1, bottom = -1;
    const bool same = WaitFor(
        [&] {
          const std::vector<std::uint32_t> shown = display_->ScreenArea(client_);
          if (shown.size() != want->pixels.size()) return false;
          differing = 0;
          left = client_.width, top = client_.height, right = -1, bottom = -1;
          for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i] == want->pixels[i]) continue;
            ++differing;
            const int x = static_cast<int>(i % static_cast<size_t>(client_.width));
            const int y = static_cast<int>(i / static_cast<size_t>(client_.width));
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
            bottom = std::max(bottom, y);
          }
          return differing == 0;
        },
        milliseconds(10000));
    if (!same) SaveShot(state);
    EXPECT_TRUE(same) << state << ": " << differing << " pixels differ from the render, within ("
                      << left << "," << top << ")-(" << right << "," << bottom << ")";
  }

  // With QUENMOOR_E2E_SHOTS set, a window that differs is saved there to look at.
  void SaveShot(const std::string& state) {
    const char* dir = std::getenv("QUENMOOR_E2E_SHOTS");
    if (dir == nullptr) return;
    const std::vector<std::uint32_t> shown = display_->ScreenArea(client_);
    std::vector<unsigned char> rgb;
    for (const std::uint32_t p : shown) {
      rgb.insert(rgb.end(), {static_cast<unsigned char>(p >> 16),
                             static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)});
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(client_.width);
    image.height = static_cast<png_uint_32>(client_.height);
    image.format = PNG_FORMAT_RGB;
    std::string name = state;
    std::replace(name.begin(), name.end(), ' ', '-');
    png_image_write_to_file(&image, (fs::path(dir) / (name + ".png")).c_str(), 0, rgb.data(), 0,
                            nullptr);
  }

  void Click(Point p) {
    ASSERT_TRUE(display_->Xdotool({"mousemove", "--window", std::to_string(window_),
                                   std::to_string(p.x), std::to_string(p.y), "click", "1"}));
  }

  // Waits for the file chooser and gives it the keyboard; its window id.
  unsigned long WaitForChooser() {
    const auto chooser = display_->FindWindow("^Open$");
    EXPECT_TRUE(chooser) << "the file chooser did not open\n" << Output();
    if (!chooser) return 0;
    const std::string id = std::to_string(*chooser);
    EXPECT_TRUE(WaitFor([&] { return display_->Xdotool({"getactivewindow"}) == id; }))
        << "the chooser never got the keyboard";
    return *chooser;
  }

  bool ChooserOpen() {
    const auto found = display_->Xdotool({"search", "--onlyvisible", "--name", "^Open$"});
    return found && !found->empty();
  }

  // Types the picture's path into the chooser's location entry.
  void TypeLocation(const fs::path& path) {
    ASSERT_TRUE(display_->MapKeysFor(path.string()));
    Key("ctrl+l");
    ASSERT_TRUE(display_->Xdotool({"type", "--delay", "15", path.string()}));
  }

  // Types the path into the open chooser and presses Return until the chooser takes it: the
  // location entry may take the first Return for its completion while it reads the folder.
  void OpenInChooser(const fs::path& path) {
    ASSERT_NO_FATAL_FAILURE(TypeLocation(path));
    for (int attempt = 0; attempt < 15 && ChooserOpen(); ++attempt) {
      Key("Return");
      WaitFor([&] { return !ChooserOpen(); }, milliseconds(1500));
    }
    ASSERT_FALSE(ChooserOpen()) << "the chooser did not take the typed path";
  }

  std::vector<std::string> OpenedAddresses() {
    std::vector<std::string> lines;
    std::ifstream in(addressLog_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string Output() { return LinesOf(program_.get()); }

  std::unique_ptr<Process> program_;
  std::vector<std::string> environment_;  // added to the program's environment
  fs::path pictures_;
  fs::path addressLog_;
  unsigned long window_ = 0;
  Geometry client_;
};

TEST_F(ProgramOnDisplay, KeyboardOpensAPictureThroughTheChooserEscOpensTheCanvasPageAltF4Ends) {
  const fs::path picture = pictures_ / "Harbour at dusk.png";
  WritePicture(picture, 3000, 2000);
  if (HasFatalFailure()) return;
  StartProgram();
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectWindowShows(Render("start", {}), "at start");

  // Enter presses the focused Analyze button; Escape in the chooser cancels it and nothing else.
  Key("Return");
  ASSERT_NE(WaitForChooser(), 0u);
  Key("Escape");
  ASSERT_TRUE(WaitFor([&] { return !ChooserOpen(); })) << "Escape did not close the chooser";
  ExpectWindowShows(Render("start", {}), "after a cancelled chooser");
  EXPECT_TRUE(OpenedAddresses().empty()) << "the chooser's Escape reached the main window";

  ASSERT_TRUE(display_->Xdotool({"windowactivate", "--sync", std::to_string(window_)}));
  Key("Return");
  ASSERT_NE(WaitForChooser(), 0u);
  ASSERT_NO_FATAL_FAILURE(OpenInChooser(picture));
  ExpectWindowShows(Render("picture-in", {picture.string()}), "after analysing the picture");

  // Esc in the main window opens the canvas page and leaves the window as it was.
  ASSERT_TRUE(display_->Xdotool({"windowactivate", "--sync", std::to_string(window_)}));
  Key("Escape");
  std::vector<std::string> opened;
  EXPECT_TRUE(WaitFor([&] { return !(opened = OpenedAddresses()).empty(); }))
      << "no address was opened";
  EXPECT_EQ(opened, std::vector<std::string>{std::string(QUENMOOR_VENDOR_SITE_URL) +
                                             "/photos-on-canvas.asp"});
  ExpectWindowShows(Render("picture-in", {picture.string()}), "after Escape");

  ASSERT_TRUE(display_->Xdotool({"windowactivate", "--sync", std::to_string(window_)}));
  // As with the host's own test: openbox under load may pass a first Alt+F4 on as plain keys.
  std::optional<int> status;
  for (int attempt = 0; attempt < 5 && !status; ++attempt) {
    Key("alt+F4");
    status = program_->WaitExit(milliseconds(3000));
  }
  EXPECT_EQ(status, 0) << Output();
}

TEST_F(ProgramOnDisplay, MouseOpensAPictureSwitchesUnitsAndTheCloseButtonEnds) {
  const fs::path picture = pictures_ / "Portrait.png";
  WritePicture(picture, 1536, 2048);
  if (HasFatalFailure()) return;
  StartProgram();
  if (HasFatalFailure() || IsSkipped()) return;

  Click(kAnalyzeButton);
  const unsigned long chooser = WaitForChooser();
  ASSERT_NE(chooser, 0u);
  TypeLocation(picture);
  // The chooser's Open button sits in its bottom right corner.
  const auto g = display_->WindowGeometry(chooser);
  ASSERT_TRUE(g);
  for (int attempt = 0; attempt < 15 && ChooserOpen(); ++attempt) {
    ASSERT_TRUE(display_->Xdotool({"mousemove", "--window", std::to_string(chooser),
                                   std::to_string(g->width - 45), std::to_string(g->height - 25),
                                   "click", "1"}));
    WaitFor([&] { return !ChooserOpen(); }, milliseconds(1500));
  }
  ASSERT_FALSE(ChooserOpen()) << "the chooser's Open button did not take the typed path";
  ExpectWindowShows(Render("portrait-in", {picture.string()}), "after analysing the picture");

  Click(kCentimeterRadio);
  ExpectWindowShows(Render("portrait-cm", {"--units", "cm", picture.string()}), "in centimetres");
  Click(kInchRadio);
  ExpectWindowShows(Render("portrait-in", {picture.string()}), "back in inches");

  // The window manager's close button, at the right end of the title bar above the client area.
  ASSERT_TRUE(display_->Xdotool({"mousemove", std::to_string(client_.x + client_.width - 10),
                                 std::to_string(client_.y - 10), "click", "1"}));
  EXPECT_EQ(program_->WaitExit(), 0) << Output();
  EXPECT_TRUE(OpenedAddresses().empty());
}

// A desktop at a scale of 2 (GDK_SCALE, as a high-density screen sets it): the window has twice
// the pixels each way and shows exactly what quenmoor-render --scale 2 draws.
class ProgramAtScale2 : public ProgramOnDisplay {
 protected:
  std::string Screen() const override { return "2400x1800x24"; }
};

TEST_F(ProgramAtScale2, ShowsTheWindowAtTwiceTheResolution) {
  const fs::path picture = pictures_ / "Harbour at dusk.png";
  WritePicture(picture, 3000, 2000);
  if (HasFatalFailure()) return;
  environment_ = {"GDK_SCALE=2"};
  StartProgram();
  if (HasFatalFailure() || IsSkipped()) return;
  EXPECT_EQ(client_.width, 1588);
  EXPECT_EQ(client_.height, 1142);
  ExpectWindowShows(Render("start-2x", {"--scale", "2"}), "at start, scale 2");

  Key("Return");
  ASSERT_NE(WaitForChooser(), 0u);
  ASSERT_NO_FATAL_FAILURE(OpenInChooser(picture));
  ExpectWindowShows(Render("picture-2x", {"--scale", "2", picture.string()}),
                    "after analysing the picture, scale 2");

  ASSERT_TRUE(program_->Signal(SIGTERM));
  EXPECT_EQ(program_->WaitExit(milliseconds(10000)), 0) << Output();
}

// A picture that takes many seconds to decode: the window keeps painting "Loading ..." and a
// progress bar, also after it was covered and uncovered, and closing it stops the load at once.
TEST_F(ProgramOnDisplay, PaintsWhileALargePictureLoadsAndClosingStopsTheLoad) {
  const fs::path picture = pictures_ / "Huge.png";
  ASSERT_TRUE(imaging::testing::WriteInflatingPng(picture.string(), 65535, 65535, 10, 120, 200));
  StartProgram();
  if (HasFatalFailure() || IsSkipped()) return;
  const Geometry line1{client_.x + kPane.x, client_.y + kPane.y + 150, 350, 50};
  const std::vector<std::uint32_t> idleLine = display_->ScreenArea(line1);

  // The bar's frame, and its fill started from the left.
  auto barShown = [&] {
    const std::vector<std::uint32_t> bar = display_->ScreenArea(
        Geometry{client_.x + kPane.x + kBar.x, client_.y + kPane.y + kBar.y, 2, 2});
    return bar.size() == 4 && bar[0] == kGridGray && bar[3] == kAccentOrange;
  };

  Click(kAnalyzeButton);
  ASSERT_NE(WaitForChooser(), 0u);
  ASSERT_NO_FATAL_FAILURE(OpenInChooser(picture));

  ASSERT_TRUE(WaitFor(barShown)) << "no progress bar during the load\n" << Output();
  const std::vector<std::uint32_t> loadingLine = display_->ScreenArea(line1);
  EXPECT_NE(loadingLine, idleLine)
      << "the first status line still shows its text from before the load";
  EXPECT_TRUE(std::count(loadingLine.begin(), loadingLine.end(), 0x969696u) > 20) << "no grey text";

  // Covered (minimised) and uncovered: the window paints again while the load goes on.
  ASSERT_TRUE(display_->Xdotool({"windowminimize", "--sync", std::to_string(window_)}));
  ASSERT_TRUE(display_->Xdotool({"windowactivate", "--sync", std::to_string(window_)}));
  ASSERT_TRUE(WaitFor(barShown)) << "the uncovered window was not painted during the load";
  EXPECT_TRUE(WaitFor([&] { return display_->ScreenArea(line1) == loadingLine; }));
  EXPECT_FALSE(program_->WaitExit(milliseconds(0)));

  // The close button, at the right end of the title bar: the load stops and the program ends.
  const auto clicked = std::chrono::steady_clock::now();
  ASSERT_TRUE(display_->Xdotool({"mousemove", std::to_string(client_.x + client_.width - 10),
                                 std::to_string(client_.y - 10), "click", "1"}));
  const std::optional<int> status = program_->WaitExit(milliseconds(10000));
  const auto took =
      std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - clicked);
  EXPECT_EQ(status, 0) << Output();
  // Generous for a busy machine: the whole decode would take many seconds more.
  EXPECT_LT(took.count(), 3000) << "the program ended " << took.count() << " ms after the close";
}

// SIGTERM, as a session ends, during a load: the program ends as if closed, with status 0.
TEST_F(ProgramOnDisplay, SigtermDuringALoadEndsTheProgramWithStatusZero) {
  const fs::path picture = pictures_ / "Huge.png";
  ASSERT_TRUE(imaging::testing::WriteInflatingPng(picture.string(), 65535, 65535, 10, 120, 200));
  StartProgram();
  if (HasFatalFailure() || IsSkipped()) return;
  Click(kAnalyzeButton);
  ASSERT_NE(WaitForChooser(), 0u);
  ASSERT_NO_FATAL_FAILURE(OpenInChooser(picture));
  const Geometry corner{client_.x + kPane.x + kBar.x, client_.y + kPane.y + kBar.y, 1, 1};
  ASSERT_TRUE(WaitFor([&] {
    return display_->ScreenArea(corner) == std::vector<std::uint32_t>{kGridGray};
  })) << "the load never showed its progress bar";
  ASSERT_TRUE(program_->Signal(SIGTERM));
  EXPECT_EQ(program_->WaitExit(milliseconds(10000)), 0) << Output();
}

// The same steps as a picture chosen with the button, whichever way it came: from the command
// line, a picture that loads and one that does not (the window still starts).
TEST_F(ProgramOnDisplay, APictureOnTheCommandLineOpensAsTheRendererDrawsIt) {
  const fs::path picture = pictures_ / "Quay.png";
  WritePicture(picture, 2400, 1600);
  if (HasFatalFailure()) return;
  StartProgram({picture.string()});
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectWindowShows(Render("quay", {picture.string()}), "started with a picture");
  Key("alt+F4");
  std::optional<int> status = program_->WaitExit(milliseconds(3000));
  for (int attempt = 0; attempt < 5 && !status; ++attempt) {
    Key("alt+F4");
    status = program_->WaitExit(milliseconds(3000));
  }
  EXPECT_EQ(status, 0) << Output();

  const fs::path missing = pictures_ / "not there.jpg";
  StartProgram({missing.string()});
  if (HasFatalFailure()) return;
  ExpectWindowShows(Render("missing", {missing.string()}), "started with a missing picture");
}

// A screen whose profile turns every hue a third of the wheel: its red primary is sRGB's green,
// its green sRGB's blue, its blue sRGB's red.
std::vector<std::uint8_t> RotatedScreenProfile() {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.30, 0.60, 1}, {0.15, 0.06, 1}, {0.64, 0.33, 1}};
  const double p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, p);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// The colour `rgb` (0xRRGGBB, sRGB) has on the screen of `profile`, as lcms2 converts it.
std::uint32_t OnScreen(std::uint32_t rgb, const std::vector<std::uint8_t>& profile) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE screen =
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, screen, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  const std::uint8_t in[3] = {static_cast<std::uint8_t>(rgb >> 16),
                              static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
  std::uint8_t out[3] = {};
  cmsDoTransform(t, in, out, 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(screen);
  cmsCloseProfile(srgb);
  return std::uint32_t{out[0]} << 16 | std::uint32_t{out[1]} << 8 | out[2];
}

// Within 2 levels on every channel: the kit's conversion and lcms2's may round apart.
bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 2)
      return false;
  }
  return true;
}

// Where the desktop publishes the screen's profile (the root window's _ICC_PROFILE), the
// preview shows the picture in the screen's colours; the rest of the window is drawn as ever.
TEST_F(ProgramOnDisplay, APreviewIsShownInTheColoursOfTheScreensProfile) {
  const std::vector<std::uint8_t> profile = RotatedScreenProfile();
  ASSERT_TRUE(display_->SetRootProperty("_ICC_PROFILE", profile));
  const std::uint32_t red = 0xC83C28, shownRed = OnScreen(red, profile);
  ASSERT_GT(shownRed & 0xFF, 150u) << "the screen's red is not its blue";
  const fs::path picture = pictures_ / "Red.png";
  {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 600;
    image.height = 400;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb;
    for (int i = 0; i < 600 * 400; ++i) rgb.insert(rgb.end(), {0xC8, 0x3C, 0x28});
    ASSERT_TRUE(png_image_write_to_file(&image, picture.c_str(), 0, rgb.data(), 0, nullptr));
  }
  StartProgram({picture.string()});
  if (HasFatalFailure() || IsSkipped()) return;
  const auto want = ReadPng(Render("red", {picture.string()}));
  ASSERT_TRUE(want);
  ASSERT_EQ(want->pixels.size(), static_cast<size_t>(client_.width) * client_.height);
  ASSERT_TRUE(
      display_->Xdotool({"mousemove", std::to_string(client_.x + client_.width + 40), "5"}));
  // The renderer (no desktop) draws the picture's red; the window draws the screen's.
  const auto inPane = [](size_t i, int width) {
    const int x = static_cast<int>(i % static_cast<size_t>(width));
    const int y = static_cast<int>(i / static_cast<size_t>(width));
    return x >= kPane.x && x < kPane.x + 350 && y >= kPane.y && y < kPane.y + 350;
  };
  size_t converted = 0, unconverted = 0, elsewhere = 0;
  const bool shown = WaitFor(
      [&] {
        const std::vector<std::uint32_t> screen = display_->ScreenArea(client_);
        if (screen.size() != want->pixels.size()) return false;
        converted = unconverted = elsewhere = 0;
        for (size_t i = 0; i < screen.size(); ++i) {
          if (!inPane(i, client_.width)) {
            elsewhere += screen[i] != want->pixels[i];
          } else if (want->pixels[i] == red) {
            converted += Near(screen[i], shownRed);
            unconverted += screen[i] == red;
          }
        }
        return converted > 50000 && unconverted == 0 && elsewhere == 0;
      },
      milliseconds(10000));
  if (!shown) SaveShot("screen profile");
  EXPECT_TRUE(shown) << converted << " pixels in the screen's red, " << unconverted
                     << " in the picture's, " << elsewhere << " differ outside the preview";
}

// A picture dragged from another program (as from a file manager) is analysed.
TEST_F(ProgramOnDisplay, ADroppedPictureIsAnalysed) {
  const fs::path picture = pictures_ / "Dropped.png";
  WritePicture(picture, 1200, 1800);
  if (HasFatalFailure()) return;
  StartProgram();
  if (HasFatalFailure() || IsSkipped()) return;
  Process source({QUENMOOR_DRAG_SOURCE, picture.string()}, display_->Environment());
  ASSERT_TRUE(source.NextLine("ready")) << LinesOf(&source);
  const auto sourceWindow = display_->FindWindow("^drag-source$");
  ASSERT_TRUE(sourceWindow);
  const auto from = display_->WindowGeometry(*sourceWindow);
  ASSERT_TRUE(from);
  const int fromX = from->x + from->width / 2, fromY = from->y + from->height / 2;
  const int toX = client_.x + 200, toY = client_.y + 250;  // over the preview
  // A drag is a conversation between the two programs: the pointer moves in small steps with
  // pauses, so each side sees every step; tried again when the desktop was too slow for it.
  const fs::path rendered = Render("dropped", {picture.string()});
  bool analysed = false;
  for (int attempt = 0; attempt < 4 && !analysed; ++attempt) {
    std::vector<std::string> steps{"mousemove", std::to_string(fromX), std::to_string(fromY),
                                   "mousedown", "1"};
    for (int i = 1; i <= 10; ++i) {
      steps.insert(steps.end(),
                   {"sleep", "0.1", "mousemove", std::to_string(fromX + (toX - fromX) * i / 10),
                    std::to_string(fromY + (toY - fromY) * i / 10)});
    }
    steps.insert(steps.end(), {"sleep", "0.3", "mousemove", std::to_string(toX + 3),
                               std::to_string(toY + 3), "sleep", "0.5", "mouseup", "1"});
    ASSERT_TRUE(display_->Xdotool(steps));
    source.NextLine("drag-end", milliseconds(5000));
    analysed = WaitFor(
        [&] {
          return display_->ScreenPixel(client_.x + 200, client_.y + 120) != Rgb{255, 255, 255};
        },
        milliseconds(8000));
  }
  ExpectWindowShows(rendered, "after the drop");
}

// A path of 300 characters goes through the real chooser; the next chooser opens in its folder.
TEST_F(ProgramOnDisplay, AThreeHundredCharacterPathOpensThroughTheChooser) {
  fs::path folder = pictures_;
  while (folder.string().size() < 270) folder /= std::string(50, 'f');
  fs::create_directories(folder);
  std::string name = "long.png";
  const size_t room = 300 - folder.string().size() - 1;
  name = std::string(room - name.size(), 'n') + name;
  const fs::path picture = folder / name;
  ASSERT_EQ(picture.string().size(), 300u);
  WritePicture(picture, 900, 600);
  if (HasFatalFailure()) return;
  StartProgram();
  if (HasFatalFailure() || IsSkipped()) return;

  Key("ctrl+o");
  ASSERT_NE(WaitForChooser(), 0u);
  ASSERT_NO_FATAL_FAILURE(OpenInChooser(picture));
  ExpectWindowShows(Render("long-path", {picture.string()}), "after the long path");
  std::ifstream state(display_->Home() / "state/quenmoor/last-folder");
  const std::string remembered((std::istreambuf_iterator<char>(state)),
                               std::istreambuf_iterator<char>());
  EXPECT_EQ(remembered, folder.string());
}

// After a good picture, a damaged one leaves the window as the damaged one alone: start-state
// fields beside the failure lines. Ctrl+C copies what quenmoor-info prints, and nothing after the
// failure.
TEST_F(ProgramOnDisplay, AFailureAfterAGoodPictureShowsTheStartStateAndCtrlCCopiesEach) {
  const std::string xclip = FindProgram("xclip");
  if (xclip.empty()) GTEST_SKIP() << "xclip is not installed";
  const fs::path good = pictures_ / "Good.png";
  WritePicture(good, 3000, 2000);
  const fs::path damaged = pictures_ / "holiday.jpg";
  fs::copy_file(fs::path(QUENMOOR_E2E_DATA) / "jpeg/bad_half.jpg", damaged);
  if (HasFatalFailure()) return;
  StartProgram({good.string()});
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectWindowShows(Render("good", {good.string()}), "with the good picture");

  Process info({QUENMOOR_INFO, good.string()}, display_->Environment());
  ASSERT_EQ(info.WaitExit(), 0);
  std::string expected;
  for (const auto& line : info.Lines()) expected += line + "\n";
  const auto clipboard = [&] {
    Process reader({xclip, "-selection", "clipboard", "-o"}, display_->Environment());
    std::string text;
    if (reader.WaitExit(milliseconds(5000)) != 0) return text;
    for (const auto& line : reader.Lines()) text += line + "\n";
    return text;
  };
  std::string copied;
  EXPECT_TRUE(WaitFor(
      [&] {
        Key("ctrl+c");
        return (copied = clipboard()) == expected;
      },
      milliseconds(20000)))
      << "copied:\n"
      << copied << "expected:\n"
      << expected;

  Key("ctrl+o");
  ASSERT_NE(WaitForChooser(), 0u);
  ASSERT_NO_FATAL_FAILURE(OpenInChooser(damaged));
  ExpectWindowShows(Render("damaged", {damaged.string()}), "after the damaged picture");
  // Now the failure is copied, as quenmoor-info reports it.
  Process failing({QUENMOOR_INFO, damaged.string()}, display_->Environment());
  ASSERT_EQ(failing.WaitExit(), 1);
  std::string failure;
  for (const auto& line : failing.Lines()) failure += line + "\n";
  EXPECT_TRUE(WaitFor(
      [&] {
        Key("ctrl+c");
        return (copied = clipboard()) == failure;
      },
      milliseconds(20000)))
      << "copied:\n"
      << copied << "expected:\n"
      << failure;
}

// A window destroyed from outside (a window manager or compositor that went away) ends the
// program as its close button does, with status 0.
TEST_F(ProgramOnDisplay, AWindowDestroyedFromOutsideEndsTheProgramWithStatusZero) {
  StartProgram();
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(display_->Xdotool({"windowclose", std::to_string(window_)}));
  EXPECT_EQ(program_->WaitExit(milliseconds(10000)), 0) << Output();
}

// Tab shows where the focus is: the window changes only by a dotted ring of text-coloured pixels
// around one picture button; the mouse alone never shows it.
TEST_F(ProgramOnDisplay, TabShowsTheFocusRing) {
  StartProgram();
  if (HasFatalFailure() || IsSkipped()) return;
  const fs::path start = Render("start", {});
  ExpectWindowShows(start, "at start");
  Click(kAnalyzeButton);
  ASSERT_NE(WaitForChooser(), 0u);
  Key("Escape");
  ASSERT_TRUE(WaitFor([&] { return !ChooserOpen(); }));
  ExpectWindowShows(start, "after a click");

  ASSERT_TRUE(display_->Xdotool({"windowactivate", "--sync", std::to_string(window_)}));
  Key("Tab");
  const auto want = ReadPng(start);
  ASSERT_TRUE(want);
  std::vector<std::pair<int, int>> changed;
  bool onlyRing = false;
  WaitFor(
      [&] {
        const std::vector<std::uint32_t> shown = display_->ScreenArea(client_);
        if (shown.size() != want->pixels.size()) return false;
        changed.clear();
        onlyRing = true;
        for (size_t i = 0; i < shown.size(); ++i) {
          if (shown[i] == want->pixels[i]) continue;
          changed.emplace_back(static_cast<int>(i % static_cast<size_t>(client_.width)),
                               static_cast<int>(i / static_cast<size_t>(client_.width)));
          onlyRing = onlyRing && shown[i] == 0x000000;
        }
        return changed.size() > 40 && onlyRing;
      },
      milliseconds(10000));
  EXPECT_TRUE(onlyRing) << "pixels other than the ring changed";
  ASSERT_GT(changed.size(), 40u) << "no focus ring after Tab";
  int left = client_.width, top = client_.height, right = 0, bottom = 0;
  for (const auto& [x, y] : changed)
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
    bottom = std::max(bottom, y);
  // One button's ring: no wider than the widest button, and on the ring's outline only.
  EXPECT_LE(right - left, 260);
  EXPECT_LE(bottom - top, 130);
  for (const auto& [x, y] : changed)
    EXPECT_TRUE(x == left || x == right || y == top || y == bottom) << x << "," << y;
}

}  // namespace
}  // namespace quenmoor::e2e
