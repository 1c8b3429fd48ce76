// The print-sizes dialog (Ctrl+P): a modal window over the main one with the planner's answers
// for the picture shown: its file resolution, the standard sizes of the current units judged, a
// custom size, the largest print sharp from a viewing distance, and a drawing of the selected
// size over the picture.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/print_entry.h"
#include "analysis/print_sizes.h"
#include "analysis/report.h"
#include "platform/imaging/ximage.h"
#include "platform/toolkit/toolkit.h"
#include "ui/printsizes_views.h"

namespace quenmoor::ui {

using namespace quenmoor::win;
using namespace quenmoor::toolkit;

// What the dialog answers for.
struct PrintSizesSubject {
  PictureReport report;                       // the picture's sizes and its file's resolution
  const imaging::CxImage* picture = nullptr;  // its thumbnail; may be null or hold no pixels
  PrintUnit unit = PrintUnit::kInch;          // the main window's units
  // The colour profile and bit depth ("Display P3, 10 bits per sample"); empty to take them from
  // `picture`.
  std::wstring colour;
};

class CPrintSizesDlg : public CDialogImpl<CPrintSizesDlg>, public CMessageFilter {
 public:
  enum { IDD = 130 };
  static constexpr int kTableId = 100;
  static constexpr int kPaperId = 101;
  static constexpr int kPictureLineId = 102;
  static constexpr int kColourLineId = 103;
  static constexpr int kFileDpiLineId = 104;
  static constexpr int kWidthEditId = 110;
  static constexpr int kHeightEditId = 111;
  static constexpr int kLinkCheckId = 112;
  static constexpr int kCustomResultId = 113;
  static constexpr int kCustomErrorId = 114;
  static constexpr int kDistanceEditId = 120;
  static constexpr int kDistanceResultId = 121;
  static constexpr int kDistanceErrorId = 122;
  static constexpr int kCopyButtonId = 130;
  // The client area, in pixels.
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 560;

  explicit CPrintSizesDlg(PrintSizesSubject subject) : subject_(std::move(subject)) {}
  CPrintSizesDlg(const CPrintSizesDlg&) = delete;
  CPrintSizesDlg& operator=(const CPrintSizesDlg&) = delete;

  // The dialog's template (its frame; the controls are made at WM_INITDIALOG, in pixels).
  static void RegisterTemplate();

  BOOL FilterMessage(MSG* pMsg) override;

  BEGIN_MSG_MAP(CPrintSizesDlg)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
  COMMAND_ID_HANDLER(IDOK, OnCloseCommand)
  COMMAND_ID_HANDLER(IDCANCEL, OnCloseCommand)
  COMMAND_ID_HANDLER(kCopyButtonId, OnCopyCommand)
  COMMAND_HANDLER(kTableId, CSizeTable::kSelectionChanged, OnSelectionChanged)
  COMMAND_HANDLER(kWidthEditId, EN_CHANGE, OnSideChanged)
  COMMAND_HANDLER(kHeightEditId, EN_CHANGE, OnSideChanged)
  COMMAND_HANDLER(kLinkCheckId, BN_CLICKED, OnSideChanged)
  COMMAND_HANDLER(kDistanceEditId, EN_CHANGE, OnDistanceChanged)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCtlColorStatic(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCloseCommand(WORD, WORD, HWND, BOOL&);
  LRESULT OnCopyCommand(WORD, WORD, HWND, BOOL&);
  LRESULT OnSelectionChanged(WORD, WORD, HWND, BOOL&);
  LRESULT OnSideChanged(WORD, WORD wID, HWND, BOOL&);
  LRESULT OnDistanceChanged(WORD, WORD, HWND, BOOL&);

  // What Ctrl+C copies: the report's lines and one line per size of the table, as
  // quenmoor-info prints them (the custom size first, the sharp print from the distance last,
  // when they are valid).
  std::wstring CopyText() const;

  CSizeTable mTable;
  CPaperView mPaper;

 private:
  void MakeControls();
  void ShowCustom();
  void ShowPaperOfSelection();
  HWND Item(int id) const { return GetDlgItem(id); }

  PrintSizesSubject subject_;
  std::vector<PrintFit> fits_;
  // The custom size: its name's owner, the print made of it and its fit (which points at it).
  std::optional<CustomPrint> custom_;
  StandardPrint customPrint_{};
  std::optional<PrintFit> customFit_;
  std::optional<SharpPrint> sharp_;
  PrintUnit distanceUnit_ = PrintUnit::kCentimetre;
  // The side typed last: the other follows the picture's shape while linked.
  int leadingSide_ = kWidthEditId;
  bool settingSide_ = false;
  HBRUSH faceBrush_ = nullptr;
};

}  // namespace quenmoor::ui
