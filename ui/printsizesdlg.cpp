/*
 * Builds and runs the print-sizes dialog: it widens its frame template to pixel-sized controls,
 * fills a table with the standard prints that match the picture's units, and keeps the custom-size
 * and viewing-distance lines up to date as the user types. OnInitDialog computes fits_ before
 * MakeControls reads it, and every later change passes through OnSideChanged, ShowCustom or
 * OnDistanceChanged. These refresh the optional members custom_, customFit_ and sharp_, which
 * CopyText then turns into clipboard text. While the window exists, FilterMessage runs ahead of
 * the thread's message loop to take the copy keystroke and keyboard navigation.
 */
#include "ui/printsizesdlg.h"

#include <cwctype>

#include "analysis/format_text.h"
#include "platform/text/wide_text.h"
#include "platform/win/dialog.h"
#include "platform/win/system.h"
#include "ui/dialog_keys.h"

namespace quenmoor::ui {

namespace {

// Used only for the two error lines, through OnCtlColorStatic.
constexpr COLORREF kErrorRed = RGB(200, 0, 0);

// Widens byte by byte, so only ASCII text such as the formatted numbers comes through unchanged.
std::wstring Wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

// An entry's message as a sentence: "The width must be more than 0."
std::wstring Sentence(std::wstring text) {
  if (!text.empty()) text[0] = static_cast<wchar_t>(std::towupper(text[0]));
  return text + L".";
}

std::wstring TextOf(HWND hwnd) {
  // One extra slot leaves room for the terminator. GetWindowTextW returns the count copied without
  // it, and resize trims to that count, so an empty edit gives an empty string.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

void CPrintSizesDlg::RegisterTemplate() {
  DialogTemplate dialog;
  // With integer division, 640 x 560 pixels become 426 x 344 units, so the frame can be slightly
  // smaller than kWidth x kHeight.
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
  // The client area in dialog units (6 x 13 pixels to 4 x 8 units).
  dialog.cx = static_cast<short>(kWidth * 4 / 6);
  dialog.cy = static_cast<short>(kHeight * 8 / 13);
  dialog.caption = L"Print sizes";
  dialog.pointSize = 8;
  dialog.faceName = L"MS Sans Serif";
  RegisterDialogTemplate(static_cast<WORD>(IDD), std::move(dialog));
}

BOOL CPrintSizesDlg::FilterMessage(MSG* pMsg) {
  if (m_hWnd == nullptr) return FALSE;
  // The copy keystroke is taken only when it is aimed at the dialog or one of its controls. It is
  // then swallowed with TRUE, and everything else goes to IsDialogMessageW for Tab, Enter and
  // Escape handling.
  const bool ours = pMsg->hwnd == m_hWnd || ::quenmoor::win::IsChild(m_hWnd, pMsg->hwnd);
  if (ours && IsDialogCopy(*pMsg)) {
    SetClipboardTextW(CopyText());
    return TRUE;
  }
  return IsDialogMessageW(m_hWnd, pMsg);
}

LRESULT CPrintSizesDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  // The brush must exist before any control paints, because OnCtlColorStatic hands it out for the
  // error lines.
  faceBrush_ = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  // The table's row order is the order of fits_, which ShowPaperOfSelection relies on when it maps
  // a selected row back to a fit.
  for (const StandardPrint& print : StandardPrints()) {
    if (print.unit == subject_.unit) {
      fits_.push_back(FitPrint(subject_.report.width, subject_.report.height, print));
    }
  }
  MakeControls();
  // Without a message loop for this thread, FilterMessage never runs, and neither the copy
  // keystroke nor keyboard navigation is handled there.
  if (CMessageLoop* loop = AppModule().GetMessageLoop(CurrentThreadId())) {
    loop->RegisterFilter(this);
  }
  mTable.Select(0);
  ShowCustom();
  BOOL handled = TRUE;
  // Fills the distance line from the edit's default text.
  OnDistanceChanged(0, 0, nullptr, handled);
  // Runs after ShowCustom, so the drawing starts on row 0's paper rather than the custom size.
  ShowPaperOfSelection();
  ::quenmoor::win::SetFocus(mTable.m_hWnd);
  return FALSE;  // the focus is set
}

void CPrintSizesDlg::MakeControls() {
  // This is the template's DS_SETFONT font. Controls made with CreateWindowExW would otherwise
  // draw in the system font.
  const HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  const auto make = [&](const wchar_t* cls, int id, const std::wstring& text, DWORD style, int x,
                        int y, int cx, int cy, DWORD exStyle = 0) {
    // Positions are in pixels, not dialog units. For a child window the HMENU argument carries the
    // control id that Item and the message map use.
    HWND control = CreateWindowExW(
        exStyle, cls, text.c_str(), style | WS_CHILD | WS_VISIBLE, x, y, cx, cy, m_hWnd,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (control != nullptr && font != nullptr) {
      ::quenmoor::win::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    return control;
  };
  const PictureReport& r = subject_.report;
  const bool inches = subject_.unit == PrintUnit::kInch;
  const std::wstring unit = inches ? L"in" : L"cm";

  std::wstring picture =
      L"Picture: " + std::to_wstring(r.width) + L" x " + std::to_wstring(r.height) + L" pixels";
  if (r.size) picture += L", " + *r.size;
  make(L"Static", kPictureLineId, picture, SS_LEFT | SS_NOPREFIX, 10, 10, 620, 16);
  // The colour the picture's file states and its depth, as the imaging kit tells them.
  std::wstring colour = subject_.colour;
  const imaging::CxImage* image = subject_.picture;
  // A colour given in the subject wins. The image's profile is used only when it is non-empty.
  if (colour.empty() && image != nullptr && !image->ColourProfile().empty()) {
    colour = WideFromBytes(image->ColourProfile()) + L", " + std::to_wstring(image->BitDepth()) +
             L" bits per sample";
  }
  make(L"Static", kColourLineId,
       L"Colour: " + (colour.empty() ? std::wstring(L"not known") : colour), SS_LEFT | SS_NOPREFIX,
       10, 28, 620, 16);
  std::wstring fileDpi = FileResolutionLine(r);
  if (fileDpi.empty()) {
    fileDpi = L"File resolution: the file states none";
  } else {
    // FileResolutionLine's text ends in one line-ending character, which would show in a
    // single-line static.
    fileDpi.pop_back();  // the line's end
  }
  make(L"Static", kFileDpiLineId, fileDpi, SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 10, 46, 620, 16);

  mTable.Create(m_hWnd, RECT{10, 72, 430, 328}, nullptr, 0, 0, kTableId);
  std::vector<SizeRow> rows;
  for (const PrintFit& fit : fits_) {
    // For example, 300 pixels per unit and a 2.5 crop become "300.0 /in" and "2.5%".
    rows.push_back(SizeRow{fit.print->name, Wide(FormatFixed(fit.pixelsPerUnit, 1)) + L" /" + unit,
                           Wide(FormatFixed(fit.cropPercent, 1)) + L"%", fit.verdict,
                           DistanceText(fit.sharpFromCm, subject_.unit), fit.quality});
  }
  mTable.SetRows(std::move(rows));
  mPaper.Create(m_hWnd, RECT{440, 72, 630, 262}, nullptr, 0, 0, kPaperId);
  mPaper.SetPicture(subject_.picture, r.width, r.height);
  make(L"Static", 0,
       L"Sharp from: the nearest distance at which neighbouring pixels lie within one minute "
       L"of arc, what 20/20 vision resolves.",
       SS_LEFT | SS_NOPREFIX, 440, 270, 190, 60);

  make(L"Static", 0, L"&Custom size:", SS_LEFT, 10, 344, 88, 18);
  // The height starts empty and is filled by the OnSideChanged call below while the link box is
  // checked.
  make(L"Edit", kWidthEditId, inches ? L"12" : L"30", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, 100,
       340, 60, 22, WS_EX_CLIENTEDGE);
  make(L"Static", 0, L"x", SS_CENTER | SS_NOPREFIX, 162, 344, 16, 18);
  make(L"Edit", kHeightEditId, L"", WS_TABSTOP | ES_AUTOHSCROLL, 180, 340, 60, 22,
       WS_EX_CLIENTEDGE);
  make(L"Static", 0, unit, SS_LEFT | SS_NOPREFIX, 246, 344, 30, 18);
  HWND link = make(L"Button", kLinkCheckId, L"&Keep the picture's shape",
                   BS_AUTOCHECKBOX | WS_TABSTOP, 290, 340, 220, 22);
  ::quenmoor::win::SendMessageW(link, BM_SETCHECK, BST_CHECKED, 0);
  make(L"Static", kCustomResultId, L"", SS_LEFT | SS_NOPREFIX, 10, 368, 620, 18);
  make(L"Static", kCustomErrorId, L"", SS_LEFT | SS_NOPREFIX, 10, 386, 620, 18);

  make(L"Static", 0, L"Viewing &distance:", SS_LEFT, 10, 416, 108, 18);
  make(L"Edit", kDistanceEditId, inches ? L"10 ft" : L"3 m", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL,
       120, 412, 80, 22, WS_EX_CLIENTEDGE);
  make(L"Static", kDistanceResultId, L"", SS_LEFT | SS_NOPREFIX, 210, 416, 420, 18);
  make(L"Static", kDistanceErrorId, L"", SS_LEFT | SS_NOPREFIX, 10, 438, 620, 18);

  make(L"Button", kCopyButtonId, L"C&opy table", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 430, 520,
       100, 28);
  make(L"Button", IDOK, L"Close", BS_DEFPUSHBUTTON | WS_TABSTOP, 540, 520, 90, 28);
  // The width leads: the height follows the picture's shape.
  BOOL handled = TRUE;
  // settingSide_ is still false here, so the height is derived from the default width.
  OnSideChanged(0, kWidthEditId, nullptr, handled);
}

LRESULT CPrintSizesDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
  if (CMessageLoop* loop = AppModule().GetMessageLoop(CurrentThreadId())) {
    loop->UnregisterFilter(this);
  }
  // The comma expression deletes the brush and clears the handle together.
  if (faceBrush_ != nullptr) DeleteObject(faceBrush_), faceBrush_ = nullptr;
  return 0;
}

LRESULT CPrintSizesDlg::OnCtlColorStatic(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  const auto dc = reinterpret_cast<HDC>(wParam);
  const auto control = reinterpret_cast<HWND>(lParam);
  // Other statics return with bHandled FALSE and keep their default colours.
  if (control != Item(kCustomErrorId) && control != Item(kDistanceErrorId)) {
    bHandled = FALSE;
    return 0;
  }
  SetTextColor(dc, kErrorRed);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  // The returned brush paints the control's background, so it must live until OnDestroy.
  return reinterpret_cast<LRESULT>(faceBrush_);
}

LRESULT CPrintSizesDlg::OnCloseCommand(WORD, WORD wID, HWND, BOOL&) {
  EndDialog(wID);
  return 0;
}

LRESULT CPrintSizesDlg::OnCopyCommand(WORD, WORD, HWND, BOOL&) {
  SetClipboardTextW(CopyText());
  return 0;
}

LRESULT CPrintSizesDlg::OnSelectionChanged(WORD, WORD, HWND, BOOL&) {
  ShowPaperOfSelection();
  return 0;
}

void CPrintSizesDlg::ShowPaperOfSelection() {
  const int row = mTable.Selected();
  // Selected can be negative when no row is chosen, and then the paper is left as it is.
  if (row >= 0 && row < static_cast<int>(fits_.size())) {
    mPaper.SetPaper(fits_[static_cast<size_t>(row)].width, fits_[static_cast<size_t>(row)].height);
  }
}

LRESULT CPrintSizesDlg::OnSideChanged(WORD, WORD wID, HWND, BOOL&) {
  // Setting the other edit's text raises EN_CHANGE on it. Without settingSide_, that edit would
  // become the leading side and rewrite the first one.
  if (settingSide_ || m_hWnd == nullptr) return 0;
  // A link-box click keeps the previous leading side, so re-checking the box recomputes from the
  // side typed last.
  if (wID == kWidthEditId || wID == kHeightEditId) leadingSide_ = wID;
  const bool linked = IsDlgButtonChecked(m_hWnd, kLinkCheckId) == BST_CHECKED;
  const std::uint32_t w = subject_.report.width;
  const std::uint32_t h = subject_.report.height;
  if (linked && w > 0 && h > 0) {
    // The other side follows the picture's shape, in the units the leading side was typed in.
    const bool widthLeads = leadingSide_ == kWidthEditId;
    const Entry<Length> lead = ParsePrintSide(TextOf(Item(leadingSide_)), subject_.unit,
                                              widthLeads ? L"the width" : L"the height");
    if (lead.value) {
      // For a 6000 x 4000 picture, a width of 30 gives a height of 30 * 4000 / 6000 = 20, and a
      // height of 20 gives a width of 30.
      const double other = widthLeads ? lead.value->value * h / w : lead.value->value * w / h;
      std::wstring text = Wide(FormatTrimmed(other, 1));
      // The other side shows a unit only when the typed one differs from the dialog's own; for
      // example, "50 mm" gives about 33.33 mm.
      if (lead.value->unit != (subject_.unit == PrintUnit::kInch ? L"in" : L"cm")) {
        text += L" " + lead.value->unit;
      }
      settingSide_ = true;
      ::quenmoor::win::SetWindowTextW(Item(widthLeads ? kHeightEditId : kWidthEditId),
                                      text.c_str());
      settingSide_ = false;
    }
  }
  ShowCustom();
  return 0;
}

void CPrintSizesDlg::ShowCustom() {
  // Clearing first means an invalid entry never leaves an older size for CopyText or the paper.
  custom_.reset();
  customFit_.reset();
  std::wstring result;
  std::wstring error;
  const Entry<Length> width =
      ParsePrintSide(TextOf(Item(kWidthEditId)), subject_.unit, L"the width");
  const Entry<Length> height =
      ParsePrintSide(TextOf(Item(kHeightEditId)), subject_.unit, L"the height");
  // Only the first problem is shown: the width, then the height, then mixed metric and imperial
  // units.
  if (!width.value) {
    error = width.error;
  } else if (!height.value) {
    error = height.error;
  } else if (width.value->family != height.value->family) {
    error = L"the width and the height must both be metric (mm, cm, m) or both in inches or feet";
  } else {
    custom_ = MakeCustomPrint(*width.value, *height.value);
    // customPrint_ is a member, not a local, because the fit keeps a pointer to its print, as
    // fit.print shows.
    customPrint_ = custom_->AsPrint();
    customFit_ = FitPrint(subject_.report.width, subject_.report.height, customPrint_);
    result = PrintFitLine(*customFit_);
    mPaper.SetPaper(customFit_->width, customFit_->height);
  }
  ::quenmoor::win::SetWindowTextW(Item(kCustomResultId), result.c_str());
  ::quenmoor::win::SetWindowTextW(Item(kCustomErrorId),
                                  error.empty() ? L"" : Sentence(error).c_str());
}

LRESULT CPrintSizesDlg::OnDistanceChanged(WORD, WORD, HWND, BOOL&) {
  if (m_hWnd == nullptr) return 0;
  // On a parse failure sharp_ stays empty, so CopyText leaves out the distance line, while
  // distanceUnit_ keeps its last value.
  sharp_.reset();
  const Entry<Length> distance = ParseDistance(TextOf(Item(kDistanceEditId)), subject_.unit);
  std::wstring result;
  if (distance.value) {
    sharp_ =
        SharpAtDistance(subject_.report.width, subject_.report.height, distance.value->centimetres);
    distanceUnit_ = distance.value->family;
    result = SharpPrintLine(*sharp_, distanceUnit_);
  }
  ::quenmoor::win::SetWindowTextW(Item(kDistanceResultId), result.c_str());
  ::quenmoor::win::SetWindowTextW(Item(kDistanceErrorId),
                                  distance.value ? L"" : Sentence(distance.error).c_str());
  return 0;
}

std::wstring CPrintSizesDlg::CopyText() const {
  std::vector<PrintFit> sizes;
  // The custom size comes first, then the standard fits in table order.
  if (customFit_) sizes.push_back(*customFit_);
  sizes.insert(sizes.end(), fits_.begin(), fits_.end());
  return PlanLines(subject_.report, sizes, sharp_, distanceUnit_);
}

}  // namespace quenmoor::ui
