/*
 * The main dialog: initialisation builds the preview and graph views, dresses the controls, places
 * the fields and tips, and registers for the message loop's keyboard filter. The analyse command
 * (button, Ctrl+O, menu) or a dropped file leads to Analyse. There mAnalysing guards against
 * re-entry from the preview's modal load loop, and a picture chosen during a load replaces it.
 * AnalyseOne fills the fields from the shared PrintAnalysis record and builds mReport, which Copy
 * and Print sizes need. A failure goes to ShowFailure, which clears the fields and keeps a reason
 * for the preview tip and the clipboard.
 */
#include "ui/maindlg.h"

#include <span>
#include <string>

#include "analysis/format_text.h"
#include "platform/imaging/image_type.h"
#include "platform/imaging/load_failure.h"
#include "platform/text/wide_text.h"
#include "platform/win/controls.h"
#include "res/resources.h"
#include "ui/dialog_keys.h"
#include "ui/image_draw.h"
#include "ui/last_folder.h"

namespace quenmoor::ui {

namespace {

// Text colour of the five fields and of the largest-print caption.
constexpr COLORREF kAccentOrange = RGB(251, 108, 6);
constexpr COLORREF kTextGray = RGB(150, 150, 150);
constexpr COLORREF kWhite = RGB(255, 255, 255);

const wchar_t kAspectRatioTip[] =
    L"The aspect ratio of a shape is \r\nthe ratio of its longer dimension to its shorter "
    L"dimension.\r\n common aspect ratio are 1:1, 5:4, 4:3, 7:5, 3:2, 16:9.";
const wchar_t kAnalyzeTip[] = L"Analyze your photo!";

// Appends the page path as given; every page path passed here begins with a slash.
std::wstring VendorPage(const wchar_t* path) {
  return std::wstring(VendorSite) + path;
}

// The start-up faults of the shell show up only as a debug line; start-up goes on.
void DebugTrace(const wchar_t* text) {
  OutputDebugStringW(text);
}

}  // namespace

// Built once, on first use: pairs of description and pattern, each ended by a NUL, as the open
// dialog's filter wants. For a type with extensions a and b the entry reads "Name (*.a;*.b)" then
// "*.a;*.b".
const std::wstring& PictureFilter() {
  static const std::wstring filter = [] {
    const auto patterns = [](std::optional<imaging::ImageTypeId> type) {
      std::wstring list;
      for (const imaging::KnownExtension& e : imaging::KnownExtensions()) {
        if (type && e.type != *type) continue;
        if (!list.empty()) list += L';';
        list += L"*.";
        list += e.ext;
      }
      return list;
    };
    std::wstring block;
    const auto entry = [&block](const std::wstring& description, const std::wstring& pattern) {
      block += description;
      // Appending the NUL as a character keeps it inside the string.
      block += L'\0';
      block += pattern;
      block += L'\0';
    };
    entry(L"Any Image", patterns(std::nullopt));
    const std::pair<const wchar_t*, imaging::ImageTypeId> kinds[] = {
        {L"Jpeg Image", imaging::kTypeJpeg}, {L"Gif Image", imaging::kTypeGif},
        {L"Tiff Image", imaging::kTypeTiff}, {L"Bmp Image", imaging::kTypeBmp},
        {L"Png Image", imaging::kTypePng},   {L"Camera Raw", imaging::kTypeRaw}};
    for (const auto& [name, type] : kinds) {
      const std::wstring list = patterns(type);
      entry(std::wstring(name) + L" (" + list + L")", list);
    }
    entry(L"All Files(*.*)", L"*.*");
    return block;  // c_str() adds the block's last NUL
  }();
  return filter;
}

CMainDlg::~CMainDlg() {
  if (mWhiteBrush != nullptr) DeleteObject(mWhiteBrush);
}

namespace {

// Text after the last slash; the whole path when there is none, empty when the path ends in a
// slash.
std::wstring_view FileNameOf(std::wstring_view path) {
  const size_t slash = path.find_last_of(L'/');
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

// Why a load failed, in quenmoor-info's words, from the status lines the preview chose.
std::wstring ReasonOfFailure(std::wstring_view path, const wchar_t* line1,
                             const std::string& kitReason) {
  const std::string bytes = BytesFromWide(path);
  // Compares addresses, not text: only the very constants the preview set as first status line
  // match.
  if (line1 == InvalidFileStatusLine) return WideFromBytes(imaging::kShortNameReason);
  if (line1 == InvalidFormatStatusLine) return WideFromBytes(imaging::RefusedNameReason(bytes));
  return WideFromBytes(imaging::LoadFailureReason(bytes, kitReason));
}

}  // namespace

BOOL CMainDlg::FilterMessage(MSG* pMsg) {
  // IsChild covers every descendant, so keys typed in any field count.
  const bool ours = pMsg->hwnd == m_hWnd || ::quenmoor::win::IsChild(m_hWnd, pMsg->hwnd);
  // Ctrl+O opens a picture as the Analyze button does; Ctrl+C copies the answer; Ctrl+P opens
  // the print sizes.
  if (ours && IsCtrlKey(*pMsg, 'O')) {
    SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return TRUE;
  }
  if (ours && IsDialogCopy(*pMsg)) {
    CopyAnalysis();
    return TRUE;
  }
  if (ours && IsCtrlKey(*pMsg, 'P')) {
    OpenPrintSizes();
    return TRUE;
  }
  // The menu key and Shift+F10 open the context menu, as a right click does.
  constexpr WPARAM kVkApps = 0x5D;
  if (ours && ((pMsg->message == WM_KEYDOWN && pMsg->wParam == kVkApps) ||
               (pMsg->message == WM_SYSKEYDOWN && pMsg->wParam == VK_F10 && KeyHeld(VK_SHIFT)))) {
    // An lParam of -1 tells OnContextMenu that the menu came from the keyboard.
    SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), -1);
    return TRUE;
  }
  // Anything else goes to dialog navigation; TRUE from it means the message needs no further
  // translation or dispatch.
  return IsDialogMessageW(m_hWnd, pMsg);
}

