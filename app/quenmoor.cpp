// The desktop program: the print calculator's window on the GTK host.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/gtk/gtk_host.h"
#include "platform/imaging/colour.h"
#include "platform/owners/glib_owners.h"
#include "platform/text/wide_text.h"
#include "platform/toolkit/toolkit.h"
#include "ui/last_folder.h"
#include "ui/maindlg.h"
#include "ui/program_resources.h"

namespace {

using namespace quenmoor::win;
using namespace quenmoor::toolkit;

constexpr const char* kUsage =
    "Usage: quenmoor [PICTURE]\n"
    "\n"
    "Opens the print calculator's window, which tells how large a photograph can\n"
    "be printed at high quality. With PICTURE (a path, or a file:// address), the\n"
    "window starts with that picture analysed, as when it is chosen with the\n"
    "Analyze button; a picture that cannot be loaded shows why in the window.\n"
    "\n"
    "In the window, Ctrl+O chooses a picture, Ctrl+C copies the answer as\n"
    "quenmoor-info prints it, and a picture dropped on the window is analysed.\n"
    "The folder of the last picture is remembered in\n"
    "$XDG_STATE_HOME/quenmoor/last-folder.\n"
    "\n"
    "  --help     show this text\n"
    "\n"
    "GTK's own options, such as --display=DISPLAY, are understood as well.\n";

constexpr int kUsageError = 2;

int UsageError(const std::string& message) {
  std::fprintf(stderr, "quenmoor: %s (see --help)\n", message.c_str());
  return kUsageError;
}

// A command-line picture as a full path: relative paths are taken from the current folder and
// file:// addresses become their path; other addresses are kept as given (and fail to load).
std::wstring PicturePath(const char* arg) {
  std::string path = arg;
  const quenmoor::ObjectRef<GFile> file{g_file_new_for_commandline_arg(arg)};
  if (const quenmoor::GlibString local{g_file_get_path(file)}; local != nullptr) path = local.get();
  return quenmoor::WideFromBytes(path);
}

// Trace lines of the shell go to the debug output only; the user sees nothing.
void TraceFailure(HRESULT result) {
  if (result < 0) OutputDebugStringW(L"((HRESULT)(hRes) >= 0)\n");
}

// Previews are shown in the screen's colours when the desktop publishes its profile; a profile the
// kit refuses leaves them in sRGB.
void UseScreenProfile(std::vector<std::uint8_t> icc) {
  const std::string why = quenmoor::imaging::SetDisplayProfile(std::move(icc));
  if (!why.empty())
    OutputDebugStringW(quenmoor::WideFromBytes("screen profile not used: " + why + "\n").c_str());
}

int RunApplication(const std::optional<std::wstring>& picture, int showCommand) {
  CMessageLoop theLoop;
  AppModule().AddMessageLoop(&theLoop);
  int exitCode = 0;
  {
    quenmoor::ui::CMainDlg dlgMain;
    dlgMain.SetStateFile(quenmoor::ui::DefaultStateFile());
    if (dlgMain.Create(nullptr) == nullptr) {
      OutputDebugStringW(L"Main dialog creation failed!\n");
      AppModule().RemoveMessageLoop();
      return 0;
    }
    dlgMain.ShowWindow(showCommand);
    if (picture) dlgMain.Analyse(*picture);
    exitCode = theLoop.Run();
    AppModule().RemoveMessageLoop();
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  std::string error;
  std::unique_ptr<quenmoor::host::GtkHost> host =
      quenmoor::host::GtkHost::Start(&argc, &argv, &error);
  if (!host) {
    std::fprintf(stderr,
                 "quenmoor: %s; without a display, use quenmoor-info FILE to analyse a picture or "
                 "quenmoor-render PICTURE -o OUT.png to draw the window\n",
                 error.empty() ? "cannot open a display" : error.c_str());
    return 1;
  }
  UseScreenProfile(host->ScreenProfile());
  host->WatchScreenProfile(UseScreenProfile);
  // GTK has taken its own options out; what is left is ours.
  std::optional<std::wstring> picture;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option '" + std::string(arg) + "'");
    } else if (picture) {
      return UsageError("give at most one picture");
    } else {
      picture = PicturePath(argv[i]);
    }
  }

  TraceFailure(CoInitialize(nullptr));
  DefWindowProcW(nullptr, 0, 0, 0);
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  quenmoor::ui::RegisterProgramResources();
  TraceFailure(AppModule().InitModule(GetModuleHandleW(nullptr)));

  const int exitCode = RunApplication(picture, SW_SHOWDEFAULT);

  AppModule().TermModule();
  CoUninitialize();
  return exitCode;
}
