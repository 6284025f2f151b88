#pragma once
// The program's run around its windows: the steps in their order, what is
// said after a scan, the offer to go on with a scan cut off and to show what
// a cancelled one found. Each desktop program brings its windows and boxes.

#include <optional>
#include <string>
#include <utility>

#include "app/Wizard.h"

struct ScanSession;

class CWizardApp : public IWizardSteps {
 public:
  explicit CWizardApp(ScanSession& session) : m_session(session) {}

  // Runs the whole program flow; returns when the last window has closed.
  WizardOutcome InitInstance() { return RunWizardSequence(*this); }

  int RunProgressDialog() override;
  bool OfferPartialResults() override;
  void StartOver() override;

 protected:
  // A caption and a text.
  using Message = std::pair<std::string, std::string>;
  struct ScanWindowEnd {
    int result = kIdCancel;
    // A message the scan raised after its window had ended ("扫描终止").
    std::optional<Message> late;
  };
  virtual ScanWindowEnd RunScanWindow() = 0;
  virtual void Tell(const std::string& text, const std::string& caption = std::string()) = 0;
  // True when the user chose button rather than OK (okCaption); with
  // keepByDefault, Enter and Escape choose button.
  virtual bool AskWithButton(const std::string& text, const std::string& button, const std::string& okCaption,
                             const std::string& caption, bool keepByDefault) = 0;
  virtual bool AskYesNo(const std::string& text) = 0;

  ScanSession& m_session;

 private:
  // A scan of the chosen drive cut off before: offered to go on from where it stopped.
  void OfferToGoOn();

  // What the cancelled scan said, told with the offer to show its files.
  std::optional<Message> m_stopMessage;
};