LRESULT CMainDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  LoadBackground();
  mWhiteBrush = CreateSolidBrush(kWhite);
  CreateViews();
  // Must come before SetUpFields, whose arithmetic takes the window to stand at the screen origin;
  // CenterWindow moves it only afterwards.
  MoveWindow(0, 0, 800, 600, TRUE);  // outer dimensions, at the screen origin
  SetUpPictureButtons();
  SetUpMaxPrintLabel();
  SetUpLinks();
  SetUpUnitRadios();
  SetUpFields();
  // After SetUpFields, which fetches the Aspect field's handle that this tip is bound to.
  SetUpAspectTip();
  SetUpMaxPrintTip();
  CenterWindow();  // in the work area
  SetUpIcons();
  // Without this, FilterMessage never sees the keys.
  RegisterWithMessageLoop();
  UIAddChildWindowContainer(m_hWnd);
  UpdateMaxPrintLabel();          // "Too Small" until the first analysis
  DragAcceptFiles(m_hWnd, TRUE);  // pictures dropped from a file manager are analysed
  return TRUE;
}

// A failed load leaves mBackground empty, and the erase then draws nothing.
void CMainDlg::LoadBackground() {
  LoadArtwork(mBackground, res::kBackgroundId, m_hWnd);
}

void CMainDlg::CreateViews() {
  constexpr DWORD kViewStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  // A 350 by 350 square pane.
  mPreview.Create(m_hWnd, RECT{40, 70, 390, 420}, L"mImgView", kViewStyle, 0, kPreviewId);
  // During a load, InputDuringLoad decides which input the window still takes.
  mPreview.inputDuringLoad = [this](const MSG& msg) { return InputDuringLoad(msg); };
  mGraph.Create(m_hWnd, RECT{400, 430, 790, 570}, L"mGraphView", kViewStyle, 0, kGraphId);
}

