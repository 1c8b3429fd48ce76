#include "ui/imageview.h"

#include <algorithm>
#include <cwchar>

#include "analysis/print_analysis.h"
#include "platform/imaging/image_type.h"
#include "platform/win/gdi_selection.h"
#include "ui/image_draw.h"

namespace quenmoor::ui {

using namespace quenmoor::win;

namespace {

// Copies at most capacity - 1 characters of `text` and a terminator.
template <std::size_t N>
void CopyText(wchar_t (&buffer)[N], std::wstring_view text) {
  const std::size_t n = std::min(text.size(), N - 1);
  std::wmemcpy(buffer, text.data(), n);
  buffer[n] = L'\0';
}

}  // namespace

CImageView::~CImageView() {
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(mFont), static_cast<HGDIOBJ>(mBarFrame),
                         static_cast<HGDIOBJ>(mBarFill), static_cast<HGDIOBJ>(mBarEmpty)}) {
    if (object != nullptr) DeleteObject(object);
  }
}

LRESULT CImageView::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  mLoaded = false;
  mPath[0] = L'\0';
  mExtension[0] = L'\0';
  if (mFont == nullptr) {
    mFont = CreateFontW(kFontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                        L"VARDENA");
  }
  if (mBarFrame == nullptr) mBarFrame = CreateSolidBrush(kGridGray);
  if (mBarFill == nullptr) mBarFill = CreateSolidBrush(kAccentOrange);
  if (mBarEmpty == nullptr) mBarEmpty = CreateSolidBrush(RGB(255, 255, 255));
  return 0;
}

LRESULT CImageView::OnEraseBackground(UINT, WPARAM wParam, LPARAM, BOOL&) {
  DrawPreview(reinterpret_cast<HDC>(wParam));
  return 0;
}

