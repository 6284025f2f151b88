/*
 * Builds the find window: a label, an edit box, OK as the default button and Cancel. On OK it
 * reads the edit's text, converts it to UTF-8, has the results window list the matches through
 * FindAndList, and ends. The text stays in m_findText, so FindText still returns it after the
 * window closes.
 */
#include "winui/FindDlg.h"

#include <vector>

#include "app/Wizard.h"
#include "winui/QenloDlg.h"
#include "winui/WideText.h"

CFindDlg::CFindDlg(CQenloDlg& results) : CWinDialog(290, 145), m_results(results) {}

void CFindDlg::OnCreate() {
  SetWindowTextW(Hwnd(), L"查找文件");
  SetWindowLongPtrW(Hwnd(), GWL_STYLE, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN);
  SetWindowPos(Hwnd(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  // Shifted 30 pixels left and widened by the same amount, so the label ends where the edit
  // begins.
  HWND label = CreateWindowExW(0, L"STATIC", L"文件名或者文件扩展名", WS_CHILD | WS_VISIBLE | SS_RIGHT,
                               DluX(61) - 30, DluY(39), DluX(41) + 30, DluY(16), Hwnd(), nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), TRUE);
  m_edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                           DluX(105), DluY(40), DluX(130), DluY(14), Hwnd(),
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(m_edit, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), TRUE);
  HWND ok = AddButton(IDOK, u"确定", RECT{DluX(82), DluY(90), DluX(132), DluY(104)});
  // As the default push button, OK is chosen when Enter is pressed in the edit.
  SendMessageW(ok, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  AddButton(IDCANCEL, u"取消", RECT{DluX(166), DluY(91), DluX(216), DluY(105)});
  SetFocus(m_edit);
}

void CFindDlg::OnCommand(int id, int code, HWND control) {
  if (id == IDOK) {
    const int length = GetWindowTextLengthW(m_edit);
    // One extra element for the terminator; an empty edit yields an empty string.
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(m_edit, text.data(), length + 1);
    m_findText = Utf8Of(text.data());
    // The search runs before the window ends, so the results are listed by the time the window
    // returns.
    m_results.FindAndList(m_findText);
    End(kIdOk);
    return;
  }
  // Cancel and every other command go to the base handling.
  CWinDialog::OnCommand(id, code, control);
}
