#pragma once
// The program run: the wizard's dialogs one after another, each modal, and
// the results window at the end. Dialogs live only as long as their step
// needs them; the mode and drive dialogs are destroyed last, in reverse order.

#include <memory>

#include "app/WizardApp.h"

class CSelOneDlg;
class CSelectDlg;
class CQenloDlg;

class CQenloApp : public CWizardApp {
 public:
  explicit CQenloApp(ScanSession& session);
  ~CQenloApp() override;

  // Runs the whole program flow; returns when the last dialog has closed.
  WizardOutcome InitInstance();

  int RunModeDialog() override;
  int RunDriveDialog() override;
  bool RunResultsWindow() override;

  // The results window while it runs: the program's main window.
  CQenloDlg* MainWindow() const { return m_mainWindow; }
  static CQenloApp* Current();

 protected:
  ScanWindowEnd RunScanWindow() override;
  void Tell(const std::string& text, const std::string& caption) override;
  bool AskWithButton(const std::string& text, const std::string& button, const std::string& okCaption,
                     const std::string& caption, bool keepByDefault) override;
  bool AskYesNo(const std::string& text) override;

 private:
  std::unique_ptr<CSelOneDlg> m_modeDialog;
  std::unique_ptr<CSelectDlg> m_driveDialog;
  CQenloDlg* m_mainWindow = nullptr;
};