void CImageView::DrawPreview(HDC dc) {
  RECT lRect{};
  GetClientRect(&lRect);
  const LONG clientW = lRect.right - lRect.left;
  const LONG clientH = lRect.bottom - lRect.top;

  {
    const SelectionGuard font(dc, mFont);
    SetTextColor(dc, kTextGray);
    SetBkMode(dc, TRANSPARENT);
    RECT lRectImgLine1 = lRect;
    lRectImgLine1.top = 150;
    lRectImgLine1.bottom = 200;
    RECT lRectImgLine2 = lRect;
    lRectImgLine2.top = 200;
    lRectImgLine2.bottom = 250;
    if (!mLoaded) {
      DrawTextW(dc, PrintAnalysis.statusLine1, -1, &lRectImgLine1,
                DT_SINGLELINE | DT_VCENTER | DT_CENTER);
      DrawTextW(dc, PrintAnalysis.statusLine2, -1, &lRectImgLine2,
                DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
  }
  if (mShowProgress) DrawProgress(dc);
  if (!mLoaded) return;

  // The fit tests one side only: the height of a portrait picture, the width of any other; in
  // the square pane the other side is the shorter one. The shape follows the analysis' ratio.
  const float w = static_cast<float>(mImage.PixelWidth());
  const float h = static_cast<float>(mImage.PixelHeight());
  float dw = w;
  float dh = h;
  if (PrintAnalysis.portrait == 1) {
    if (h > static_cast<float>(clientH)) {
      dh = static_cast<float>(clientH);
      dw = static_cast<float>(static_cast<double>(dh) * PrintAnalysis.aspectRatio);
    }
  } else if (w > static_cast<float>(clientW)) {
    dw = static_cast<float>(clientW);
    dh = static_cast<float>(static_cast<double>(dw) / PrintAnalysis.aspectRatio);
  }
  const int x = static_cast<int>((static_cast<double>(clientW) - dw) / 2);
  const int y = static_cast<int>((static_cast<double>(clientH) - dh) / 2);
  // A picture more than 100 times taller than wide has the truncated ratio 0.00 and would
  // come out 0 pixels wide; it still shows, as a 1-pixel strip.
  const int drawW = std::max(static_cast<int>(dw), 1);
  const int drawH = std::max(static_cast<int>(dh), 1);
  DrawImage(dc, mImage, x, y, drawW, drawH, nullptr, false);
}

LRESULT CImageView::OnGetObject(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  auto* info = reinterpret_cast<AccessibleInfo*>(wParam);
  if (info == nullptr || lParam != OBJID_CLIENT) return 0;
  info->role = ROLE_SYSTEM_GRAPHIC;
  if (mLoaded) {
    const std::wstring_view path(mPath);
    const size_t slash = path.find_last_of(L'/');
    info->name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
    return 1;
  }
  info->name.clear();
  for (const wchar_t* line : {PrintAnalysis.statusLine1, PrintAnalysis.statusLine2}) {
    if (line == nullptr || *line == L'\0') continue;
    if (!info->name.empty()) info->name += L", ";
    info->name += line;
  }
  return 1;
}

void CImageView::InvalidatePane() {
  Invalidate(TRUE);
  NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, m_hWnd, OBJID_CLIENT, CHILDID_SELF);
  // The view paints no background of its own, so a picture shown before would stay under the
  // status lines; the parent repaints its part under the view first.
  const HWND parent = GetParent();
  if (parent == nullptr) return;
  RECT lRect{};
  GetClientRect(&lRect);
  MapWindowPoints(m_hWnd, parent, reinterpret_cast<POINT*>(&lRect), 2);
  ::quenmoor::win::InvalidateRect(parent, &lRect, TRUE);
}

bool CImageView::LoadPicture(const wchar_t* path) {
  mLoaded = false;
  if (path == nullptr) return false;
  const std::wstring_view lPath(path);
  if (lPath.size() < 5) {
    PrintAnalysis.SetStatusLines(InvalidFileStatusLine, TryAgainStatusLine);
    InvalidatePane();
    return false;
  }
  mPath[0] = L'\0';
  mExtension[0] = L'\0';
  // The last three characters pick the type; names ending in .jpeg, .tiff or .jfif, whose last
  // three characters name nothing, are taken by that extension instead of being refused.
  const imaging::PathType lType = imaging::PathTypeOf(lPath);
  if (lType.type == imaging::kTypeUnknown) {
    PrintAnalysis.SetStatusLines(InvalidFormatStatusLine, TryAgainStatusLine);
    InvalidatePane();
    return false;
  }
  PrintAnalysis.SetStatusLines(LoadingStatusLine, DefaultStatusLine2);
  InvalidatePane();

  // The decode runs on a worker into an image of its own; this thread paints meanwhile.
  imaging::LoadControl lControl;
  imaging::CxImage lImage;
  lImage.SetMinLongSide(mImage.MinLongSide());
  bool lDecoded = false;
  mLoad = &lControl;
  mLoadStart = GetTickCount();
  mShowProgress = false;
  mShownPermille = 0;
  ModalWork lJob;
  lJob.work = [&] { lDecoded = lImage.LoadFromFile(path, lType.type, &lControl); };
  lJob.requestStop = [&] { lControl.stop.store(true); };
  lJob.tick = [this] { TickProgress(); };
  lJob.tickMs = kProgressTickMs;
  const ModalWorkEnd lEnd = RunModalWork(m_hWnd, lJob);
  mLoad = nullptr;
  const bool lHadBar = mShowProgress;
  mShowProgress = false;
  // The window went away while loading: nothing is left to show anything on.
  if (lEnd == ModalWorkEnd::Abandoned) return false;
  if (lHadBar) {
    RECT lBar = kProgressBar;
    InvalidateRect(&lBar, TRUE);
  }

  if (!lDecoded) {
    PrintAnalysis.ResetAnalysis();
    PrintAnalysis.SetStatusLines(SorryStatusLine, CantLoadStatusLine);
    InvalidatePane();
    return false;
  }
  mImage = std::move(lImage);
  CopyText(mPath, lPath);
  CopyText(mExtension, lType.extension);
  mLoaded = true;
  PrintAnalysis.SetStatusLines(DefaultStatusLine1, DefaultStatusLine2);
  InvalidatePane();
  return true;
}

void CImageView::TickProgress() {
  if (mLoad == nullptr || m_hWnd == nullptr) return;
  if (!mShowProgress && GetTickCount() - mLoadStart < kProgressDelayMs) return;
  const std::uint32_t permille = mLoad->Permille();
  if (mShowProgress && permille == mShownPermille) return;
  mShowProgress = true;
  mShownPermille = permille;
  // The bar is opaque: the view alone repaints it.
  RECT lBar = kProgressBar;
  InvalidateRect(&lBar, TRUE);
}

void CImageView::DrawProgress(HDC dc) const {
  RECT lBar = kProgressBar;
  FrameRect(dc, &lBar, mBarFrame);
  InflateRect(&lBar, -1, -1);
  const LONG lInner = lBar.right - lBar.left;
  RECT lDone = lBar;
  lDone.right =
      lBar.left + static_cast<LONG>(static_cast<std::int64_t>(lInner) * mShownPermille / 1000);
  RECT lRest = lBar;
  lRest.left = lDone.right;
  if (lDone.right > lDone.left) FillRect(dc, &lDone, mBarFill);
  if (lRest.right > lRest.left) FillRect(dc, &lRest, mBarEmpty);
}

}  // namespace quenmoor::ui
