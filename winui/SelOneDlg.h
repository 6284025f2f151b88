#pragma once
// The first wizard step of the Windows program: the two recovery modes as
// paragraphs of the rich list. A double-click or "下一步" on one chooses it;
// "打开扫描结果..." opens a saved scan where the build can read one.

#include <functional>
#include <string>

#include "winui/RichListWnd.h"
#include "winui/WinDialog.h"

struct ScanSession;

class CSelOneDlg : public CWinDialog {
 public:
  enum : int { kNextButtonId = 1001, kOpenSavedButtonId = 1002 };

  explicit CSelOneDlg(ScanSession& session);

  CRichListWnd& ModeList() { return m_modeList; }
  HWND NextButton() const { return m_next; }
  HWND OpenSavedButton() const { return m_openSaved; }
  // Where "打开扫描结果..." asks for the file; tests answer instead of a user.
  std::function<std::string(HWND owner)> chooseScanFile;

 protected:
  void OnCreate() override;
  void OnCommand(int id, int code, HWND control) override;
  void OnSize(int width, int height) override;

 private:
  void OnNotify(const RichListNotify& notify);
  void OnNext();
  void OnOpenSaved();

  ScanSession& m_session;
  CRichListWnd m_modeList;
  HWND m_next = nullptr;
  HWND m_openSaved = nullptr;
};
