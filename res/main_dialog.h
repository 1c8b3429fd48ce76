// The main window's dialog template: the caption, the font and the controls, in dialog units.
// Plain data; the application hands it to the window system at start.
#pragma once

#include <cstdint>

namespace quenmoor::res {

struct DialogControl {
  const wchar_t* className;
  int id;
  const wchar_t* text;
  std::uint32_t style;
  std::uint32_t exStyle;
  short x, y, cx, cy;
};

struct DialogResource {
  std::uint32_t style;
  std::uint32_t exStyle;
  short x, y, cx, cy;
  const wchar_t* caption;
  unsigned short pointSize;
  const wchar_t* faceName;
  const DialogControl* controls;
  int controlCount;
};

// The controls' ids.
enum ControlId : int {
  kAnalyzeButtonId = 1,  // IDOK: the Analyze picture button
  kWebButtonId = 2,      // IDCANCEL: the vendor's web-site button
  kLogoButtonId = 3,
  kFormatEditId = 1001,
  kAspectEditId = 1010,
  kSizeEditId = 1011,
  kLocationEditId = 1013,
  kDimensionsEditId = 1014,
  kMaxPrintLabelId = 1016,
  kCentimeterRadioId = 1020,
  kInchRadioId = 1021,
  kTellFriendLinkId = 1023,
  kAboutUsLinkId = 1025,
  kHelpLinkId = 1027,
};

inline constexpr std::uint32_t kTransparent = 0x00000020;  // every control is see-through

inline constexpr DialogControl kMainDialogControls[] = {
    {L"Button", kAnalyzeButtonId, L"", 0x50018001, kTransparent, 27, 273, 87, 73},
    {L"Edit", kFormatEditId, L"", 0x50000880, kTransparent, 389, 48, 106, 12},
    {L"Edit", kSizeEditId, L"", 0x50000880, kTransparent, 389, 68, 106, 12},
    {L"Edit", kDimensionsEditId, L"", 0x50000880, kTransparent, 389, 127, 106, 12},
    {L"Edit", kAspectEditId, L"", 0x50000880, kTransparent, 389, 144, 106, 12},
    {L"Static", kMaxPrintLabelId, L"0 x 0", 0x50020001, kTransparent, 398, 174, 107, 17},
    {L"Button", kCentimeterRadioId, L"&Centimeter", 0x50008004, kTransparent, 312, 177, 47, 10},
    {L"Button", kInchRadioId, L"&Inch", 0x50008004, kTransparent, 366, 177, 29, 10},
    {L"Edit", kLocationEditId, L"", 0x50000844, kTransparent, 389, 89, 106, 25},
    {L"Button", kWebButtonId, L"", 0x50018001, kTransparent, 293, 235, 163, 28},
    {L"Button", kLogoButtonId, L"", 0x50018001, kTransparent, 41, 1, 88, 32},
    {L"Static", kTellFriendLinkId, L"Tell a friend", 0x50020001, kTransparent, 456, 253, 60, 12},
    {L"Static", kAboutUsLinkId, L"About us", 0x50020001, kTransparent, 456, 243, 60, 12},
    {L"Static", kHelpLinkId, L"Help", 0x50020001, kTransparent, 456, 233, 60, 12},
};

// WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT; WS_EX_APPWINDOW.
inline constexpr DialogResource kMainDialog = {
    0x00CA0040,
    0x00040000,
    0,
    0,
    524,
    354,
    L"Tavrello - Print Calculator",
    8,
    L"MS Sans Serif",
    kMainDialogControls,
    static_cast<int>(sizeof kMainDialogControls / sizeof kMainDialogControls[0]),
};

}  // namespace quenmoor::res
