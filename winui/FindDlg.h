#pragma once
// "查找文件": a name or an extension to look for among the files found; the
// results window lists the matches.

#include <string>

#include "winui/WinDialog.h"

class CQenloDlg;

class CFindDlg : public CWinDialog {
 public:
  enum : int { kEditId = 1007 };
  explicit CFindDlg(CQenloDlg& results);

  HWND Edit() const { return m_edit; }
  const std::string& FindText() const { return m_findText; }

 protected:
  void OnCreate() override;
  void OnCommand(int id, int code, HWND control) override;

 private:
  CQenloDlg& m_results;
  HWND m_edit = nullptr;
  std::string m_findText;
};
