// The main window drawn at a scale of 2, as on a high-density screen, against the same window at
// a scale of 1: the same layout in logical pixels, and text, artwork and preview at twice the
// resolution instead of enlarged.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/print_analysis.h"
#include "platform/host/headless/headless_host.h"
#include "platform/toolkit/toolkit.h"
#include "ui/maindlg.h"
#include "ui/program_resources.h"

namespace quenmoor::ui {
namespace {

namespace fs = std::filesystem;

// Grey levels (0 to 255) of a surface's device pixels, row by row.
struct Grey {
  int width = 0, height = 0;
  std::vector<int> v;
  int At(int x, int y) const { return v[static_cast<std::size_t>(y) * width + x]; }
};

Grey GreyOf(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  Grey g{cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface), {}};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  g.v.reserve(static_cast<std::size_t>(g.width) * g.height);
  for (int y = 0; y < g.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < g.width; ++x) {
      const std::uint32_t p = row[x];
      g.v.push_back(static_cast<int>(
          (((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114 + 500) / 1000));
    }
  }
  return g;
}

// A photograph stand-in with detail finer than the pane shows at a scale of 1: columns of one
// pixel, black and white by turns, 700 x 350 (the preview's store keeps all 700 columns).
std::string WriteStripes(const fs::path& dir) {
  const fs::path path = dir / "stripes.png";
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 700;
  image.height = 350;
  image.format = PNG_FORMAT_GRAY;
  std::vector<unsigned char> pixels(700 * 350);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 700) % 2 == 0 ? 0 : 255;
  EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
  return path.string();
}

// The main window drawn by a headless host at `scale`, optionally after analysing `picture`.
struct Drawn {
  Grey grey;
  win::RECT client{};
  std::vector<win::RECT> children;  // window rectangles of the child windows, in order
};

Drawn Draw(int scale, const std::string& picture) {
  Drawn out;
  PrintAnalysis = PrintAnalysisState{};
  host::HeadlessHost host;
  host.scale = scale;
  host.workInBackground = false;
  RegisterProgramResources();
  toolkit::AppModule().InitModule(nullptr);
  toolkit::CMessageLoop loop;
  toolkit::AppModule().AddMessageLoop(&loop);
  host.messageFilter = [&loop](win::MSG* msg) { return loop.FilterMessage(msg) != FALSE; };
  {
    CMainDlg dialog;
    EXPECT_NE(dialog.Create(nullptr), nullptr);
    dialog.ShowWindow(win::SW_SHOWNORMAL);
    host.Pump();
    if (!picture.empty()) {
      host.AnswerOpenFile(picture);
      dialog.SendMessage(win::WM_COMMAND, win::IDOK, 0);
      host.Pump();
    }
    win::GetClientRect(dialog.m_hWnd, &out.client);
    for (win::HWND child = win::GetWindow(dialog.m_hWnd, win::GW_CHILD); child != nullptr;
         child = win::GetWindow(child, win::GW_HWNDNEXT)) {
      win::RECT r{};
      win::GetWindowRect(child, &r);
      out.children.push_back(r);
    }
    if (const char* dir = std::getenv("QUENMOOR_SCALE_SHOTS")) {
      host.SavePng(dialog.m_hWnd, std::string(dir) + "/scale" + std::to_string(scale) +
                                      (picture.empty() ? "" : "-picture") + ".png");
    }
    out.grey = GreyOf(win::HostSurface(dialog.m_hWnd));
    dialog.DestroyWindow();
  }
  toolkit::AppModule().RemoveMessageLoop();
  return out;
}

// Sum of squared differences between neighbouring device pixels in a logical rectangle: the
// energy of the edges there. An edge drawn at device resolution crosses in one device pixel;
// an enlarged edge takes two steps of half the height, which carry half the energy.
double EdgeEnergy(const Grey& g, int scale, win::RECT area) {
  double sum = 0;
  for (int y = area.top * scale; y < area.bottom * scale - 1; ++y) {
    for (int x = area.left * scale; x < area.right * scale - 1; ++x) {
      const int dx = g.At(x + 1, y) - g.At(x, y);
      const int dy = g.At(x, y + 1) - g.At(x, y);
      sum += dx * dx + dy * dy;
    }
  }
  return sum;
}

// The 1x picture enlarged to device pixels as a compositor would (each pixel a 2 x 2 block).
Grey Enlarged(const Grey& g) {
  Grey e{g.width * 2, g.height * 2, {}};
  e.v.resize(static_cast<std::size_t>(e.width) * e.height);
  for (int y = 0; y < e.height; ++y)
    for (int x = 0; x < e.width; ++x)
      e.v[static_cast<std::size_t>(y) * e.width + x] = g.At(x / 2, y / 2);
  return e;
}

// Bilinear enlargement, as a compositor scales a window that draws at 1x.
Grey Smoothed(const Grey& g) {
  Grey e{g.width * 2, g.height * 2, {}};
  e.v.resize(static_cast<std::size_t>(e.width) * e.height);
  auto at = [&](int x, int y) {
    return g.At(std::clamp(x, 0, g.width - 1), std::clamp(y, 0, g.height - 1));
  };
  for (int y = 0; y < e.height; ++y) {
    const int sy = y / 2, ny = y % 2 == 0 ? sy - 1 : sy + 1;
    for (int x = 0; x < e.width; ++x) {
      const int sx = x / 2, nx = x % 2 == 0 ? sx - 1 : sx + 1;
      const double v =
          0.5625 * at(sx, sy) + 0.1875 * at(nx, sy) + 0.1875 * at(sx, ny) + 0.0625 * at(nx, ny);
      e.v[static_cast<std::size_t>(y) * e.width + x] = static_cast<int>(std::lround(v));
    }
  }
  return e;
}

// Of the logical pixels on an edge (their 2 x 2 device pixels plus the neighbouring blocks span
// more than 96 grey levels), the share whose own device pixels differ by more than 48 levels:
// detail finer than a logical pixel, which no enlarged 1x picture has.
double SplitShare(const Grey& g, win::RECT area) {
  int edge = 0, split = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      int lo = 255, hi = 0, ownLo = 255, ownHi = 0;
      for (int dy = -1; dy <= 2; ++dy) {
        for (int dx = -1; dx <= 2; ++dx) {
          const int v = g.At(2 * x + dx, 2 * y + dy);
          lo = std::min(lo, v), hi = std::max(hi, v);
          if (dx >= 0 && dx <= 1 && dy >= 0 && dy <= 1)
            ownLo = std::min(ownLo, v), ownHi = std::max(ownHi, v);
        }
      }
      if (hi - lo <= 96) continue;
      ++edge;
      split += ownHi - ownLo > 48 ? 1 : 0;
    }
  }
  return edge == 0 ? 0.0 : static_cast<double>(split) / edge;
}