void CMainDlg::SetUpPictureButtons() {
  struct ButtonSetup {
    CBmpBtn& button;
    int id;
    int frameWidth;
    int frameHeight;
    int strip;
    const wchar_t* tip;
  };
  // Analyze carries IDOK, so its click is the same analyse command that Ctrl+O sends.
  const ButtonSetup buttons[] = {
      {mAnalyzeButton, IDOK, 130, 120, res::kAnalyzeStripId, kAnalyzeTip},
      {mWebButton, IDCANCEL, 250, 35, res::kWebStripId, VendorSiteText},
      {mLogoButton, res::kLogoButtonId, 135, 48, res::kLogoStripId, VendorSiteText},
  };
  for (const ButtonSetup& b : buttons) {
    b.button.SetStyleFlags(1, 0);
    b.button.SetFrameSize(b.frameWidth, b.frameHeight);
    b.button.LoadStrip(b.strip);
    b.button.SetTipText(b.tip);
    b.button.AttachToControl(GetDlgItem(b.id));
  }
}

void CMainDlg::SetUpMaxPrintLabel() {
  mMaxPrintLabel.AttachToControl(GetDlgItem(res::kMaxPrintLabelId));
  mMaxPrintLabel.SetSeeThrough(1);
  mMaxPrintLabel.SetCaptionPointSize(16);
  mMaxPrintLabel.SetCaptionBold(1);
  mMaxPrintLabel.SetCaptionColor(kAccentOrange);
  mMaxPrintLabel.SetClickable(0, 0);
  // The same box bounds the tip set up in SetUpMaxPrintTip.
  mMaxPrintLabel.SetCaptionBox(kMaxPrintBox);
}

void CMainDlg::SetUpLinks() {
  struct LinkSetup {
    CLabel& label;
    int id;
    const wchar_t* page;
  };
  const LinkSetup links[] = {
      {mTellFriendLink, res::kTellFriendLinkId, L"/send_a_friend.asp"},
      {mAboutUsLink, res::kAboutUsLinkId, L"/page.asp?pageId=5"},
      {mHelpLink, res::kHelpLinkId, L"/software/photos-on-canvas.asp"},
  };
  for (const LinkSetup& l : links) {
    l.label.AttachToControl(GetDlgItem(l.id));
    l.label.SetSeeThrough(1);
    l.label.SetCaptionPointSize(8);
    l.label.SetCaptionFace(L"VARDENA", 0);
    l.label.SetCaptionBold(1);
    l.label.SetCaptionColor(kTextGray);
    l.label.SetClickable(1, 0);
    l.label.SetLinkTarget(VendorPage(l.page).c_str());
    l.label.UseHandCursor();
  }
}

// Inches at start, as the analysis record.
void CMainDlg::SetUpUnitRadios() {
  mCentimeterRadio = GetDlgItem(kCentimeterRadioId);
  mCentimeterRadio.SetCheck(BST_UNCHECKED);
  mInchRadio = GetDlgItem(kInchRadioId);
  mInchRadio.SetCheck(BST_CHECKED);
}

