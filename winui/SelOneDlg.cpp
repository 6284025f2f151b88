/*
 * A dialog where the user picks a recovery mode from a rich list of mark-up paragraphs, or opens a
 * saved scan instead. Each list item carries its mode in data; a selection copies it into the
 * session's recoveryMode, and a double-click or 下一步 ends the dialog with kIdOk. Opening a saved
 * scan loads it into the session and ends with kIdOpenSaved.
 */
#include "winui/SelOneDlg.h"

#include <algorithm>

#include "app/ReasonTexts.h"
#include "app/SavedScan.h"
#include "app/ScanSession.h"
#include "app/Wizard.h"
#include "app/WizardTexts.h"
#include "winui/WideText.h"
#include "winui/MessageBoxes.h"

namespace {
// The list keeps the margins it has in the other desktop program's window.
constexpr int kListLeft = 28, kListTop = 118, kListRightMargin = 28, kListBottomMargin = 24;
}  // namespace

CSelOneDlg::CSelOneDlg(ScanSession& session) : CWinDialog(490, 346), m_session(session) {
  // chooseScanFile can be replaced; the default shows an open-file dialog whose filter pairs are
  // separated and ended by embedded nulls.
  chooseScanFile = [](HWND owner) {
    return ChooseFileToOpen(owner, L"打开扫描结果", L"扫描结果 (*.scan)\0*.scan\0所有文件 (*.*)\0*.*\0");
  };
}

void CSelOneDlg::OnCreate() {
  // The mode is reset each time the window is created, so a mode left from an earlier visit cannot
  // satisfy OnNext.
  m_session.recoveryMode = ModeNone;
  AddPaintedText(30, 100, u"1.请用鼠标双击选择最适合的恢复模式");
  // The list starts at 100 by 100 pixels; OnSize stretches it to fill the window within the
  // margins.
  const RECT list{Px(kListLeft), Px(kListTop), Px(kListLeft) + 100, Px(kListTop) + 100};
  if (m_modeList.Create(Hwnd(), list, Font())) {
    m_modeList.Model().SetStyle(StyleBorder);
    for (const ModeParagraph& mode : kModeParagraphs) {
      const int n = m_modeList.Model().InsertItem(Utf8ToUtf16(mode.markup), 0, ItemTypeMarkup, kModeParagraphHeight);
      if (HTMLListItem* item = m_modeList.Model().GetItem(n)) item->data = mode.mode;
    }
    m_modeList.Model().SetNotify([this](const RichListNotify& n) { OnNotify(n); });
    m_modeList.Refresh();
  }
  m_next = AddButton(kNextButtonId, u"下一步", RECT{DluX(217), DluY(14), DluX(217 + 50), DluY(14 + 30)});
  m_openSaved = AddButton(kOpenSavedButtonId, u"打开扫描结果...", RECT{0, Px(84), Px(150), Px(84 + 26)});
  // A build without SQLite cannot read saved scans.
  EnableWindow(m_openSaved, CanSaveScans() ? TRUE : FALSE);
}

void CSelOneDlg::OnSize(int width, int height) {
  if (m_modeList.Hwnd() != nullptr) {
    // Neither side goes below 100, so a small window clips the list rather than giving it a zero
    // or negative size.
    MoveWindow(m_modeList.Hwnd(), Px(kListLeft), Px(kListTop), std::max(100, width - Px(kListLeft) - Px(kListRightMargin)),
               std::max(100, height - Px(kListTop) - Px(kListBottomMargin)), TRUE);
  }
  // The open-saved button stays 150 pixels wide against the right margin.
  if (m_openSaved != nullptr) MoveWindow(m_openSaved, width - Px(kListRightMargin) - Px(150), Px(84), Px(150), Px(26), TRUE);
}

void CSelOneDlg::OnCommand(int id, int code, HWND control) {
  switch (id) {
    case kNextButtonId:
      OnNext();
      return;
    case kOpenSavedButtonId:
      OnOpenSaved();
      return;
    default:
      CWinDialog::OnCommand(id, code, control);
  }
}

void CSelOneDlg::OnNotify(const RichListNotify& n) {
  // An item of -1 means no item, and such a change leaves the chosen mode as it was.
  if (n.code == NotifySelectionChanged && n.item != -1) m_session.recoveryMode = n.data;
  if (n.code == NotifyDoubleClick) End(kIdOk);
}

void CSelOneDlg::OnNext() {
  if (m_session.recoveryMode == ModeNone) {
    ShowMessageBox(Hwnd(), "请先选择最适合的恢复模式");
    return;
  }
  End(kIdOk);
}

void CSelOneDlg::OnOpenSaved() {
  const std::string path = chooseScanFile(Hwnd());
  // An empty path means the user chose nothing, and the dialog stays open.
  if (path.empty()) return;
  std::string error;
  // On failure the error is shown through ReasonInChinese and the dialog stays open.
  if (!OpenSavedScan(m_session, path, &error)) {
    ShowMessageBox(Hwnd(), "无法打开扫描结果: " + ReasonInChinese(error));
    return;
  }
  End(kIdOpenSaved);
}
