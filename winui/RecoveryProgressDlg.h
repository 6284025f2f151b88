#pragma once
// "正在恢复文件......" with what is being written and a button that stops
// between two files; the messages of the windows go on while it shows.

#include <string>

#include "winui/WinDialog.h"

class CRecoveryProgressDlg : public CWinDialog {
 public:
  CRecoveryProgressDlg() : CWinDialog(260, 80) {}
  bool Cancelled() const { return m_cancelled; }
  void SetLine(const std::string& line);

 protected:
  void OnCreate() override;
  void OnCommand(int id, int code, HWND control) override;

 private:
  HWND m_line = nullptr;
  bool m_cancelled = false;
};