// Four of the fields move into the painted value boxes; all start empty. The window stands at
// the screen origin, so screen coordinates less the frame serve as client coordinates.
void CMainDlg::SetUpFields() {
  RECT lRectWin{};
  RECT lRectCWin{};
  GetWindowRect(&lRectWin);
  GetClientRect(&lRectCWin);
  const RECT lRectOffest{lRectWin.left + lRectCWin.left, lRectWin.top + lRectCWin.top,
                         lRectWin.right - lRectCWin.right, lRectWin.bottom - lRectCWin.bottom};
  // fx and fy are the whole frame, window size less client size. An 800 by 600 window with a 784
  // by 561 client gives 16 and 39, so a field at screen (200, 150) with yOffset 6 lands at client
  // (188, 117), 3 pixels shorter.
  const int fx = lRectOffest.right - lRectOffest.left;
  const int fy = lRectOffest.bottom - lRectOffest.top;
  const auto moveField = [&](CWindow& field, int id, int yOffset) {
    field = GetDlgItem(id);
    RECT lRectEdit{};
    field.GetWindowRect(&lRectEdit);
    field.MoveWindow(lRectEdit.left - fx + 4, lRectEdit.top - fy + yOffset,
                     lRectEdit.right - lRectEdit.left, lRectEdit.bottom - lRectEdit.top - 3, TRUE);
  };
  moveField(mFormatEdit, res::kFormatEditId, 6);
  moveField(mSizeEdit, res::kSizeEditId, 5);
  // Location stays where the dialog template puts it.
  mLocationEdit = GetDlgItem(res::kLocationEditId);
  moveField(mDimensionsEdit, res::kDimensionsEditId, 6);
  moveField(mAspectEdit, res::kAspectEditId, 7);
  for (CWindow* field :
       {&mFormatEdit, &mSizeEdit, &mLocationEdit, &mDimensionsEdit, &mAspectEdit}) {
    field->SetWindowText(L"");
  }
  NameFields();
}

// The fields' labels are painted on the background. Screen readers name a field after the static
// just before it in the z order, so each gets a hidden one there.
void CMainDlg::NameFields() {
  const std::pair<CWindow*, const wchar_t*> labels[] = {
      {&mFormatEdit, L"Format"},       {&mSizeEdit, L"Size"},
      {&mLocationEdit, L"Location"},   {&mDimensionsEdit, L"Dimensions"},
      {&mAspectEdit, L"Aspect ratio"},
  };
  for (const auto& [field, text] : labels) {
    // A field missing from the template gets no label.
    if (field->m_hWnd == nullptr) continue;
    const HWND label =
        CreateWindowExW(0, WC_STATICW, text, WS_CHILD | SS_NOPREFIX, 0, 0, 0, 0, m_hWnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(-1)), nullptr, nullptr);
    // Placing the label after the field's predecessor puts it just before the field; a field that
    // comes first gets the label at the top.
    const HWND before = ::quenmoor::win::GetWindow(field->m_hWnd, GW_HWNDPREV);
    ::quenmoor::win::SetWindowPos(label, before != nullptr ? before : HWND_TOP, 0, 0, 0, 0,
                                  SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

// The balloon tip of the Aspect ratio field.
void CMainDlg::SetUpAspectTip() {
  mToolTip.Create(m_hWnd, nullptr, nullptr, TTS_BALLOON | TTS_NOPREFIX, 0, 0);
  mToolTip.SetMaxTipWidth(0);
  mToolTip.Activate(TRUE);
  // Delays in milliseconds: 2 s before showing, 5 s shown, 2 s before a later tip shows.
  mToolTip.SetDelayTime(TTDT_INITIAL, 2000);
  mToolTip.SetDelayTime(TTDT_AUTOPOP, 5000);
  mToolTip.SetDelayTime(TTDT_RESHOW, 2000);
  TOOLINFOW ToolInfo{};
  ToolInfo.cbSize = sizeof ToolInfo;
  // The tool is the whole field, named by its handle; subclassing lets the tip watch the mouse
  // over it by itself.
  ToolInfo.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ToolInfo.hwnd = m_hWnd;
  ToolInfo.uId = reinterpret_cast<UINT_PTR>(mAspectEdit.m_hWnd);
  ToolInfo.hinst = AppModule().GetResourceInstance();
  ToolInfo.lpszText = const_cast<LPWSTR>(kAspectRatioTip);
  mToolTip.AddTool(&ToolInfo);
}

// The largest-print label takes no clicks (the mouse passes through it to the window), so the
// tip belongs to the window, over the label's box: it tells where the print sizes are.
void CMainDlg::SetUpMaxPrintTip() {
  mMaxPrintTip.Create(m_hWnd, nullptr, nullptr, TTS_NOPREFIX, 0, 0);
  mMaxPrintTip.Activate(TRUE);
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.uFlags = TTF_SUBCLASS;
  info.hwnd = m_hWnd;
  // An id, not a handle, so the rect marks the part of the window that the tip covers.
  info.uId = kMaxPrintTipId;
  info.rect = kMaxPrintBox;
  info.lpszText = const_cast<LPWSTR>(kMaxPrintTip);
  mMaxPrintTip.AddTool(&info);
}

void CMainDlg::SetUpIcons() {
  HINSTANCE instance = AppModule().GetResourceInstance();
  // The large icon at the system icon size and the small one at the small icon size, both from one
  // resource.
  SetIcon(
      static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(res::kIconId), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0)),
      TRUE);
  SetIcon(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(res::kIconId), IMAGE_ICON,
                                        GetSystemMetrics(SM_CXSMICON),
                                        GetSystemMetrics(SM_CYSMICON), 0)),
          FALSE);
}

