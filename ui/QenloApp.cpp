/*
 * Binds the wizard flow to this program's Qt dialogs. Each Run method builds its dialog, runs it
 * modally and returns the result, and the Tell and Ask methods go to the shared message boxes. The
 * most recently constructed app is reachable through Current until it is destroyed.
 */
#include "ui/QenloApp.h"

#include "app/ScanSession.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgressDlg.h"
#include "ui/QenloDlg.h"
#include "ui/SelOneDlg.h"
#include "ui/SelectDlg.h"

namespace {
CQenloApp* g_current = nullptr;
}  // namespace

CQenloApp::CQenloApp(ScanSession& session) : CWizardApp(session) { g_current = this; }

CQenloApp::~CQenloApp() {
  // The pointer is cleared only if it still names this app, so destroying an older app leaves a
  // newer one current.
  if (g_current == this) g_current = nullptr;
}

CQenloApp* CQenloApp::Current() { return g_current; }

WizardOutcome CQenloApp::InitInstance() {
  const WizardOutcome outcome = CWizardApp::InitInstance();
  // After the whole flow has returned, the drive dialog goes first and the mode dialog second.
  m_driveDialog.reset();
  m_modeDialog.reset();
  return outcome;
}

int CQenloApp::RunModeDialog() {
  // Back from the drive step: the mode is chosen again.
  m_driveDialog.reset();
  // The dialog stays held after exec, so it lives on while the later steps run.
  m_modeDialog = std::make_unique<CSelOneDlg>(m_session);
  return m_modeDialog->exec();
}

int CQenloApp::RunDriveDialog() {
  m_driveDialog = std::make_unique<CSelectDlg>(m_session);
  return m_driveDialog->exec();
}

CWizardApp::ScanWindowEnd CQenloApp::RunScanWindow() {
  CProgressDlg progress(m_session);
  ScanWindowEnd end;
  end.result = progress.DoModal();
  // A stop message the scan raised after its window closed is handed on to the wizard as plain
  // strings.
  if (const auto late = progress.LateMessage()) end.late = Message{late->first.toStdString(), late->second.toStdString()};
  return end;
}

bool CQenloApp::RunResultsWindow() {
  CQenloDlg results(m_session);
  // m_mainWindow points at a stack object, so it is cleared as soon as exec returns.
  m_mainWindow = &results;
  results.exec();
  m_mainWindow = nullptr;
  return results.StartOverWanted();
}

void CQenloApp::Tell(const std::string& text, const std::string& caption) {
  ShowMessageBox(nullptr, QString::fromStdString(text), QString::fromStdString(caption));
}

bool CQenloApp::AskWithButton(const std::string& text, const std::string& button, const std::string& okCaption,
                              const std::string& caption, bool keepByDefault) {
  return ShowMessageBoxWithButton(nullptr, QString::fromStdString(text), QString::fromStdString(button), QString::fromStdString(okCaption), QString::fromStdString(caption),
                                  keepByDefault);
}

bool CQenloApp::AskYesNo(const std::string& text) { return ::AskYesNo(nullptr, QString::fromStdString(text)); }
