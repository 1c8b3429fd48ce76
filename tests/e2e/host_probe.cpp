// A small program on the GTK host for the real-display tests: one captioned window of a given
// client size, painted in known colours, that reports its input on stdout, one line per event:
//   ready <client left> <client top> <width> <height>
//   down|up|dbl L|R|M <x> <y>          mouse buttons, client coordinates
//   keydown|keyup <vk>                 virtual keys, decimal
//   char <code point>                  characters, decimal
//   chosen <path bytes> | cancelled    after the open-file dialog ('O')
//   popup <left> <top> <width> <height> after showing the popup ('P')
//   clip <text>                        the clipboard read back after setting it ('C')
//   shell <result>                     after opening the address given with --address ('U')
//   where <client left> <client top>   where the window system believes the client area is ('W')
// With --popup the popup shows at start, after "ready" (for displays that take no scripted keys).
//   close                              the window manager asked to close; exits with 0
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/gtk/gtk_host.h"
#include "platform/owners/cairo_owners.h"
#include "platform/text/wide_text.h"
#include "platform/toolkit/file_dialog.h"
#include "platform/win/win.h"

using namespace quenmoor::win;

namespace {

constexpr COLORREF kFill = RGB(10, 120, 200);
constexpr COLORREF kMarker = RGB(250, 200, 0);
constexpr COLORREF kWhileChoosing = RGB(20, 180, 60);
constexpr COLORREF kPopupFill = RGB(255, 255, 225);
constexpr double kIconRgb[3] = {200 / 255.0, 30 / 255.0, 90 / 255.0};

const wchar_t kFilter[] =
    L"Any Image\0*.bmp;*.jpg;*.jpe;*.gif;*.png;*wmf;*ska\0;Jpeg Image (*.jpg)\0*.jpg\0Png Image "
    L"(*.png)\0*.png\0"
    L"All Files(*.*)\0*.*\0";

COLORREF fill = kFill;
HWND popup = nullptr;
std::wstring address = L"https://example.com/";

void Say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

LRESULT PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    Fill(dc, client, kPopupFill);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void ShowPopup(HWND owner) {
  RECT client;
  GetClientRect(owner, &client);
  POINT at{20, client.bottom + 10};
  ClientToScreen(owner, &at);
  if (popup == nullptr) {
    popup = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"ProbePopup", L"probe-popup",
                            WS_POPUP, at.x, at.y, 120, 24, owner, nullptr, nullptr, nullptr);
  }
  ShowWindow(popup, SW_SHOWNOACTIVATE);
  UpdateWindow(popup);
  RECT r;
  GetWindowRect(popup, &r);
  Say("popup " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
      std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top));
}

void ChooseFile(HWND hwnd) {
  fill = kWhileChoosing;  // must reach the screen while the chooser is open
  InvalidateRect(hwnd, nullptr, TRUE);
  quenmoor::toolkit::CFileDialog dialog(TRUE, L"JPG", nullptr, OFN_OVERWRITEPROMPT, kFilter, hwnd);
  Say("choosing");
  const INT_PTR result = dialog.DoModal(hwnd);
  fill = kFill;
  InvalidateRect(hwnd, nullptr, TRUE);
  Say(result == IDOK ? "chosen " + quenmoor::BytesFromWide(dialog.m_szFileName)
                     : std::string("cancelled"));
}

LRESULT ProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto where = [&] {
    return std::to_string(GET_X_LPARAM(lParam)) + " " + std::to_string(GET_Y_LPARAM(lParam));
  };
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      Fill(dc, client, fill);
      Fill(dc, RECT{10, 10, 30, 30}, kMarker);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN:
      Say("down L " + where());
      return 0;
    case WM_LBUTTONUP:
      Say("up L " + where());
      return 0;
    case WM_LBUTTONDBLCLK:
      Say("dbl L " + where());
      return 0;
    case WM_RBUTTONDOWN:
      Say("down R " + where());
      return 0;
    case WM_RBUTTONUP:
      Say("up R " + where());
      return 0;
    case WM_MBUTTONDOWN:
      Say("down M " + where());
      return 0;
    case WM_MBUTTONUP:
      Say("up M " + where());
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      Say("keydown " + std::to_string(wParam));
      if (wParam == 'O') ChooseFile(hwnd);
      if (wParam == 'P') ShowPopup(hwnd);
      if (wParam == 'C') {
        SetClipboardTextW(L"probe \u00e9t\u00e9 \u2713");
        Say("clip " + quenmoor::BytesFromWide(GetHost()->ClipboardText()));
      }
      if (wParam == 'W') {
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        Say("where " + std::to_string(origin.x) + " " + std::to_string(origin.y));
      }
      if (wParam == 'U') {
        const auto code = reinterpret_cast<UINT_PTR>(
            ShellExecuteW(hwnd, L"open", address.c_str(), nullptr, nullptr, 1));
        Say("shell " + std::to_string(code));
      }
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      Say("keyup " + std::to_string(wParam));
      return 0;
    case WM_CHAR:
      Say("char " + std::to_string(wParam));
      return 0;
    case WM_CLOSE:
      Say("close");
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// A plain 32 x 32 icon, made as PNG bytes and registered as the program's icon resource.
HICON MakeIcon() {
  const quenmoor::CairoSurface surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32)};
  {
    const quenmoor::CairoContext cr{cairo_create(surface)};
    cairo_set_source_rgb(cr, kIconRgb[0], kIconRgb[1], kIconRgb[2]);
    cairo_paint(cr);
  }
  std::vector<unsigned char> png;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* out, const unsigned char* data, unsigned int length) {
        auto* bytes = static_cast<std::vector<unsigned char>*>(out);
        bytes->insert(bytes->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  RegisterResource(RT_GROUP_ICON, MAKEINTRESOURCEW(128), std::move(png));
  return static_cast<HICON>(
      LoadImageW(nullptr, MAKEINTRESOURCEW(128), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
}

void Register(LPCWSTR name, WNDPROC proc, UINT style) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto host = quenmoor::host::GtkHost::Start(&argc, &argv, &error);
  if (!host) {
    std::fprintf(stderr, "host-probe: %s\n", error.c_str());
    return 2;
  }
  int width = 320, height = 200, x = 40, y = 60;
  std::wstring title = L"probe";
  bool popupAtStart = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--popup") == 0) popupAtStart = true;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--popup") == 0) {
      --i;
      continue;
    }
    if (std::strcmp(argv[i], "--client") == 0) std::sscanf(argv[i + 1], "%dx%d", &width, &height);
    if (std::strcmp(argv[i], "--at") == 0) std::sscanf(argv[i + 1], "%d,%d", &x, &y);
    if (std::strcmp(argv[i], "--title") == 0) title = quenmoor::WideFromBytes(argv[i + 1]);
    if (std::strcmp(argv[i], "--address") == 0) address = quenmoor::WideFromBytes(argv[i + 1]);
  }
  Register(L"Probe", ProbeProc, CS_DBLCLKS);
  Register(L"ProbePopup", PopupProc, 0);
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  HWND hwnd = CreateWindowExW(0, L"Probe", title.c_str(), style, x, y, frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
  if (hwnd == nullptr) {
    std::fprintf(stderr, "host-probe: cannot create the window\n");
    return 3;
  }
  HICON icon = MakeIcon();
  SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  RECT client;
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  Say("ready " + std::to_string(origin.x) + " " + std::to_string(origin.y) + " " +
      std::to_string(client.right) + " " + std::to_string(client.bottom));
  if (popupAtStart) ShowPopup(hwnd);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