// Keyboard navigation (Tab, Enter, Esc) runs through the message loop's filter.
void CMainDlg::RegisterWithMessageLoop() {
  if (CMessageLoop* pLoop = AppModule().GetMessageLoop(CurrentThreadId())) {
    pLoop->RegisterFilter(this);
    pLoop->RegisterIdleHandler(this);
  } else {
    DebugTrace(L"pLoop != 0\n");
  }
}

// Undoes RegisterWithMessageLoop, so the loop stops calling into a dialog whose window is gone.
LRESULT CMainDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
  if (CMessageLoop* pLoop = AppModule().GetMessageLoop(CurrentThreadId())) {
    pLoop->UnregisterFilter(this);
    pLoop->UnregisterIdleHandler(this);
  } else {
    DebugTrace(L"pLoop != 0\n");
  }
  return 1;
}

LRESULT CMainDlg::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  EndMainDialog(0);
  return 0;
}

LRESULT CMainDlg::OnEraseBackground(UINT, WPARAM wParam, LPARAM, BOOL&) {
  RECT lRect{};
  GetClientRect(&lRect);
  // Natural size (-1 by -1), clipped to the client area.
  DrawImage(reinterpret_cast<HDC>(wParam), mBackground, 0, 0, -1, -1, &lRect, false);
  return 0;
}

// The five fields get orange text over the white brush, the radios get the white brush alone, and
// any other control gets 0.
LRESULT CMainDlg::OnCtlColorStatic(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  const auto dc = reinterpret_cast<HDC>(wParam);
  const auto control = reinterpret_cast<HWND>(lParam);
  for (HWND field : {mFormatEdit.m_hWnd, mSizeEdit.m_hWnd, mLocationEdit.m_hWnd,
                     mDimensionsEdit.m_hWnd, mAspectEdit.m_hWnd}) {
    if (control == field) {
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, kAccentOrange);
      return reinterpret_cast<LRESULT>(mWhiteBrush);
    }
  }
  if (control == mCentimeterRadio.m_hWnd || control == mInchRadio.m_hWnd) {
    return reinterpret_cast<LRESULT>(mWhiteBrush);
  }
  return 0;
}

// During a load the window takes only Esc, which cancels it, and the analyse command (its
// button, Ctrl+O), whose picture replaces it.
bool CMainDlg::InputDuringLoad(const MSG& msg) {
  // Esc acts here and goes no further.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
    mPreview.CancelLoad();
    return false;
  }
  if (IsCtrlKey(msg, 'O')) {
    // Posted, not sent, so the command runs from the queue rather than inside this check;
    // OnAnalyze then lets it replace the load.
    PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return false;
  }
  // Of the rest, only mouse messages to the Analyze button pass.
  return msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST &&
         msg.hwnd == mAnalyzeButton.m_hWnd;
}

