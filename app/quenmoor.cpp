// The desktop program: the print calculator's window on the GTK host.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/host/gtk/gtk_host.h"
#include "platform/toolkit/toolkit.h"
#include "ui/maindlg.h"
#include "ui/program_resources.h"

namespace {

using namespace quenmoor::win;
using namespace quenmoor::toolkit;

// Trace lines of the shell go to the debug output only; the user sees nothing.
void TraceFailure(HRESULT result) {
  if (result < 0) OutputDebugStringW(L"((HRESULT)(hRes) >= 0)\n");
}

int RunApplication(const wchar_t* /*commandLine*/, int showCommand) {
  CMessageLoop theLoop;
  AppModule().AddMessageLoop(&theLoop);
  int exitCode = 0;
  {
    quenmoor::ui::CMainDlg dlgMain;
    if (dlgMain.Create(nullptr) == nullptr) {
      OutputDebugStringW(L"Main dialog creation failed!\n");
      AppModule().RemoveMessageLoop();
      return 0;
    }
    dlgMain.ShowWindow(showCommand);
    exitCode = theLoop.Run();
    AppModule().RemoveMessageLoop();
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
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

  TraceFailure(CoInitialize(nullptr));
  DefWindowProcW(nullptr, 0, 0, 0);
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  quenmoor::ui::RegisterProgramResources();
  TraceFailure(AppModule().InitModule(GetModuleHandleW(nullptr)));

  const int exitCode = RunApplication(L"", SW_SHOWDEFAULT);

  AppModule().TermModule();
  CoUninitialize();
  return exitCode;
}
