// The main window: a modeless dialog over the background picture, with the preview, the quality
// graph, the picture buttons, the largest-print label, the links, the five fields and the unit
// radios. Its analyse command picks a picture, loads it and shows what it allows.
#pragma once

#include "analysis/print_analysis.h"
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
  LRESULT OnAnalyze(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnOpenCanvasPage(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnCentimeter(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnInch(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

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
  void SetUpAspectTip();
  void SetUpIcons();
  void RegisterWithMessageLoop();
};

// The open-file dialog's filter list, one block: each description and pattern ends with a NUL
// and the block with one more.
extern const wchar_t kPictureFilter[];

}  // namespace quenmoor::ui
