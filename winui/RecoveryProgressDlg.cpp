/*
 * Shows a popup while files are recovered: a title, a line naming what is being written, a marquee
 * bar and a cancel button. SetLine updates that line and then pumps the thread's pending messages,
 * so the window stays painted and a cancel click reaches m_cancelled while the caller works on the
 * same thread.
 */
#include "winui/RecoveryProgressDlg.h"

#include <commctrl.h>

#include "winui/WideText.h"

void CRecoveryProgressDlg::SetLine(const std::string& line) {
  SetWindowTextW(m_line, WideOf(line).c_str());
  MSG message{};
  // Without this loop nothing would repaint and the cancel button could not be clicked until the
  // caller returned.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (!IsDialogMessageW(Hwnd(), &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

void CRecoveryProgressDlg::OnCreate() {
  SetWindowTextW(Hwnd(), kWindowCaption);
  // The style is replaced so the popup has a caption but no system menu or close box;
  // SWP_FRAMECHANGED makes the new frame take effect.
  SetWindowLongPtrW(Hwnd(), GWL_STYLE, WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN);
  SetWindowPos(Hwnd(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  HWND title = MakeChild(0, L"STATIC", L"正在恢复文件......", SS_LEFT, Hwnd(), 100, Font());
  MoveWindow(title, DluX(10), DluY(8), DluX(240), DluY(10), FALSE);
  m_line = MakeChild(0, L"STATIC", L"", SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX, Hwnd(), 101, Font());
  MoveWindow(m_line, DluX(10), DluY(22), DluX(240), DluY(22), FALSE);
  HWND bar = MakeChild(0, PROGRESS_CLASSW, L"", PBS_MARQUEE, Hwnd(), 102, Font());
  MoveWindow(bar, DluX(10), DluY(48), DluX(180), DluY(10), FALSE);
  SendMessageW(bar, PBM_SETMARQUEE, TRUE, 50);
  AddButton(IDCANCEL, u"取消", RECT{DluX(200), DluY(46), DluX(250), DluY(60)});
}

void CRecoveryProgressDlg::OnCommand(int id, int code, HWND control) {
  if (id == IDCANCEL) {
    m_cancelled = true;
    return;
  }
  CWinDialog::OnCommand(id, code, control);
}
