// The main window: a modeless dialog over the background picture, with the preview, the quality
// graph, the picture buttons, the largest-print label, the links, the five fields and the unit
// radios. Its analyse command picks a picture, loads it and shows what it allows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/print_analysis.h"
#include "analysis/report.h"
#include "platform/imaging/ximage.h"
#include "platform/toolkit/toolkit.h"
#include "res/main_dialog.h"
#include "ui/atllabel.h"
#include "ui/bmpbtn.h"
#include "ui/graphview.h"
#include "ui/imageview.h"

namespace quenmoor::ui {

using namespace quenmoor::win;
using namespace quenmoor::toolkit;

class CMainDlg : public CDialogImpl<CMainDlg>,
                 public CUpdateUI<CMainDlg>,
                 public CMessageFilter,
                 public CIdleHandler {
 public:
  enum { IDD = 129 };
  // The unit radios' command ids.
  static constexpr int kCentimeterRadioId = res::kCentimeterRadioId;
  static constexpr int kInchRadioId = res::kInchRadioId;
  // The two views' child ids.
  static constexpr int kPreviewId = 10;
  static constexpr int kGraphId = 11;
  // The inside of the box painted on the background that the largest-print label stands in.
  static constexpr RECT kMaxPrintBox{451, 285, 748, 306};

  CMainDlg() = default;
  ~CMainDlg() override;
  CMainDlg(const CMainDlg&) = delete;
  CMainDlg& operator=(const CMainDlg&) = delete;

  BOOL FilterMessage(MSG* pMsg) override;
  BOOL HandleIdle() override { return FALSE; }

  BEGIN_UPDATE_UI_MAP(CMainDlg)
  END_UPDATE_UI_MAP()

  BEGIN_MSG_MAP(CMainDlg)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  MESSAGE_HANDLER(WM_CLOSE, OnClose)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
  MESSAGE_HANDLER(WM_DROPFILES, OnDropFiles)
  COMMAND_ID_HANDLER(IDOK, OnAnalyze)
  COMMAND_ID_HANDLER(IDCANCEL, OnOpenCanvasPage)
  COMMAND_ID_HANDLER(res::kLogoButtonId, OnOpenCanvasPage)
  COMMAND_ID_HANDLER(kCentimeterRadioId, OnCentimeter)
  COMMAND_ID_HANDLER(kInchRadioId, OnInch)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnEraseBackground(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnCtlColorStatic(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnDropFiles(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnAnalyze(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnOpenCanvasPage(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnCentimeter(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnInch(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

  // Analyses the picture at `path` (a full path) as a file confirmed in the open-file dialog is:
  // measured, loaded into the preview, its answers written into the fields. The open-file
  // dialog, the command line and a drop all come here. A failed load leaves the window as at
  // start beside the preview's status lines, with the reason in the preview's tooltip.
  void Analyse(std::wstring_view path);
  // The answer for the picture shown, as quenmoor-info prints it; empty when none is shown.
  std::wstring AnalysisText() const;
  // Where the folder of the last picture is remembered (see last_folder.h); empty: nowhere.
  void SetStateFile(std::string path) { mStateFile = std::move(path); }
  // The preview's tooltip after a failed load ("name: reason"); empty otherwise.
  const std::wstring& FailureText() const { return mFailureText; }
  // The reason alone, in plain words; empty after a good load.
  const std::wstring& FailureReason() const { return mFailureReason; }

  // Shows the largest-print text of the current analysis and has the graph repaint.
  void UpdateMaxPrintLabel();
  // Destroys the window and posts the quit message with the exit code.
  void EndMainDialog(int exitCode);

  CImageView mPreview;
  CGraphView mGraph;
  imaging::CxImage mBackground;
  CLabel mMaxPrintLabel;
  CLabel mTellFriendLink;
  CLabel mAboutUsLink;
  CLabel mHelpLink;
  CWindow mFormatEdit;
  CWindow mSizeEdit;
  CWindow mLocationEdit;
  CWindow mDimensionsEdit;
  CWindow mAspectEdit;
  CBmpBtn mAnalyzeButton;
  CBmpBtn mWebButton;
  CBmpBtn mLogoButton;
  CButton mCentimeterRadio;
  CButton mInchRadio;
  HBRUSH mWhiteBrush = nullptr;
  CToolTipCtrl mToolTip;

 private:
  // The steps of the dialog's initialisation, in their order.
  void LoadBackground();
  void CreateViews();
  void SetUpPictureButtons();
  void SetUpMaxPrintLabel();
  void SetUpLinks();
  void SetUpUnitRadios();
  void SetUpFields();
  void NameFields();
  void SetUpAspectTip();
  void SetUpIcons();
  void RegisterWithMessageLoop();

  // The fields, the label and the record back to their start state; the tooltip tells why.
  void ShowFailure(std::wstring_view path, std::wstring reason);
  void SetPreviewTip(const std::wstring& text);
  void CopyAnalysis();

  // What was analysed last, for the copy; empty while no picture is shown.
  std::optional<PictureReport> mReport;
  std::wstring mFailureText;
  std::wstring mFailureReason;
  std::string mStateFile;
  bool mAnalysing = false;
};

// The open-file dialog's filter list, one block: each description and pattern ends with a NUL
// and the block with one more. "Any Image" lists every extension the imaging kit loads.
const std::wstring& PictureFilter();

}  // namespace quenmoor::ui
