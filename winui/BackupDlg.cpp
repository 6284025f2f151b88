/*
 * Builds the backup progress window, starts the copy through CBackupRun when the window is
 * created, and polls it on a 100 ms timer. Each tick either shows the latest figures on the bar
 * and the text line, or, once the run is done, stops the timer, takes the outcome and ends the
 * window. The stop button only asks the run to stop, so the ending still goes through the timer.
 */
#include "winui/BackupDlg.h"

#include <commctrl.h>

#include <memory>

#include "app/BackupRun.h"
#include "app/DriveStep.h"
#include "app/ImagingJob.h"
#include "app/Wizard.h"
#include "winui/WideText.h"

namespace {
// The timer id that OnMessage matches; other timers are not handled here.
constexpr UINT_PTR kFiguresTimer = 3;
}

CBackupDlg::CBackupDlg(CImagingJob& job) : CWinDialog(260, 90), m_job(job) {}

// The copy stops and its thread is joined before the window goes.
CBackupDlg::~CBackupDlg() = default;

void CBackupDlg::OnCreate() {
  SetWindowTextW(Hwnd(), L"先备份到映像文件");
  SetWindowLongPtrW(Hwnd(), GWL_STYLE, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN);
  // SWP_FRAMECHANGED makes the style replaced just above take effect on the frame.
  SetWindowPos(Hwnd(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  HWND title = CreateWindowExW(0, L"STATIC", L"正在备份到映像文件......", WS_CHILD | WS_VISIBLE | SS_LEFT, DluX(10),
                               DluY(8), DluX(240), DluY(10), Hwnd(), nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), TRUE);
  m_bar = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, DluX(10), DluY(22), DluX(240), DluY(10),
                          Hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBarId)), GetModuleHandleW(nullptr),
                          nullptr);
  // The range 0 to 1000 matches the permille given by BackupPermille.
  SendMessageW(m_bar, PBM_SETRANGE32, 0, 1000);
  // SS_NOPREFIX shows '&' in the figures literally instead of as an underline mark.
  m_line = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, DluX(10), DluY(36),
                           DluX(240), DluY(30), Hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLineId)),
                           GetModuleHandleW(nullptr), nullptr);
  SendMessageW(m_line, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), TRUE);
  m_stop = AddButton(IDCANCEL, u"停止", RECT{DluX(200), DluY(70), DluX(250), DluY(84)});
  // The copy runs on a thread of its own; the window only shows its figures.
  m_run = std::make_unique<CBackupRun>(m_job);
  // Started after the run exists, since each tick reads m_run.
  SetTimer(Hwnd(), kFiguresTimer, 100, nullptr);
}

void CBackupDlg::ShowFigures() {
  if (m_run->Done()) {
    KillTimer(Hwnd(), kFiguresTimer);
    m_outcome = m_run->Finish();
    // Only a Finished copy ends with kIdOk; any other outcome ends with kIdCancel.
    End(m_outcome == ImagingOutcome::Finished ? kIdOk : kIdCancel);
    return;
  }
  const ImagingProgress p = m_run->Latest();
  SetWindowTextW(m_line, WideOf(BackupProgressText(p)).c_str());
  SendMessageW(m_bar, PBM_SETPOS, static_cast<WPARAM>(BackupPermille(p)), 0);
}

void CBackupDlg::OnCommand(int id, int code, HWND control) {
  if (id == IDCANCEL) {
    // Asked, not forced: the window ends once the copy has stopped and its map is saved.
    if (m_run != nullptr) m_run->Stop();
    // Disabled so the stop is asked only once while the run winds down.
    EnableWindow(m_stop, FALSE);
    return;
  }
  CWinDialog::OnCommand(id, code, control);
}

bool CBackupDlg::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
  // Returning false leaves every other message to the default handling.
  if (message != WM_TIMER || wParam != kFiguresTimer) return false;
  ShowFigures();
  *result = 0;
  return true;
}