class MainWindowAtScale2 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("quenmoor-scale-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    one_ = new Drawn(Draw(1, ""));
    two_ = new Drawn(Draw(2, ""));
  }
  static void TearDownTestSuite() {
    delete one_;
    delete two_;
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  static fs::path dir_;
  static Drawn* one_;
  static Drawn* two_;
};
fs::path MainWindowAtScale2::dir_;
Drawn* MainWindowAtScale2::one_ = nullptr;
Drawn* MainWindowAtScale2::two_ = nullptr;

TEST_F(MainWindowAtScale2, KeepsTheLayoutWithTwiceThePixels) {
  EXPECT_EQ(one_->grey.width, 794);
  EXPECT_EQ(one_->grey.height, 571);
  EXPECT_EQ(two_->grey.width, 1588);
  EXPECT_EQ(two_->grey.height, 1142);
  EXPECT_EQ(two_->client.right, 794);
  EXPECT_EQ(two_->client.bottom, 571);
  ASSERT_EQ(one_->children.size(), two_->children.size());
  for (std::size_t i = 0; i < one_->children.size(); ++i) {
    EXPECT_EQ(one_->children[i].left, two_->children[i].left) << i;
    EXPECT_EQ(one_->children[i].top, two_->children[i].top) << i;
    EXPECT_EQ(one_->children[i].right, two_->children[i].right) << i;
    EXPECT_EQ(one_->children[i].bottom, two_->children[i].bottom) << i;
  }
  // Averaged back to 1x, the 2x window is the 1x window: the same things in the same places.
  long long total = 0;
  int far = 0;
  for (int y = 0; y < 571; ++y) {
    for (int x = 0; x < 794; ++x) {
      const int mean = (two_->grey.At(2 * x, 2 * y) + two_->grey.At(2 * x + 1, 2 * y) +
                        two_->grey.At(2 * x, 2 * y + 1) + two_->grey.At(2 * x + 1, 2 * y + 1) + 2) /
                       4;
      const int d = std::abs(mean - one_->grey.At(x, y));
      total += d;
      far += d > 64 ? 1 : 0;
    }
  }
  const double meanDifference = static_cast<double>(total) / (794.0 * 571.0);
  EXPECT_LT(meanDifference, 1.5);
  EXPECT_LE(far, 100) << "pixels more than 64 grey levels off";
}

