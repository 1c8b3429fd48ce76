#include "ui/bmpbtn.h"

#include <cairo.h>

#include <algorithm>
#include <span>

#include "platform/win/system.h"
#include "platform/win/window.h"
#include "ui/image_draw.h"

namespace quenmoor::ui {

bool CBmpBtn::LoadStrip(int id) {
  m_stripResource = FindResourceW(nullptr, MAKEINTRESOURCEW(static_cast<WORD>(id)), L"PNG");
  if (m_stripResource == nullptr) return false;
  // Not attached yet, the button takes the screen's density.
  return LoadArtwork(m_strip, id, m_hWnd);
}

bool CBmpBtn::AttachToControl(HWND hWnd) {
  return SubclassWindow(hWnd) != FALSE;
}

int CBmpBtn::CurrentFrame() const {
  if (m_pressed != 0) return kPressedFrame;
  if (m_mouseOver != 0) return kOverFrame;
  return kNormalFrame;
}

RECT CBmpBtn::ArtBounds(int frame) const {
  RECT bounds{0, 0, 0, 0};
  const imaging::PixelStore& store = m_strip.Store();
  if (store.Empty() || m_frameWidth <= 0 || frame < 0) return bounds;
  // A strip rendered at twice the size has `density` store pixels per picture pixel.
  const int density = m_strip.ArtDensity();
  const int width = static_cast<int>(store.Width());
  const int height = static_cast<int>(store.Height());
  const std::size_t stride = store.Stride();
  const auto* data = reinterpret_cast<const unsigned char*>(store.Data());
  const int x0 = frame * m_frameWidth * density;
  const int x1 = std::min(x0 + m_frameWidth * density, width);
  if (data == nullptr || x0 >= x1) return bounds;
  // Faint shadow pixels are not artwork.
  constexpr std::uint32_t kOpaqueEnough = 0x80;
  bounds = RECT{x1, height, x0, 0};
  for (int y = 0; y < height; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = x0; x < x1; ++x) {
      if ((row[x] >> 24) < kOpaqueEnough) continue;
      bounds.left = std::min<LONG>(bounds.left, x);
      bounds.right = std::max<LONG>(bounds.right, x + 1);
      bounds.top = std::min<LONG>(bounds.top, y);
      bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
    }
  }
  if (bounds.left >= bounds.right) return RECT{0, 0, 0, 0};
  OffsetRect(&bounds, -x0, 0);
  // Picture pixels that hold any of the artwork's store pixels.
  return RECT{bounds.left / density, bounds.top / density, (bounds.right + density - 1) / density,
              (bounds.bottom + density - 1) / density};
}

bool CBmpBtn::ShowsFocusRing() const {
  // The top-level window keeps the cues: the base class keeps no state of its own for them.
  const HWND top = GetAncestorTopLevel(m_hWnd);
  return m_hWnd != nullptr && top != nullptr && GetFocus() == m_hWnd &&
         (::quenmoor::win::SendMessageW(top, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0;
}

void CBmpBtn::DoPaint(HDC dc) {
  RECT client{};
  GetClientRect(&client);
  // Client pixel (x, y) shows strip pixel (k × frame width + x, y).
  const int frame = CurrentFrame();
  DrawImage(dc, m_strip, -frame * m_frameWidth, 0, -1, -1, &client, false);
  if (!ShowsFocusRing()) return;
  // A dotted ring two pixels around the artwork, inside the button.
  RECT ring = ArtBounds(frame);
  if (IsRectEmpty(&ring)) ring = client;
  InflateRect(&ring, 2, 2);
  IntersectRect(&ring, &ring, &client);
  DrawFocusRect(dc, &ring);
}

LRESULT CBmpBtn::OnUpdateUiState(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  if (GetFocus() == m_hWnd) Invalidate(TRUE);  // painted once the cues have changed
  bHandled = FALSE;
  return 0;
}

LRESULT CBmpBtn::OnGetObject(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  auto* info = reinterpret_cast<AccessibleInfo*>(wParam);
  if (info == nullptr || lParam != OBJID_CLIENT || GetTipText() == nullptr) {
    bHandled = FALSE;
    return 0;
  }
  if (info->name.empty()) info->name = GetTipText();
  return 1;
}

LRESULT CBmpBtn::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  SetCursor(LoadCursorW(nullptr, IDC_HAND));
  bHandled = FALSE;
  return 0;
}

}  // namespace quenmoor::ui
