// quenmoor-render: a picture of the main window, at start or after analysing a picture, or of
// the print-sizes dialog for a picture, made without a display.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/print_analysis.h"
#include "platform/host/headless/headless_host.h"
#include "platform/text/wide_text.h"
#include "platform/toolkit/toolkit.h"
#include "ui/maindlg.h"
#include "ui/program_resources.h"

namespace {

constexpr const char* kUsage =
    "Usage: quenmoor-render [--units cm|in] [--scale N] [PICTURE] -o OUT.png\n"
    "       quenmoor-render --print-sizes [--units cm|in] [--scale N] PICTURE -o OUT.png\n"
    "\n"
    "Draws the print calculator's window as it looks at start, or after analysing\n"
    "PICTURE as its Analyze button does, and writes it to OUT.png. A picture that\n"
    "cannot be loaded shows the window's failure state (and a line on stderr).\n"
    "\n"
    "  --print-sizes  draw the Print sizes dialog (Ctrl+P) for PICTURE instead\n"
    "  --units cm|in  the unit of the largest print and of the print sizes (the\n"
    "                 window starts in inches)\n"
    "  --scale N      draw as on a screen of N device pixels per pixel (1 to 4; 2 for\n"
    "                 high-density screens): the same window, N times the pixels\n"
    "  -o OUT.png     where to write the picture\n"
    "  --help         show this text\n";

// Prints the message on stderr and returns 2, the exit status for a bad command line; failures
// while drawing or writing return 1 instead.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "quenmoor-render: %s (see --help)\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quenmoor;
  std::string picture;
  std::string output;
  std::string units = "in";
  bool havePicture = false;
  bool printSizes = false;
  int scale = 1;
  // Options may come in any order, and a repeated -o, --units or --scale overwrites the earlier
  // value; only a second picture is refused.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--print-sizes") {
      printSizes = true;
    } else if (arg == "-o" || arg == "--output") {
      if (i + 1 >= argc) return UsageError("-o needs a file name");
      output = argv[++i];
    } else if (arg == "--units") {
      if (i + 1 >= argc) return UsageError("--units needs cm or in");
      units = argv[++i];
      if (units != "cm" && units != "in") {
        return UsageError("--units takes cm or in, not '" + units + "'");
      }
    } else if (arg == "--scale") {
      if (i + 1 >= argc) return UsageError("--scale needs a number from 1 to 4");
      const std::string_view value = argv[++i];
      // Only a single digit from 1 to 4 passes, so "3" gives scale 3 while "03" or "2.0" is
      // rejected.
      if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
        return UsageError("--scale takes a whole number from 1 to 4, not '" + std::string(value) +
                          "'");
      }
      scale = value[0] - '0';
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      return UsageError("unknown option '" + std::string(arg) + "'");
    } else {
      if (havePicture) return UsageError("give at most one picture");
      picture = argv[i];
      havePicture = true;
    }
  }
  // These checks run after the loop so they hold whatever the order of the arguments.
  if (output.empty()) return UsageError("no output file: use -o OUT.png");
  if (printSizes && !havePicture) return UsageError("--print-sizes needs a PICTURE");

  host::HeadlessHost headless;
  // Nobody watches the window while it is drawn off-screen: the picture loads on this thread.
  headless.workInBackground = false;
  headless.scale = scale;
  ui::RegisterProgramResources();
  toolkit::CAppModule& module = toolkit::AppModule();
  // Every exit path after this point calls TermModule, and RemoveMessageLoop first when the loop
  // was added.
  module.InitModule(nullptr);
  int status = 0;
  {
    toolkit::CMessageLoop loop;
    module.AddMessageLoop(&loop);
    // The host's pump hands each message to the loop's filter before dispatching it.
    headless.messageFilter = [&loop](win::MSG* msg) { return loop.FilterMessage(msg) != FALSE; };
    ui::CMainDlg dialog;
    // On failure the module setup is undone in reverse order before exiting with 1.
    if (dialog.Create(nullptr) == nullptr) {
      std::fputs("quenmoor-render: the main window could not be made\n", stderr);
      module.RemoveMessageLoop();
      module.TermModule();
      return 1;
    }
    dialog.ShowWindow(win::SW_SHOWNORMAL);
    // Pumping here handles the messages queued by creating and showing the window before any
    // command is sent.
    headless.Pump();
    // The unit is switched through the radio button's command before the analysis, so the results
    // come out in centimetres.
    if (units == "cm") dialog.SendMessage(win::WM_COMMAND, ui::CMainDlg::kCentimeterRadioId, 0);
    if (havePicture) {
      // The name must be queued before IDOK, because the Analyze command asks the host's open-file
      // dialog for it.
      headless.AnswerOpenFile(picture);
      dialog.SendMessage(win::WM_COMMAND, win::IDOK, 0);
      // A status line that differs from the default marks a failed load; this is only reported,
      // and status stays 0 so the failure state is still drawn.
      if (PrintAnalysis.statusLine1 != DefaultStatusLine1) {
        const std::string reason = BytesFromWide(dialog.FailureReason());
        std::fprintf(stderr, "quenmoor-render: %s %s %s: %s\n",
                     BytesFromWide(PrintAnalysis.statusLine1).c_str(),
                     BytesFromWide(PrintAnalysis.statusLine2).c_str(), picture.c_str(),
                     reason.c_str());
      }
    }
    // Lets the window repaint with the analysis result before it is saved or the print-sizes
    // dialog is made.
    headless.Pump();
    // The print-sizes dialog, made as Ctrl+P makes it but left open to be drawn.
    std::optional<ui::CPrintSizesDlg> sizes;
    // The saved window stays the main one unless the print-sizes dialog is made and shown.
    win::HWND shown = dialog.m_hWnd;
    if (printSizes) {
      std::optional<ui::PrintSizesSubject> subject = dialog.PrintSizesSubjectOfPicture();
      // The dialog is built only when the picture yields a subject; without one the error below is
      // reported.
      if (subject) sizes.emplace(std::move(*subject));
      if (!sizes || sizes->Create(dialog.m_hWnd) == nullptr) {
        std::fputs("quenmoor-render: the print-sizes dialog could not be made\n", stderr);
        status = 1;
      } else {
        sizes->ShowWindow(win::SW_SHOWNORMAL);
        headless.Pump();
        shown = sizes->m_hWnd;
      }
    }
    // Nothing is written once a step has already failed.
    if (status == 0 && !headless.SavePng(shown, output)) {
      std::fprintf(stderr, "quenmoor-render: cannot write %s\n", output.c_str());
      status = 1;
    }
    // The child dialog is destroyed before its parent, and only if Create gave it a window.
    if (sizes && sizes->m_hWnd != nullptr) sizes->DestroyWindow();
    dialog.DestroyWindow();
    module.RemoveMessageLoop();
  }
  module.TermModule();
  return status;
}
