// CImageView: the square preview. It owns the chosen picture, loads it, and shows it fitted to
// the pane, or the analysis record's two status lines while nothing is loaded.
#pragma once

#include "platform/imaging/load_control.h"
#include "platform/imaging/ximage.h"
#include "platform/toolkit/window_impl.h"

namespace quenmoor::ui {

class CImageView
    : public toolkit::CWindowImpl<
          CImageView, toolkit::CWindow,
          toolkit::CWinTraits<
              win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPCHILDREN | win::WS_CLIPSIBLINGS, 0>> {
 public:
  static constexpr int kPathCapacity = 1024;
  static constexpr int kExtensionCapacity = 255;
  static constexpr int kFontHeight = 40;
  static constexpr win::COLORREF kTextGray = win::RGB(150, 150, 150);
  static constexpr win::COLORREF kGridGray = win::RGB(200, 200, 200);
  static constexpr win::COLORREF kAccentOrange = win::RGB(251, 108, 6);
  // A load shows its progress bar once it has taken this long; quicker ones never flash it.
  static constexpr win::DWORD kProgressDelayMs = 300;
  static constexpr win::UINT kProgressTickMs = 50;
  // The bar, under the status lines, in client coordinates of the pane.
  static constexpr win::RECT kProgressBar{75, 262, 275, 268};

  CImageView() = default;
  ~CImageView() override;
  CImageView(const CImageView&) = delete;
  CImageView& operator=(const CImageView&) = delete;

  // All drawing happens on the background erase: the view is always invalidated with erase.
  BEGIN_MSG_MAP(CImageView)
  MESSAGE_HANDLER(win::WM_CREATE, OnCreate)
  MESSAGE_HANDLER(win::WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(win::WM_GETOBJECT, OnGetObject)
  END_MSG_MAP()

  win::LRESULT OnCreate(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam,
                        win::BOOL& bHandled);
  win::LRESULT OnEraseBackground(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam,
                                 win::BOOL& bHandled);
  // To screen readers the view is a picture named after its file, or its status lines while
  // none is shown.
  win::LRESULT OnGetObject(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam,
                           win::BOOL& bHandled);

  // The status lines while nothing is loaded, else the picture fitted and centred.
  void DrawPreview(win::HDC dc);

  // Loads the picture at `path` (terminated wide text). False when nothing was loaded; the
  // analysis record's status lines then say why. Null does nothing at all. The decode runs on a
  // worker while this thread runs a modal loop: the window paints "Loading ..." and, for a long
  // load, a progress bar; closing the window stops the load (false, nothing else touched).
  bool LoadPicture(const wchar_t* path);
  // True while LoadPicture waits for its decode.
  bool Loading() const { return mLoad != nullptr; }

  // Asks for a repaint of the view with erase, and of the parent's part under it.
  void InvalidatePane();

  imaging::CxImage mImage;
  bool mLoaded = false;
  // The path last loaded and the extension that picked its type (the Format field shows it).
  wchar_t mPath[kPathCapacity] = {};
  wchar_t mExtension[kExtensionCapacity] = {};
  win::HFONT mFont = nullptr;

 private:
  // Called by the modal loop: shows the bar once the load takes long, and its progress.
  void TickProgress();
  void DrawProgress(win::HDC dc) const;

  imaging::LoadControl* mLoad = nullptr;  // the load in flight, on LoadPicture's stack
  win::DWORD mLoadStart = 0;
  bool mShowProgress = false;
  std::uint32_t mShownPermille = 0;
  win::HBRUSH mBarFrame = nullptr;
  win::HBRUSH mBarFill = nullptr;
  win::HBRUSH mBarEmpty = nullptr;
};

}  // namespace quenmoor::ui