LRESULT CMainDlg::OnAnalyze(WORD, WORD, HWND, BOOL&) {
  // During an analysis the command goes on only while a load runs, so the new pick can replace
  // that load; at any other moment of an analysis it is ignored.
  if (mAnalysing && !mPreview.Loading()) return 0;
  CFileDialog dialog(TRUE, L"JPG", nullptr, OFN_OVERWRITEPROMPT, PictureFilter().c_str(), m_hWnd);
  const std::wstring folder = ReadLastFolder(mStateFile);
  // folder outlives DoModal, so the pointer stays valid for as long as the dialog is open.
  if (!folder.empty()) dialog.m_ofn.lpstrInitialDir = folder.c_str();
  if (dialog.DoModal(m_hWnd) != IDOK) {
    // A path the buffer cannot hold is a failure to report, not a cancel.
    if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL && !mAnalysing) {
      mPreview.mLoaded = false;
      PrintAnalysis.SetStatusLines(InvalidFileStatusLine, TryAgainStatusLine);
      mPreview.InvalidatePane();
      ShowFailure(L"", L"the chosen path is longer than the system allows");
    }
    return 0;
  }
  Analyse(dialog.m_szFileName);
  return 0;
}

LRESULT CMainDlg::OnDropFiles(UINT, WPARAM wParam, LPARAM, BOOL&) {
  const auto drop = reinterpret_cast<HDROP>(wParam);
  std::wstring path;
  // Index 0xFFFFFFFF asks for the file count; only the first dropped file is analysed.
  if (DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0) > 0) {
    // Lengths exclude the NUL: a 20-character path gets a 21-character buffer, and the copy's
    // return of 20 trims it back.
    path.resize(DragQueryFileW(drop, 0, nullptr, 0) + 1);
    path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
  }
  // The drop is released before Analyse, whose load may run a long modal loop; the path has
  // already been copied out.
  DragFinish(drop);
  if (!path.empty()) Analyse(path);
  return 0;
}

void CMainDlg::Analyse(std::wstring_view pathView) {
  if (m_hWnd == nullptr) return;
  // Calls made from inside a running analysis, through the load's modal loop, only record a
  // replacement.
  if (mAnalysing) {
    // A picture dropped or chosen during a load replaces it.
    if (mPreview.Loading()) {
      // A later pick during the same load overwrites an earlier one.
      mReplacement = std::wstring(pathView);
      mPreview.CancelLoad();
    }
    return;
  }
  mAnalysing = true;
  std::wstring path(pathView);
  for (;;) {
    mReplacement.reset();
    AnalyseOne(path);
    // The window may have been destroyed during the load; then nothing more runs.
    if (!IsWindow() || !mReplacement) break;
    path = std::move(*mReplacement);
  }
  mAnalysing = false;
}

