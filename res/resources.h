// The resources that travel inside the program: the pictures of the main window (PNG) and the
// icon in several sizes.
#pragma once

#include <cstddef>
#include <span>

namespace quenmoor::res {

// Resource ids.
inline constexpr int kIconId = 128;
inline constexpr int kMainDialogId = 129;
inline constexpr int kBackgroundId = 219;
inline constexpr int kAnalyzeStripId = 220;
inline constexpr int kWebStripId = 222;
inline constexpr int kLogoStripId = 223;

struct EmbeddedResource {
  const wchar_t* type;  // L"PNG" for pictures, L"ICON" for the icon's sizes
  int id;
  int variant;  // the icon's side in pixels; for pictures 0, or 2 for the render at twice the size
  const unsigned char* data;
  std::size_t size;
};

std::span<const EmbeddedResource> EmbeddedResources();

}  // namespace quenmoor::res
