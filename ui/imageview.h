// CImageView: the square preview. It owns the chosen picture, loads it, and shows it fitted to
// the pane, or the analysis record's two status lines while nothing is loaded.
#pragma once

#include "platform/imaging/ximage.h"
#include "platform/toolkit/window_impl.h"

namespace quenmoor::ui {

class CImageView
    : public toolkit::CWindowImpl<CImageView, toolkit::CWindow,
                                  toolkit::CWinTraits<win::WS_CHILD | win::WS_VISIBLE |
                                                          win::WS_CLIPCHILDREN |
                                                          win::WS_CLIPSIBLINGS,
                                                      0>> {
 public:
  static constexpr int kPathCapacity = 1024;
  static constexpr int kExtensionCapacity = 255;
  static constexpr int kFontHeight = 40;
  static constexpr win::COLORREF kTextGray = win::RGB(150, 150, 150);

  CImageView() = default;
  ~CImageView() override;
  CImageView(const CImageView&) = delete;
  CImageView& operator=(const CImageView&) = delete;

  // All drawing happens on the background erase: the view is always invalidated with erase.
  BEGIN_MSG_MAP(CImageView)
    MESSAGE_HANDLER(win::WM_CREATE, OnCreate)
    MESSAGE_HANDLER(win::WM_ERASEBKGND, OnEraseBackground)
  END_MSG_MAP()

  win::LRESULT OnCreate(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam, win::BOOL& bHandled);
  win::LRESULT OnEraseBackground(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam,
                                 win::BOOL& bHandled);

  // The status lines while nothing is loaded, else the picture fitted and centred.
  void DrawPreview(win::HDC dc);

  // Loads the picture at `path` (terminated wide text). False when nothing was loaded; the
  // analysis record's status lines then say why. Null does nothing at all.
  bool LoadPicture(const wchar_t* path);

  // Asks for a repaint of the view with erase, and of the parent's part under it.
  void InvalidatePane();

  imaging::CxImage mImage;
  bool mLoaded = false;
  // The path last loaded and the extension that picked its type (the Format field shows it).
  wchar_t mPath[kPathCapacity] = {};
  wchar_t mExtension[kExtensionCapacity] = {};
  win::HFONT mFont = nullptr;
};

}  // namespace quenmoor::ui
