// The desktop program on GTK's Wayland backend with no X server at all: a headless weston
// compositor. The client's own protocol log (WAYLAND_DEBUG) shows what it asked the compositor
// for: a titled top-level window and the buffers that hold its pixels.
#include <gtest/gtest.h>

#include <regex>

#include "e2e_support.h"

namespace quenmoor::e2e {
namespace {

namespace fs = std::filesystem;

class ProgramOnWayland : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string weston = FindProgram("weston");
    if (weston.empty()) GTEST_SKIP() << "weston is not installed";
    home_ = fs::temp_directory_path() / ("quenmoor_wayland_" + std::to_string(getpid()));
    fs::create_directories(home_ / "run");
    fs::permissions(home_ / "run", fs::perms::owner_all);
    compositor_ = std::make_unique<Process>(
        std::vector<std::string>{weston, "--backend=headless-backend.so", "--socket=" + kSocket,
                                 "--idle-time=0", "--width=1280", "--height=1024"},
        Environment());
    ASSERT_TRUE(compositor_->Started());
    if (!WaitFor([&] { return fs::exists(home_ / "run" / kSocket); }, milliseconds(20000))) {
      std::string output;
      for (const std::string& line : compositor_->Lines()) output += line + "\n";
      GTEST_SKIP() << "weston's headless backend did not start:\n" << output;
    }
  }

  void TearDown() override {
    program_.reset();
    compositor_.reset();
    std::error_code ignored;
    if (!home_.empty()) fs::remove_all(home_, ignored);
  }

  // A clean environment with the compositor as the only display.
  std::vector<std::string> Environment() const {
    static const char* const kDropped[] = {"DISPLAY=",
                                           "WAYLAND_DISPLAY=",
                                           "DBUS_SESSION_BUS_ADDRESS=",
                                           "XDG_RUNTIME_DIR=",
                                           "HOME=",
                                           "GDK_BACKEND=",
                                           "XAUTHORITY=",
                                           "XDG_CONFIG_HOME=",
                                           "XDG_DATA_HOME=",
                                           "XDG_CACHE_HOME="};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      bool drop = false;
      for (const char* d : kDropped) drop = drop || entry.rfind(d, 0) == 0;
      if (!drop) env.push_back(entry);
    }
    const std::string home = home_.string();
    for (const std::string& e :
         {"HOME=" + home, "XDG_RUNTIME_DIR=" + home + "/run", "XDG_CONFIG_HOME=" + home + "/config",
          "XDG_DATA_HOME=" + home + "/data", "XDG_CACHE_HOME=" + home + "/cache",
          "WAYLAND_DISPLAY=" + kSocket, "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/no-bus",
          std::string("GDK_BACKEND=wayland"), std::string("GSETTINGS_BACKEND=memory"),
          std::string("NO_AT_BRIDGE=1"), std::string("GIO_USE_VFS=local")}) {
      env.push_back(e);
    }
    return env;
  }

  const std::string kSocket = "quenmoor-test-" + std::to_string(getpid());
  fs::path home_;
  std::unique_ptr<Process> compositor_;
  std::unique_ptr<Process> program_;
};

TEST_F(ProgramOnWayland, ShowsItsWindowAndSigtermEndsItWithStatusZero) {
  std::vector<std::string> env = Environment();
  env.emplace_back("WAYLAND_DEBUG=client");
  program_ = std::make_unique<Process>(std::vector<std::string>{QUENMOOR_PROGRAM}, env);
  ASSERT_TRUE(program_->Started());

  // The window: a top-level with the program's title, then a buffer at least the size of the
  // client area (GTK adds its own frame and shadow around it) attached and committed.
  const std::regex title(R"(xdg_toplevel@\d+\.set_title\("Tavrello - Print Calculator"\))");
  const std::regex buffer(
      R"(wl_shm_pool@\d+\.create_buffer\(new id wl_buffer@\d+, \d+, (\d+), (\d+),)");
  bool titled = false;
  bool sized = false;
  bool committed = false;
  size_t seen = 0;
  const bool shown = WaitFor(
      [&] {
        const std::vector<std::string>& lines = program_->Lines();
        for (; seen < lines.size(); ++seen) {
          const std::string& line = lines[seen];
          std::smatch m;
          titled = titled || std::regex_search(line, title);
          if (std::regex_search(line, m, buffer) && std::stoi(m[1]) >= 794 &&
              std::stoi(m[2]) >= 571)
            sized = true;
          committed = committed || (sized && line.find("wl_surface@") != std::string::npos &&
                                    line.find(".commit()") != std::string::npos);
        }
        return titled && sized && committed;
      },
      milliseconds(30000));
  EXPECT_TRUE(shown) << "titled " << titled << ", window-sized buffer " << sized << ", committed "
                     << committed;
  EXPECT_FALSE(program_->WaitExit(milliseconds(0))) << "the program ended by itself";

  ASSERT_TRUE(program_->Signal(SIGTERM));
  EXPECT_EQ(program_->WaitExit(milliseconds(10000)), 0);
  // The headless compositor has no input devices (no keyboard on its seat): GTK logs nothing.
  for (const std::string& line : program_->Lines())
    EXPECT_EQ(line.find("-CRITICAL"), std::string::npos) << line;
}

// A popup (as the tooltip control shows) belongs to its window: Wayland tells no client where its
// windows are, so a popup placed at screen coordinates would land anywhere. It must be an
// xdg_popup of the window, anchored at its place relative to the window's client area; the probe
// shows its popup at client (20, 210), just below its 320 x 200 client area.
TEST_F(ProgramOnWayland, PopupsArePlacedRelativeToTheirWindow) {
  std::vector<std::string> env = Environment();
  env.emplace_back("WAYLAND_DEBUG=client");
  program_ = std::make_unique<Process>(
      std::vector<std::string>{QUENMOOR_HOST_PROBE, "--client", "320x200", "--popup"}, env);
  ASSERT_TRUE(program_->Started());
  ASSERT_TRUE(program_->NextLine("popup ", milliseconds(30000))) << "the popup was not shown";

  // GTK's own title bar may sit above the client area: the anchor's y is 210 plus its height.
  const std::regex anchor(R"(xdg_positioner@\d+\.set_anchor_rect\((-?\d+), (-?\d+), 1, 1\))");
  const std::regex popup(R"(xdg_surface@\d+\.get_popup\(new id xdg_popup@\d+, xdg_surface@\d+,)");
  int anchorX = -1, anchorY = -1;
  bool isPopup = false, subsurface = false;
  size_t seen = 0;
  WaitFor(
      [&] {
        const std::vector<std::string>& lines = program_->Lines();
        for (; seen < lines.size(); ++seen) {
          std::smatch m;
          if (std::regex_search(lines[seen], m, anchor))
            anchorX = std::stoi(m[1]), anchorY = std::stoi(m[2]);
          isPopup = isPopup || std::regex_search(lines[seen], popup);
          subsurface = subsurface || lines[seen].find("get_subsurface") != std::string::npos;
        }
        return isPopup;
      },
      milliseconds(10000));
  EXPECT_TRUE(isPopup) << "the popup is no xdg_popup of the window";
  EXPECT_FALSE(subsurface) << "the popup was made a subsurface at screen coordinates";
  EXPECT_EQ(anchorX, 20);
  EXPECT_GE(anchorY, 210);
  EXPECT_LT(anchorY, 210 + 80);

  ASSERT_TRUE(program_->Signal(SIGTERM));
  EXPECT_EQ(program_->WaitExit(milliseconds(10000)), 0);
}

}  // namespace
}  // namespace quenmoor::e2e
