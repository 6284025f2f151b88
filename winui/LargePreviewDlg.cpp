/*
 * A dialog that shows another picture view's bitmap larger, titled with the file's name. OnCreate
 * builds a picture view and two buttons, OnSize lays them out along the bottom edge, and
 * kRecoverId ends the dialog with kIdOk while other commands go to CWinDialog.
 */
#include "winui/LargePreviewDlg.h"

#include <algorithm>

#include "app/Wizard.h"
#include "winui/WideText.h"

CLargePreviewDlg::CLargePreviewDlg(const CPictureWnd& picture, const std::string& name, int widthDlu, int heightDlu)
    : CWinDialog(widthDlu, heightDlu), m_source(picture), m_name(WideOf(name)) {}

void CLargePreviewDlg::OnCreate() {
  SetWindowTextW(Hwnd(), m_name.c_str());
  m_view.Create(Hwnd(), 101);
  // The bitmap is copied, so this view and the source each delete their own.
  m_view.CopyPicture(m_source);
  ShowWindow(m_view.Hwnd(), SW_SHOW);
  m_recoverButton = AddButton(kRecoverId, u"恢复此文件...", RECT{0, 0, Px(120), Px(28)});
  m_close = AddButton(IDCANCEL, u"关闭", RECT{0, 0, Px(100), Px(28)});
  // The close button is made the default and takes focus, so Enter closes.
  SendMessageW(m_close, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  SetFocus(m_close);
}

void CLargePreviewDlg::OnSize(int width, int height) {
  // Sizes that arrive before OnCreate has made the buttons are ignored.
  if (m_close == nullptr) return;
  // The view fills the client less 10-pixel margins and a bottom strip for the buttons, never
  // below 10 pixels.
  MoveWindow(m_view.Hwnd(), Px(10), Px(10), std::max(10, width - Px(20)), std::max(10, height - Px(58)), TRUE);
  MoveWindow(m_close, width - Px(110), height - Px(38), Px(100), Px(28), TRUE);
  MoveWindow(m_recoverButton, width - Px(240), height - Px(38), Px(120), Px(28), TRUE);
}

void CLargePreviewDlg::OnCommand(int id, int code, HWND control) {
  if (id == kRecoverId) {
    End(kIdOk);
    return;
  }
  CWinDialog::OnCommand(id, code, control);
}