// One picture. A cancelled load leaves the window as it was.
void CMainDlg::AnalyseOne(const std::wstring& path) {
  const wchar_t* lPath = path.c_str();
  // Measured before the load, used only when it succeeds.
  const std::int64_t size = imaging::FileByteCount(lPath);
  const bool loaded = mPreview.LoadPicture(lPath);
  if (!IsWindow() || mPreview.LoadCancelled()) return;  // closed, or cancelled, while it loaded
  // Reached for a failed load too, and a failed write is ignored.
  RememberFolderOf(mStateFile, path);
  // Clears the last failure and report before this picture's outcome is shown.
  SetPreviewTip(L"");
  mFailureReason.clear();
  mReport.reset();
  if (!loaded) {
    ShowFailure(path, ReasonOfFailure(path, PrintAnalysis.statusLine1, mPreview.LoadError()));
    return;
  }

  wchar_t text[kTextCapacity];
  FormatText(text, kTextCapacity, L"%s", static_cast<const wchar_t*>(mPreview.mExtension));
  mFormatEdit.SetWindowText(text);
  mLocationEdit.SetWindowText(lPath);
  FormatSizeText(text, kTextCapacity, size);
  mSizeEdit.SetWindowText(text);

  const std::uint32_t width = mPreview.mImage.PixelWidth();
  const std::uint32_t height = mPreview.mImage.PixelHeight();
  // The aspect text and the largest-print label read the record, so they follow FinishAnalysis.
  PrintAnalysis.BeginAnalysis(width, height);
  FormatDimensionsText(text, kTextCapacity, width, height);
  mDimensionsEdit.SetWindowText(text);
  PrintAnalysis.FinishAnalysis();
  PrintAnalysis.FormatAspectText(text, kTextCapacity);
  mAspectEdit.SetWindowText(text);

  UpdateMaxPrintLabel();
  Invalidate(TRUE);

  // Built last: a report is what enables Copy and Print sizes.
  mReport = MakeReport(width, height, size);
  mReport->format = mPreview.mExtension;
  mReport->location = path;
  // A resolution is kept only when the file gave a positive horizontal one.
  if (mPreview.mImage.XDpi() > 0.0) {
    mReport->dpi = FileResolution{mPreview.mImage.XDpi(), mPreview.mImage.YDpi()};
  }
}

LRESULT CMainDlg::OnContextMenu(UINT, WPARAM, LPARAM lParam, BOOL&) {
  if (mAnalysing) return 0;
  // Signed, because screen coordinates left of or above the primary monitor are negative.
  POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (lParam == -1) {  // from the keyboard: at the window's centre
    RECT client{};
    GetClientRect(&client);
    at = POINT{client.right / 2, client.bottom / 2};
    ClientToScreen(&at);
  }
  // Copy and Print sizes stay greyed until a report exists, though Ctrl+C still copies a failure.
  const UINT whenShown = mReport ? MF_STRING : MF_STRING | MF_GRAYED;
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, IDOK, L"&Open...\tCtrl+O");
  AppendMenuW(menu, whenShown, kCopyCommandId, L"&Copy\tCtrl+C");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, whenShown, kPrintSizesCommandId, L"&Print sizes...\tCtrl+P");
  // Without TPM_RETURNCMD the choice arrives as WM_COMMAND and goes to the same command handlers
  // as the keys.
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
  DestroyMenu(menu);
  return 0;
}

LRESULT CMainDlg::OnCopyCommand(WORD, WORD, HWND, BOOL&) {
  CopyAnalysis();
  return 0;
}

LRESULT CMainDlg::OnPrintSizesCommand(WORD, WORD, HWND, BOOL&) {
  OpenPrintSizes();
  return 0;
}

std::optional<PrintSizesSubject> CMainDlg::PrintSizesSubjectOfPicture() const {
  if (!mReport) return std::nullopt;
  PrintSizesSubject subject;
  // The report is copied; the picture is a pointer to the preview's image.
  subject.report = *mReport;
  subject.picture = &mPreview.mImage;
  // units 0 means centimetres, as OnCentimeter sets it; any other value means inches.
  subject.unit = PrintAnalysis.units == 0 ? PrintUnit::kCentimetre : PrintUnit::kInch;
  return subject;
}

void CMainDlg::OpenPrintSizes() {
  std::optional<PrintSizesSubject> subject = PrintSizesSubjectOfPicture();
  // Nothing opens without a report or during an analysis.
  if (!subject || mAnalysing) return;
  CPrintSizesDlg dialog(std::move(*subject));
  dialog.DoModal(m_hWnd);
}