TEST_F(MainWindowAtScale2, DrawsTextAndArtworkAtDeviceResolution) {
  const Grey enlarged = Enlarged(one_->grey);
  const Grey smoothed = Smoothed(one_->grey);
  struct Area {
    const char* what;
    win::RECT rect;
  };
  const Area areas[] = {
      {"the preview's status text", {60, 225, 340, 265}},
      {"the field labels of the background", {450, 75, 580, 210}},
      {"the camera of the background", {205, 475, 300, 555}},
      {"the Analyze button's strip", {45, 450, 165, 560}},
      {"the radio buttons and their labels", {450, 282, 600, 306}},
      {"the graph's labels", {400, 430, 790, 570}},
  };
  for (const Area& a : areas) {
    SCOPED_TRACE(a.what);
    const double sharp = EdgeEnergy(two_->grey, 2, a.rect);
    // Against the 1x window enlarged smoothly, as a compositor shows it: edges cross in half
    // the distance (this window: 2.6 to 5 times the energy).
    EXPECT_GT(sharp, 2.0 * EdgeEnergy(smoothed, 2, a.rect));
    // Against the 1x window with each pixel doubled: edges as steep, and detail inside the
    // logical pixels on edges, which a doubled picture never has (this window: 26 to 59 %).
    EXPECT_GT(sharp, 0.9 * EdgeEnergy(enlarged, 2, a.rect));
    EXPECT_GT(SplitShare(two_->grey, a.rect), 0.2);
  }
}

TEST_F(MainWindowAtScale2, DrawsThePreviewFromTheStoreAtDeviceResolution) {
  const std::string picture = WriteStripes(dir_);
  const Drawn once = Draw(1, picture);
  const Drawn twice = Draw(2, picture);
  // 700 x 350 is fitted to 350 x 175 at (0, 87) of the pane at (40, 70). Inside it, at 1x two
  // columns meet in every pixel (grey); at 2x every column of the store has its device pixel.
  const win::RECT inside{60, 180, 370, 310};
  int sharp = 0, grey = 0, pairs = 0;
  for (int y = inside.top; y < inside.bottom; ++y) {
    for (int x = inside.left; x < inside.right; ++x) {
      ++pairs;
      sharp += std::abs(twice.grey.At(2 * x + 1, 2 * y) - twice.grey.At(2 * x, 2 * y)) > 200;
      grey += std::abs(once.grey.At(x, y) - 128) < 32;
    }
  }
  EXPECT_GT(sharp, pairs * 95 / 100) << sharp << " of " << pairs;
  EXPECT_GT(grey, pairs * 95 / 100) << grey << " of " << pairs;
}

}  // namespace
}  // namespace quenmoor::ui
