// Times the programs' start-up. Built and run by bench/startup.sh.
//
//   startup_probe spawn ROUNDS NAME "COMMAND ARGS" [NAME "COMMAND ARGS"]...
//       runs each command to its end once per round, in a rotating order; one line per run:
//       NAME, the wall time from spawning to the end of the process and the processor time it
//       used, in milliseconds
//   startup_probe start ROUNDS PROGRAM [PROGRAM]...
//       on an X display, from starting each program to its first painted window, in rotating
//       order; one line per run: PROGRAM milliseconds, then the processor time in milliseconds
//       the program used until it ended on SIGTERM right after that paint
//   startup_probe repaint PROGRAM RUNS
//       with the program's window loading a picture, how long the window takes to paint again
//       after it was covered; one line per run
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
const char kTitle[] = "Tavrello - Print Calculator";

double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The top-level client window with the program's title, or 0.
Window FindTitled(Display* x, Window w) {
  char* name = nullptr;
  if (XFetchName(x, w, &name) && name != nullptr) {
    const bool match = std::strcmp(name, kTitle) == 0;
    XFree(name);
    if (match) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(x, w, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && found == 0; ++i) found = FindTitled(x, children[i]);
  if (children != nullptr) XFree(children);
  return found;
}

int ErrorsIgnored(Display*, XErrorEvent*) {
  return 0;
}

// The colour at a point of the window (0xRRGGBB), or -1 while it cannot be read.
long PixelAt(Display* x, Window w, int px, int py) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(x, w, &a) || a.map_state != IsViewable) return -1;
  XImage* image = XGetImage(x, w, px, py, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return -1;
  const unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return static_cast<long>(p & 0xFFFFFF);
}

// The processor time (user and system) a process used, in milliseconds.
double CpuMs(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs each command once per round, the order rotating by one each round, so that drift of the
// machine's load spreads over all of them alike.
int Spawn(int rounds, int argc, char** argv) {
  struct Command {
    std::string name;
    std::vector<std::string> words;
  };
  std::vector<Command> commands;
  for (int i = 0; i + 1 < argc; i += 2) {
    Command c{argv[i], {}};
    std::istringstream in(argv[i + 1]);
    for (std::string w; in >> w;) c.words.push_back(w);
    if (c.words.empty()) return 2;
    commands.push_back(c);
  }
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t k = 0; k < commands.size(); ++k) {
      const Command& c = commands[(k + static_cast<std::size_t>(r)) % commands.size()];
      std::vector<char*> args;
      for (const std::string& w : c.words) args.push_back(const_cast<char*>(w.c_str()));
      args.push_back(nullptr);
      pid_t pid = -1;
      const auto t0 = Clock::now();
      if (posix_spawn(&pid, args[0], &quiet, nullptr, args.data(), environ) != 0) return 1;
      int status = 0;
      rusage usage{};
      wait4(pid, &status, 0, &usage);
      const double ms = MsSince(t0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: exit status %d\n", c.name.c_str(), status);
        return 1;
      }
      std::printf("%s %.3f %.3f\n", c.name.c_str(), ms, CpuMs(usage));
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: startup_probe spawn|start|repaint ...\n");
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "spawn") return Spawn(std::atoi(argv[2]), argc - 3, argv + 3);
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) return 1;
  XSetErrorHandler(ErrorsIgnored);
  const Window root = DefaultRootWindow(x);

  if (mode == "start") {
    const int rounds = std::atoi(argv[2]);
    const int programs = argc - 3;
    for (int i = 0; i < rounds * programs; ++i) {
      char* program = argv[3 + (i / programs + i % programs) % programs];
      char* args[] = {program, nullptr};
      pid_t pid = -1;
      const auto t0 = Clock::now();
      if (posix_spawn(&pid, program, nullptr, nullptr, args, environ) != 0) return 1;
      double painted = -1;
      while (MsSince(t0) < 10000) {
        const Window w = FindTitled(x, root);
        // The background picture's top left corner is not black once the window has painted.
        if (w != 0 && PixelAt(x, w, 4, 4) > 0) {
          painted = MsSince(t0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      kill(pid, SIGTERM);
      int status = 0;
      rusage usage{};
      wait4(pid, &status, 0, &usage);
      // The processor time the program took, to its end just after the paint: less disturbed by
      // other work on the machine than the wall time.
      std::printf("%s %.1f %.1f\n", program, painted, CpuMs(usage));
      std::fflush(stdout);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "exit status %d\n", status);
    }
    return 0;
  }

  // Repaint: cover the window's client area with a window of our own, uncover it, and time
  // until the progress bar's frame (its top left pixel) shows again.
  const int runs = std::atoi(argv[3]);
  const Window w = FindTitled(x, root);
  if (w == 0) return 1;
  const int barX = 40 + 75, barY = 70 + 262;
  const long want = 0xC8C8C8;  // the bar's grey frame
  const auto waited = Clock::now();
  while (PixelAt(x, w, barX, barY) != want) {
    if (MsSince(waited) > 30000) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  XWindowAttributes a;
  XGetWindowAttributes(x, w, &a);
  Window child;
  int rx = 0, ry = 0;
  XTranslateCoordinates(x, w, root, 0, 0, &rx, &ry, &child);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(x, DefaultScreen(x));
  const Window cover = XCreateWindow(
      x, root, rx, ry, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), 0,
      CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  for (int i = 0; i < runs; ++i) {
    XMapRaised(x, cover);
    XSync(x, False);
    while (PixelAt(x, w, barX, barY) == want)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto t0 = Clock::now();
    XUnmapWindow(x, cover);
    XSync(x, False);
    double ms = -1;
    while (MsSince(t0) < 5000) {
      if (PixelAt(x, w, barX, barY) == want) {
        ms = MsSince(t0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::printf("%.1f\n", ms);
    std::fflush(stdout);
  }
  XDestroyWindow(x, cover);
  XCloseDisplay(x);
  return 0;
}