void CMainDlg::ShowFailure(std::wstring_view path, std::wstring reason) {
  mReport.reset();
  // The record may still hold the last picture (a refused name leaves it); the status lines the
  // preview chose stay.
  const wchar_t* line1 = PrintAnalysis.statusLine1;
  const wchar_t* line2 = PrintAnalysis.statusLine2;
  PrintAnalysis.ResetAnalysis();
  PrintAnalysis.SetStatusLines(line1, line2);
  for (CWindow* field :
       {&mFormatEdit, &mSizeEdit, &mLocationEdit, &mDimensionsEdit, &mAspectEdit}) {
    field->SetWindowText(L"");
  }
  UpdateMaxPrintLabel();
  Invalidate(TRUE);
  const std::wstring_view name = FileNameOf(path);
  // With no file name, as for the overlong path reported with an empty one, the tip is the reason
  // alone.
  SetPreviewTip(name.empty() ? reason : std::wstring(name) + L": " + reason);
  // Built before reason is moved out below.
  mFailureCopy = FailureReportLine(line1, line2, path, reason);
  mFailureReason = std::move(reason);
}

void CMainDlg::SetPreviewTip(const std::wstring& text) {
  // Kept even when there is no tip window to show it.
  mFailureText = text;
  if (!mToolTip.IsWindow() || mPreview.m_hWnd == nullptr) return;
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = m_hWnd;
  info.uId = reinterpret_cast<UINT_PTR>(mPreview.m_hWnd);
  // An empty text removes the tip from the preview.
  if (text.empty()) {
    mToolTip.DelTool(&info);
    return;
  }
  info.lpszText = const_cast<LPWSTR>(text.c_str());
  mToolTip.AddTool(&info);  // replaces the tool's last text
}

std::wstring CMainDlg::AnalysisText() const {
  return mReport ? ReportLines(*mReport) : std::wstring();
}

std::wstring CMainDlg::CopyText() const {
  if (mReport) return ReportLines(*mReport);
  // Without a report, the failure line is returned only while a failure reason is set; AnalyseOne
  // clears that reason before each outcome.
  return mFailureReason.empty() ? std::wstring() : mFailureCopy;
}

void CMainDlg::CopyAnalysis() {
  const std::wstring text = CopyText();
  // With nothing to copy, the clipboard stays as it was.
  if (!text.empty()) SetClipboardTextW(text);
}

LRESULT CMainDlg::OnOpenCanvasPage(WORD, WORD, HWND, BOOL&) {
  ShellExecuteW(nullptr, L"open", VendorPage(L"/photos-on-canvas.asp").c_str(), nullptr, nullptr,
                SW_SHOWNORMAL);
  return 0;
}

LRESULT CMainDlg::OnCentimeter(WORD, WORD, HWND, BOOL&) {
  mCentimeterRadio.SetCheck(BST_CHECKED);
  mInchRadio.SetCheck(BST_UNCHECKED);
  // Sets the record's unit; the label and the graph take it up at once.
  PrintAnalysis.units = 0;
  UpdateMaxPrintLabel();
  return 0;
}

LRESULT CMainDlg::OnInch(WORD, WORD, HWND, BOOL&) {
  mCentimeterRadio.SetCheck(BST_UNCHECKED);
  mInchRadio.SetCheck(BST_CHECKED);
  PrintAnalysis.units = 1;
  UpdateMaxPrintLabel();
  return 0;
}

void CMainDlg::UpdateMaxPrintLabel() {
  // The graph reads the record on every paint, and screen readers are told that its description
  // changed.
  mGraph.Invalidate(TRUE);
  NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, mGraph.m_hWnd, OBJID_CLIENT, CHILDID_SELF);
  wchar_t text[kTextCapacity];
  PrintAnalysis.MaxPrintText(text, kTextCapacity);
  mMaxPrintLabel.SetCaption(text);
}

void CMainDlg::EndMainDialog(int exitCode) {
  // Destroying first runs OnDestroy, which leaves the message loop, before the quit is posted.
  DestroyWindow();
  PostQuitMessage(exitCode);
}

}  // namespace quenmoor::ui
