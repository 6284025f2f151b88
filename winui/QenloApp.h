#pragma once
// The Windows program's run: the wizard's windows one after another, each
// modal, and the results window at the end; the order and what is said
// between them are the shared wizard's.

#include <functional>
#include <memory>

#include "app/WizardApp.h"

class CSelOneDlg;
class CSelectDlg;
class CProgressDlg;
class CQenloDlg;

class CQenloApp : public CWizardApp {
 public:
  explicit CQenloApp(ScanSession& session);
  ~CQenloApp() override;

  int RunModeDialog() override;
  int RunDriveDialog() override;
  bool RunResultsWindow() override;

  // Each window as it is created, before it runs: tests drive it from here.
  std::function<void(CSelOneDlg&)> onModeDialog;
  std::function<void(CSelectDlg&)> onDriveDialog;
  std::function<void(CProgressDlg&)> onProgressDialog;
  std::function<void(CQenloDlg&)> onResultsWindow;

 protected:
  ScanWindowEnd RunScanWindow() override;
  void Tell(const std::string& text, const std::string& caption) override;
  bool AskWithButton(const std::string& text, const std::string& button, const std::string& okCaption,
                     const std::string& caption, bool keepByDefault) override;
  bool AskYesNo(const std::string& text) override;
};
