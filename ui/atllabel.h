// CLabel: takes over a static control of a dialog and paints its caption itself, with its own
// font, colour and effects, optionally see-through over what the parent painted and optionally
// as a link that opens an address (or notifies the parent) on the button-down.
#pragma once

#include <string>

#include "platform/toolkit/controls.h"
#include "platform/toolkit/window_impl.h"
#include "platform/win/gdi.h"

namespace quenmoor::ui {

using namespace quenmoor::win;

class CLabel
    : public toolkit::CWindowImpl<CLabel, toolkit::CStatic, toolkit::CWinTraits<0x56000000, 0>> {
 public:
  // WM_NOTIFY code of a click when the parent asked to be told.
  static constexpr UINT LabelLinkClicked = 0x8200;
  // Blink timer id and period.
  static constexpr UINT_PTR kBlinkTimerId = 1;
  static constexpr UINT kBlinkMs = 500;
  // Longest caption drawn, without the terminating zero.
  static constexpr int kMaxCaption = 1999;

  CLabel();
  ~CLabel() override;
  CLabel(const CLabel&) = delete;
  CLabel& operator=(const CLabel&) = delete;

  // Subclasses the static and takes the parent's font. False when the handle is not a window or
  // this label is already attached.
  bool AttachToControl(HWND hWnd);
  // The address a click opens; nothing is redrawn.
  void SetLinkTarget(LPCWSTR target);
  // Keeps a one-line caption whole inside `box` (client coordinates of the parent, for example a
  // box painted on the parent's background): a caption that would cross it is centred in it,
  // and drawn in a smaller size of its face when even that is too narrow. A caption that fits
  // where it stands is drawn as before.
  void SetCaptionBox(const RECT& box);

  // Each setter returns the label itself. All but UseHandCursor act on the attached window.
  virtual CLabel& SetBackground(COLORREF color, COLORREF endColor = 0, int gradient = 0);
  virtual CLabel& SetCaptionColor(COLORREF color);
  virtual CLabel& SetCaption(LPCWSTR text);
  virtual CLabel& SetCaptionBold(int on);
  // At most 31 characters of the face name are kept.
  virtual CLabel& SetCaptionFace(LPCWSTR faceName, int charSet = ANSI_CHARSET);
  virtual CLabel& SetCaptionUnderline(int on);
  virtual CLabel& SetCaptionItalic(int on);
  // Only the height (and width 0) change: 16 points give -21 at 96 pixels per inch.
  virtual CLabel& SetCaptionPointSize(int points);
  virtual CLabel& SetStaticEdge(int on);
  virtual CLabel& SetThinBorder(int on);
  // WS_EX_TRANSPARENT is added for on and off alike and never removed.
  virtual CLabel& SetSeeThrough(int on);
  virtual CLabel& SetBlinkCaption(int on);
  virtual CLabel& SetBlinkBackground(int on);
  virtual CLabel& SetClickable(int clickable, int notifyParent = 0);
  virtual CLabel& UseHandCursor();
  virtual CLabel& SetCaptionRelief(int on, int lowerRight = 1);
  virtual CLabel& SetCaptionAngle(int degrees, int rotated = 1);
  virtual CLabel& SetReliefColor(COLORREF color);

  // Repaints the label at once, then the parent's area under it.
  void RefreshLabel();
  // Remakes m_hFont from m_logFont.
  void RebuildFont();
  // Vertical bands from `start` to `end`, at most `steps` of them (cut to the width).
  static void FillGradient(HDC dc, const RECT& rect, COLORREF start, COLORREF end, int steps);

  BEGIN_MSG_MAP(CLabel)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_TIMER, OnTimer)
  MESSAGE_HANDLER(WM_SYSCOLORCHANGE, OnSysColorChange)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
  MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
  MESSAGE_HANDLER(WM_GETOBJECT, OnGetObject)
  END_MSG_MAP()

  std::wstring m_linkTarget;
  COLORREF m_captionColor;
  COLORREF m_reliefColor = RGB(255, 255, 255);
  HBRUSH m_faceBrush = nullptr;
  HBRUSH m_customBrush = nullptr;
  LOGFONTW m_logFont{};
  HFONT m_hFont = nullptr;
  int m_blinkPhase = 0;
  int m_blinkTimerOn = 0;
  int m_blinkKind = 0;  // 0 none, 1 caption, 2 background
  int m_seeThrough = 0;
  int m_reliefOn = 0;
  int m_reliefLowerRight = 0;
  int m_notifyParent = 0;
  int m_rotated = 0;
  int m_hasText = 1;
  HCURSOR m_hCursor = nullptr;
  int m_gradient = 0;
  bool m_hasCaptionBox = false;
  RECT m_captionBox{};
  COLORREF m_gradientStart = 0;
  COLORREF m_gradientEnd = 0;

 protected:
  LRESULT OnPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnSysColorChange(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnSetCursor(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  // A clickable label is a link to screen readers, with its address as description.
  LRESULT OnGetObject(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

 private:
  // Adds or removes `bits` at GWL_STYLE or GWL_EXSTYLE and refreshes the frame when it changed.
  void ChangeFrameStyle(int index, DWORD bits, int on);
  void StartBlinking(int kind, int on);
  // Draws the caption on `dc`, whose origin is the client's top left.
  void DrawCaption(HDC dc, const RECT& client, const wchar_t* caption, int length);
  // Where a caption that would cross the caption box goes instead: `rect` and `format` become
  // those of one line centred in the box; `font` is a smaller font the caller selects and then
  // deletes, or null.
  void FitCaption(HDC dc, const RECT& client, const wchar_t* caption, int length, RECT& rect,
                  UINT& format, HFONT& font);
};

}  // namespace quenmoor::ui
