/*
 * Runs each window of the shared wizard for the Windows program. Every Run method builds its
 * window on the session and passes it through RunWindow with the matching hook. It then reports
 * what the wizard needs back: a number, the scan window's late message, or whether to start over.
 * Messages and questions go to message boxes that have no owner.
 */
#include "winui/QenloApp.h"

#include "app/ScanSession.h"
#include "winui/MessageBoxes.h"
#include "winui/ProgressDlg.h"
#include "winui/QenloDlg.h"
#include "winui/SelOneDlg.h"
#include "winui/SelectDlg.h"

namespace {
// Created, handed to whoever watches, then run.
template <class Window>
int RunWindow(Window& window, const std::function<void(Window&)>& watcher) {
  // With no hook the window simply runs modal. With a hook it is created first so the hook can act
  // on it, and if the hook already ended it, its result comes back without a modal loop.
  if (!watcher) return window.DoModal();
  if (!window.Create()) return kIdCancel;
  watcher(window);
  return window.Ended() ? window.Result() : window.DoModal();
}
}  // namespace

CQenloApp::CQenloApp(ScanSession& session) : CWizardApp(session) {}

CQenloApp::~CQenloApp() = default;

int CQenloApp::RunModeDialog() {
  CSelOneDlg mode(m_session);
  return RunWindow(mode, onModeDialog);
}

int CQenloApp::RunDriveDialog() {
  CSelectDlg drive(m_session);
  return RunWindow(drive, onDriveDialog);
}

CWizardApp::ScanWindowEnd CQenloApp::RunScanWindow() {
  CProgressDlg progress(m_session);
  ScanWindowEnd end;
  end.result = RunWindow(progress, onProgressDialog);
  // The late message is read only after the window has returned, and is reported together with its
  // result.
  end.late = progress.LateMessage();
  return end;
}

bool CQenloApp::RunResultsWindow() {
  CQenloDlg results(m_session);
  RunWindow(results, onResultsWindow);
  // The window's own result is ignored: only whether the user asked to start over is reported.
  return results.StartOverWanted();
}

// A null owner leaves the box standing on its own, above no window.
void CQenloApp::Tell(const std::string& text, const std::string& caption) { ShowMessageBox(nullptr, text, caption); }

bool CQenloApp::AskWithButton(const std::string& text, const std::string& button, const std::string& okCaption,
                              const std::string& caption, bool keepByDefault) {
  return ShowMessageBoxWithButton(nullptr, text, button, okCaption, caption, keepByDefault);
}

bool CQenloApp::AskYesNo(const std::string& text) { return ::AskYesNo(nullptr, text); }
