/*
 * Declares the large picture dialog. m_source is a reference read in OnCreate, so the view passed
 * to the constructor must outlive that call; kRecoverId ends the dialog with kIdOk.
 */
#pragma once
// A picture shown large, with "恢复此文件..." and "关闭".

#include <string>

#include "winui/PictureWnd.h"
#include "winui/WinDialog.h"

class CLargePreviewDlg : public CWinDialog {
 public:
  enum : int { kRecoverId = 100 };
  CLargePreviewDlg(const CPictureWnd& picture, const std::string& name, int widthDlu, int heightDlu);

 protected:
  void OnCreate() override;
  void OnSize(int width, int height) override;
  void OnCommand(int id, int code, HWND control) override;

 private:
  const CPictureWnd& m_source;
  std::wstring m_name;
  CPictureWnd m_view;
  HWND m_recoverButton = nullptr;
  HWND m_close = nullptr;
};
