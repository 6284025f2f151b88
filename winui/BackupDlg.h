#pragma once
// "先备份到映像文件": the copy of a drive to an image file, its figures as it
// goes and "停止", which keeps what was copied for the next run to go on from.

#include <memory>

#include "app/DriveImager.h"
#include "winui/WinDialog.h"

class CImagingJob;
class CBackupRun;

class CBackupDlg : public CWinDialog {
 public:
  enum : int { kBarId = 1001, kLineId = 1002 };
  explicit CBackupDlg(CImagingJob& job);
  ~CBackupDlg() override;

  HWND StopButton() const { return m_stop; }
  // How the copy ended, once the window has.
  ImagingOutcome Outcome() const { return m_outcome; }

 protected:
  void OnCreate() override;
  void OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void ShowFigures();

  CImagingJob& m_job;
  std::unique_ptr<CBackupRun> m_run;
  HWND m_bar = nullptr;
  HWND m_line = nullptr;
  HWND m_stop = nullptr;
  ImagingOutcome m_outcome = ImagingOutcome::Stopped;
};
