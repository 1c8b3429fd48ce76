#include "ui/bmpbtn.h"

#include <span>

#include "platform/win/gdi_surface.h"
#include "platform/win/system.h"
#include "platform/win/window.h"

namespace quenmoor::ui {

namespace {

// The strip drawn with DrawScaled's rules on a device context.
void DrawStrip(HDC dc, const imaging::CxImage& strip, int x, int y, const RECT& clip) {
  cairo_t* cr = CairoFromDC(dc);
  if (cr == nullptr) return;
  strip.DrawScaled(cr, x, y, -1, -1, &clip, false);
}

}  // namespace

bool CBmpBtn::LoadStrip(int id) {
  m_stripResource =
      FindResourceW(nullptr, MAKEINTRESOURCEW(static_cast<WORD>(id)), L"PNG");
  if (m_stripResource == nullptr) return false;
  HGLOBAL data = LoadResource(nullptr, m_stripResource);
  const auto* bytes = static_cast<const std::uint8_t*>(LockResource(data));
  const DWORD size = SizeofResource(nullptr, m_stripResource);
  if (bytes == nullptr || size == 0) return false;
  return m_strip.LoadFromResource(std::span<const std::uint8_t>(bytes, size), imaging::kTypePng);
}

bool CBmpBtn::AttachToControl(HWND hWnd) { return SubclassWindow(hWnd) != FALSE; }

int CBmpBtn::CurrentFrame() const {
  if (m_pressed != 0) return kPressedFrame;
  if (m_mouseOver != 0) return kOverFrame;
  return kNormalFrame;
}

void CBmpBtn::DoPaint(HDC dc) {
  RECT client{};
  GetClientRect(&client);
  // Client pixel (x, y) shows strip pixel (k × frame width + x, y); nothing else is drawn.
  DrawStrip(dc, m_strip, -CurrentFrame() * m_frameWidth, 0, client);
}

LRESULT CBmpBtn::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  SetCursor(LoadCursorW(nullptr, IDC_HAND));
  bHandled = FALSE;
  return 0;
}

}  // namespace quenmoor::ui
