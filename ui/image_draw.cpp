/*
 * Bridges the imaging kit and device contexts. DrawImage draws through a cairo context taken from
 * the DC. LoadArtwork passes a picture resource and its dense render to the kit's loader.
 */
#include "ui/image_draw.h"

#include <cstdint>
#include <span>

#include "platform/win/gdi_surface.h"
#include "platform/win/system.h"
#include "platform/win/window.h"
#include "ui/program_resources.h"

namespace quenmoor::ui {

bool DrawImage(win::HDC dc, const imaging::CxImage& image, int x, int y, int cx, int cy,
               const win::RECT* clip, bool smooth) {
  cairo_t* cr = win::CairoFromDC(dc);
  if (cr == nullptr) return false;
  // The kit saves and restores the context around its drawing.
  imaging::ClipRect box;
  if (clip != nullptr) box = {clip->left, clip->top, clip->right, clip->bottom};
  return image.DrawScaled(cr, x, y, cx, cy, clip != nullptr ? &box : nullptr, smooth);
}

namespace {

// Empty when the resource is absent, cannot be locked or has no bytes; otherwise the span points
// into the loaded module's memory.
std::span<const std::uint8_t> ResourceBytes(int id, const wchar_t* type) {
  using namespace win;
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(static_cast<WORD>(id)), type);
  if (found == nullptr) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, found)));
  const DWORD size = SizeofResource(nullptr, found);
  if (bytes == nullptr || size == 0) return {};
  return {bytes, size};
}

}  // namespace

bool LoadArtwork(imaging::CxImage& image, int id, win::HWND window) {
  const std::span<const std::uint8_t> normal = ResourceBytes(id, L"PNG");
  if (normal.empty()) return false;
  // Whole multiples only: 96 and 144 DPI give 1, 192 gives 2. A missing dense resource arrives as
  // an empty span.
  const int scale = static_cast<int>(win::GetDpiForWindow(window) / 96);
  return image.LoadArtwork(normal, ResourceBytes(id, kDensePngType), imaging::kTypePng, scale);
}

}  // namespace quenmoor::ui
