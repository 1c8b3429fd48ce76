// The real-display harness: a private Xvfb (a free display number, chosen by the server), an
// optional window manager (openbox), programs started in a clean environment with their output
// read line by line, xdotool to drive them, and screen pixels read back through Xlib.
//
// Every wait polls with a deadline; nothing waits on a fixed sleep alone.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quenmoor::e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous: the machines that run the suite are shared and slow.
constexpr milliseconds kTimeout{45000};

inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Polls `done` every few milliseconds until it holds or the time is up.
template <typename Done>
bool WaitFor(Done done, milliseconds timeout = kTimeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

// A started program; its stdout and stderr are read as lines. Ended (TERM, then KILL) when
// destroyed.
class Process {
 public:
  // Without captureOut the program's output goes nowhere.
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          bool captureOut = true) {
    int out[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (captureOut && pipe(out) == 0) {
      posix_spawn_file_actions_adddup2(&actions, out[1], 1);
      posix_spawn_file_actions_adddup2(&actions, out[1], 2);
      posix_spawn_file_actions_addclose(&actions, out[0]);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (out[1] >= 0) close(out[1]);
    outFd_ = out[0];
    if (outFd_ >= 0) fcntl(outFd_, F_SETFL, O_NONBLOCK);
  }
  ~Process() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      if (!WaitExit(milliseconds(5000))) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (outFd_ >= 0) close(outFd_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return pid_ > 0; }
  // Sends `signal` to the running program; false once it has ended.
  bool Signal(int signal) { return pid_ > 0 && !exited_ && !Reap() && kill(pid_, signal) == 0; }

  // The next line (after the last one taken) that starts with `prefix`; lines in between are
  // passed over but kept in Lines().
  std::optional<std::string> NextLine(const std::string& prefix, milliseconds timeout = kTimeout) {
    std::optional<std::string> found;
    WaitFor(
        [&] {
          Read();
          while (next_ < lines_.size()) {
            const std::string& line = lines_[next_++];
            if (line.compare(0, prefix.size(), prefix) == 0) {
              found = line;
              return true;
            }
          }
          return exited_ || (pid_ > 0 && Reap());
        },
        timeout);
    if (!found) {  // a line written just before the exit
      Read();
      while (!found && next_ < lines_.size()) {
        const std::string& line = lines_[next_++];
        if (line.compare(0, prefix.size(), prefix) == 0) found = line;
      }
    }
    return found;
  }

  const std::vector<std::string>& Lines() {
    Read();
    return lines_;
  }

  // The exit status once the program ended by itself within the time; nullopt otherwise.
  std::optional<int> WaitExit(milliseconds timeout = kTimeout) {
    WaitFor([&] { return exited_ || Reap(); }, timeout);
    if (!exited_) return std::nullopt;
    return status_;
  }

 private:
  bool Reap() {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status)
                                : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return true;
  }
  void Read() {
    if (outFd_ < 0) return;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(outFd_, buffer, sizeof buffer);
      if (n <= 0) break;
      partial_.append(buffer, static_cast<size_t>(n));
    }
    size_t newline;
    while ((newline = partial_.find('\n')) != std::string::npos) {
      lines_.push_back(partial_.substr(0, newline));
      partial_.erase(0, newline + 1);
    }
  }

  pid_t pid_ = -1;
  int outFd_ = -1;
  bool exited_ = false;
  int status_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

struct Rgb {
  int r = -1, g = -1, b = -1;
  bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// A private X server for one test, with a window manager when asked, and a clean environment
// for the programs that run on it (their own home folders, no session bus, no dconf, no
// accessibility bus).
class TestDisplay {
 public:
  // Null, with the reason, when Xvfb or xdotool is not installed or the server does not start.
  // `screen` is Xvfb's WIDTHxHEIGHTxDEPTH.
  static std::unique_ptr<TestDisplay> Start(bool windowManager, std::string* why,
                                            const std::string& screen = "1280x1024x24") {
    auto d = std::unique_ptr<TestDisplay>(new TestDisplay());
    if (!d->Launch(windowManager, why, screen)) return nullptr;
    return d;
  }

  ~TestDisplay() {
    if (x_ != nullptr) XCloseDisplay(x_);
    wm_.reset();
    server_.reset();
    std::error_code ignored;
    if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
  }

  const std::string& Name() const { return name_; }
  const std::filesystem::path& Home() const { return home_; }

  // The environment for programs on this display; `extra` entries ("NAME=value") win.
  std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const {
    static const char* const kDropped[] = {
        "DISPLAY=",       "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "XDG_CONFIG_HOME=",
        "XDG_DATA_HOME=", "XDG_CACHE_HOME=",  "XDG_STATE_HOME=",           "XDG_RUNTIME_DIR=",
        "HOME=",          "GDK_BACKEND=",     "GTK_USE_PORTAL=",           "GSETTINGS_BACKEND=",
        "NO_AT_BRIDGE=",  "XAUTHORITY="};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      bool drop = false;
      for (const char* d : kDropped) drop = drop || entry.rfind(d, 0) == 0;
      for (const auto& x : extra) drop = drop || entry.rfind(x.substr(0, x.find('=') + 1), 0) == 0;
      if (!drop) env.push_back(entry);
    }
    const std::string home = home_.string();
    for (const std::string& e : std::vector<std::string>{
             "DISPLAY=" + name_, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
             "XDG_DATA_HOME=" + home + "/data", "XDG_CACHE_HOME=" + home + "/cache",
             "XDG_STATE_HOME=" + home + "/state", "XDG_RUNTIME_DIR=" + home + "/run",
             "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/no-bus",
             std::string("GDK_BACKEND=x11"), std::string("GSETTINGS_BACKEND=memory"),
             std::string("NO_AT_BRIDGE=1"), std::string("GIO_USE_VFS=local")}) {
      env.push_back(e);
    }
    for (const auto& x : extra) env.push_back(x);
    return env;
  }

  // Runs xdotool with the arguments and returns its stdout (trailing newline removed); nullopt
  // when it failed or did not finish in time.
  std::optional<std::string> Xdotool(const std::vector<std::string>& args,
                                     milliseconds timeout = kTimeout) {
    std::vector<std::string> argv{xdotool_};
    argv.insert(argv.end(), args.begin(), args.end());
    Process p(argv, Environment());
    std::string out;
    const auto status = p.WaitExit(timeout);
    for (const auto& line : p.Lines()) out += (out.empty() ? "" : "\n") + line;
    if (status != 0) return std::nullopt;
    return out;
  }

  // The first window whose name matches the regular expression, waiting until there is one.
  std::optional<unsigned long> FindWindow(const std::string& nameRegex) {
    const auto out = Xdotool({"search", "--sync", "--onlyvisible", "--name", nameRegex});
    if (!out || out->empty()) return std::nullopt;
    return std::stoul(out->substr(0, out->find('\n')));
  }

  // Where a window is on the screen and how large it is.
  std::optional<Geometry> WindowGeometry(unsigned long window) {
    XWindowAttributes a;
    if (XGetWindowAttributes(x_, window, &a) == 0) return std::nullopt;
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(x_, window, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
    return Geometry{x, y, a.width, a.height};
  }

  // The icons a window carries for the window manager (_NET_WM_ICON): width, height and
  // ARGB pixels of each, one after the other.
  std::vector<unsigned long> WindowIcons(unsigned long window) {
    const Atom icon = XInternAtom(x_, "_NET_WM_ICON", False);
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(x_, window, icon, 0, 1 << 20, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
      const auto* longs =
          reinterpret_cast<const unsigned long*>(data);  // Xlib hands 32-bit items as longs
      values.assign(longs, longs + count);
    }
    if (data != nullptr) XFree(data);
    return values;
  }

  // Sets a property of the root window to bytes (8-bit items), as a desktop publishes its
  // screen's colour profile.
  bool SetRootProperty(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const Atom atom = XInternAtom(x_, name.c_str(), False);
    XChangeProperty(x_, DefaultRootWindow(x_), atom, XA_CARDINAL, 8, PropModeReplace, bytes.data(),
                    static_cast<int>(bytes.size()));
    return XSync(x_, False) != 0;
  }

  // The colour the screen shows at a point.
  Rgb ScreenPixel(int x, int y) {
    XImage* image = XGetImage(x_, DefaultRootWindow(x_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return Rgb{};
    const unsigned long p = XGetPixel(image, 0, 0);
    auto channel = [p](unsigned long mask) {
      if (mask == 0) return 0;
      int shift = 0;
      while (((mask >> shift) & 1) == 0) ++shift;
      const unsigned long max = mask >> shift;
      return static_cast<int>(((p & mask) >> shift) * 255 / max);
    };
    const Rgb c{channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
    XDestroyImage(image);
    return c;
  }

  // Gives every character of `utf8` beyond ASCII a key of its own, so that xdotool types it
  // with a plain key press instead of remapping a key per character (which races with the
  // program reading the key map and loses or changes characters).
  bool MapKeysFor(const std::string& utf8) {
    std::vector<KeySym> wanted;
    for (size_t i = 0; i < utf8.size();) {
      const auto b = static_cast<unsigned char>(utf8[i]);
      const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
      unsigned long cp = extra == 0 ? b : b & (0x3F >> extra);
      for (int k = 1; k <= extra && i + static_cast<size_t>(k) < utf8.size(); ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
      }
      i += static_cast<size_t>(extra) + 1;
      if (cp > 0x7E) wanted.push_back(cp < 0x100 ? cp : 0x01000000 | cp);
    }
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(x_, &minCode, &maxCode);
    KeySym* map =
        XGetKeyboardMapping(x_, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    if (map == nullptr) return false;
    size_t next = 0;
    for (int code = maxCode; code >= minCode && next < wanted.size(); --code) {
      bool empty = true;
      for (int k = 0; k < perCode; ++k)
        empty = empty && map[(code - minCode) * perCode + k] == NoSymbol;
      if (!empty) continue;
      KeySym both[2] = {wanted[next], wanted[next]};
      XChangeKeyboardMapping(x_, code, 2, both, 1);
      ++next;
    }
    XFree(map);
    XSync(x_, False);
    return next == wanted.size();
  }

  // The colours of a screen area, row by row, as 0xRRGGBB.
  std::vector<std::uint32_t> ScreenArea(const Geometry& area) {
    std::vector<std::uint32_t> pixels;
    XImage* image =
        XGetImage(x_, DefaultRootWindow(x_), area.x, area.y, static_cast<unsigned>(area.width),
                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    pixels.reserve(static_cast<size_t>(area.width) * static_cast<size_t>(area.height));
    for (int y = 0; y < area.height; ++y) {
      for (int x = 0; x < area.width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        pixels.push_back(static_cast<std::uint32_t>(((p & image->red_mask) >> 16 & 0xFF) << 16 |
                                                    ((p & image->green_mask) >> 8 & 0xFF) << 8 |
                                                    (p & image->blue_mask & 0xFF)));
      }
    }
    XDestroyImage(image);
    return pixels;
  }

  // A stand-in browser: the desktop's default handler for https addresses becomes a script that
  // appends every address it gets to the returned file, one per line.
  std::filesystem::path InstallAddressLog() {
    const std::filesystem::path log = home_ / "opened.txt";
    const std::filesystem::path script = home_ / "browser.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(home_ / "data/applications");
    std::ofstream(home_ / "data/applications/stand-in-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n";
    std::ofstream(home_ / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=stand-in-browser.desktop\n";
    return log;
  }

  bool WaitForPixel(int x, int y, Rgb want, milliseconds timeout = kTimeout) {
    return WaitFor([&] { return ScreenPixel(x, y) == want; }, timeout);
  }

 private:
  TestDisplay() = default;

  bool Launch(bool windowManager, std::string* why, const std::string& screen) {
    const std::string xvfb = FindProgram("Xvfb");
    xdotool_ = FindProgram("xdotool");
    if (xvfb.empty() || xdotool_.empty()) {
      *why = "Xvfb or xdotool is not installed";
      return false;
    }
    char dir[] = "/tmp/quenmoor-e2e-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
      *why = "cannot make a temporary folder";
      return false;
    }
    home_ = dir;
    for (const char* sub : {"config", "data", "cache", "run"}) {
      std::filesystem::create_directories(home_ / sub);
    }
    chmod((home_ / "run").c_str(), 0700);

    // The server picks a free display number and writes it to our pipe once it accepts clients.
    int fds[2];
    if (pipe(fds) != 0) {
      *why = "pipe failed";
      return false;
    }
    std::vector<std::string> argv{xvfb,        "-displayfd", std::to_string(fds[1]),
                                  "-screen",   "0",          screen,
                                  "-nolisten", "tcp",        "-noreset"};
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    {
      std::vector<std::string> env;
      for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
      server_ = std::make_unique<Process>(argv, env, false);
    }
    close(fds[1]);
    std::string number;
    const auto deadline = Clock::now() + kTimeout;
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char c[16];
      const ssize_t n = read(fds[0], c, sizeof c);
      if (n <= 0) break;
      number.append(c, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      *why = "Xvfb did not start";
      return false;
    }
    name_ = ":" + number.substr(0, number.find('\n'));
    x_ = XOpenDisplay(name_.c_str());
    if (x_ == nullptr) {
      *why = "cannot connect to Xvfb on " + name_;
      return false;
    }
    if (windowManager) {
      const std::string openbox = FindProgram("openbox");
      if (openbox.empty()) {
        *why = "openbox is not installed";
        return false;
      }
      wm_ = std::make_unique<Process>(std::vector<std::string>{openbox, "--sm-disable"},
                                      Environment(), false);
      if (!WaitFor([&] { return WindowManagerRunning(); })) {
        *why = "openbox did not start";
        return false;
      }
    }
    return true;
  }

  bool WindowManagerRunning() {
    const Atom check = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(x_, DefaultRootWindow(x_), check, 0, 1, False,
                                          AnyPropertyType, &type, &format, &count, &after, &data);
    if (data != nullptr) XFree(data);
    return status == Success && count == 1;
  }

  std::string name_;
  std::string xdotool_;
  std::filesystem::path home_;
  ::Display* x_ = nullptr;
  std::unique_ptr<Process> server_;
  std::unique_ptr<Process> wm_;
};

// A test with a display of its own and a window manager; skipped where the tools are missing.
class OnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    display_ = TestDisplay::Start(true, &why, Screen());
    if (!display_) {
      if (why.find("not installed") != std::string::npos) GTEST_SKIP() << why;
      FAIL() << why;
    }
  }

  // Xvfb's screen for the test.
  virtual std::string Screen() const { return "1280x1024x24"; }

  void Key(const std::string& keys) {
    ASSERT_TRUE(display_->Xdotool({"key", "--delay", "30", keys}));
  }

  // What a process printed, for failure messages.
  static std::string LinesOf(Process* process) {
    std::string all;
    if (process != nullptr) {
      for (const auto& line : process->Lines()) all += "  | " + line + "\n";
    }
    return all;
  }

  std::unique_ptr<TestDisplay> display_;
};

}  // namespace quenmoor::e2e
