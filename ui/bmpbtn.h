// CBmpBtn: takes over a push button of a dialog and shows one frame of a picture strip (a PNG
// resource of four equal frames side by side) for its state: 0 normal, 1 pressed, 3 pointer
// over. Capture, clicks, hover tracking and the tooltip come from CBitmapButtonImpl in hover
// mode; the pointer over the button is the hand.
#pragma once

#include "platform/imaging/ximage.h"
#include "platform/toolkit/bitmap_button.h"

namespace quenmoor::ui {

using namespace quenmoor::win;

class CBmpBtn : public toolkit::CBitmapButtonImpl<CBmpBtn, toolkit::CButton,
                                                  toolkit::CWinTraits<0x56000000, 0>> {
 public:
  using Base =
      toolkit::CBitmapButtonImpl<CBmpBtn, toolkit::CButton, toolkit::CWinTraits<0x56000000, 0>>;

  // Strip frames by state; frame 2 is never shown.
  static constexpr int kNormalFrame = 0;
  static constexpr int kPressedFrame = 1;
  static constexpr int kOverFrame = 3;

  CBmpBtn() = default;
  ~CBmpBtn() override = default;

  // Only the width takes part in drawing.
  void SetFrameSize(int width, int height) {
    m_frameWidth = width;
    m_frameHeight = height;
  }
  // Decodes the PNG resource `id` of the program's resources. False when it is missing or does
  // not decode; the strip is then empty and the button draws nothing.
  bool LoadStrip(int id);
  // Subclasses the button, makes it owner-drawn and gives it its tooltip. False when the handle
  // is not a window or this button is already attached.
  bool AttachToControl(HWND hWnd);

  // The frame the current state shows.
  int CurrentFrame() const;
  // Draws the current frame with the client's top left at the DC's origin, and the focus ring
  // while the button has the focus and the keyboard has been used.
  void DoPaint(HDC dc);
  // Where the artwork of a frame is not transparent, in client coordinates; empty when the
  // strip has no such frame.
  RECT ArtBounds(int frame) const;
  // True when the focus ring shows: focused, and focus cues not hidden.
  bool ShowsFocusRing() const;

  BEGIN_MSG_MAP(CBmpBtn)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
  MESSAGE_HANDLER(WM_UPDATEUISTATE, OnUpdateUiState)
  MESSAGE_HANDLER(WM_GETOBJECT, OnGetObject)
  CHAIN_MSG_MAP(Base)
  END_MSG_MAP()

  imaging::CxImage m_strip;
  int m_frameWidth = 0;
  int m_frameHeight = 0;
  HRSRC m_stripResource = nullptr;

 protected:
  LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnUpdateUiState(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  // A picture has no text to read: screen readers call the button by its tooltip.
  LRESULT OnGetObject(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
};

}  // namespace quenmoor::ui
