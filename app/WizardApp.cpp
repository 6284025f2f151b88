#include "app/WizardApp.h"

#include "app/ReasonTexts.h"
#include "app/SavedScan.h"
#include "app/ScanSession.h"
#include "app/WizardTexts.h"

int CWizardApp::RunProgressDialog() {
  OfferToGoOn();
  const ScanWindowEnd end = RunScanWindow();
  if (end.late && end.result == kIdCancel) {
    // The offer to show what was found says it in the same box.
    m_stopMessage = end.late;
  } else if (end.late) {
    Tell(end.late->second, end.late->first);
  }
  if (end.result == kIdOk && !m_session.sourceError.empty()) {
    // The drive could not be read after all: say why instead of showing nothing.
    Tell(UnreadableDriveText(m_session.selectedDrive, m_session.sourceError));
    return kIdCancel;
  }
  return end.result;
}

bool CWizardApp::OfferPartialResults() {
  const size_t found = FoundFileCount(m_session);
  const std::string caption = m_stopMessage ? m_stopMessage->first : "扫描终止";
  const std::string stopped = m_stopMessage ? m_stopMessage->second : "扫描已取消。";
  m_stopMessage.reset();
  const std::string text = StoppedScanText(stopped, found);
  // Nothing found yet: nothing to show, and nothing lost by ending.
  if (found == 0) {
    Tell(text, caption);
    return false;
  }
  // Enter and Escape show what was found: ending the program discards it.
  return AskWithButton(text, "显示已找到的文件", "结束", caption, true);
}

void CWizardApp::StartOver() {
  m_session.Clear();
  m_session.selectedDrive = 0;
  m_session.savedScanPath.clear();
  m_stopMessage.reset();
}

void CWizardApp::OfferToGoOn() {
  const std::string autosave = ScanAutosavePath();
  const std::optional<ResumableScan> cut = ResumableScanProgress(m_session, autosave);
  if (!cut) return;
  if (!AskYesNo(GoOnOfferText(m_session.selectedDrive, *cut))) return;
  std::string error;
  if (!PrepareResume(m_session, autosave, &error)) {
    Tell("无法继续上次的扫描, 将从头扫描: " + ReasonInChinese(error));
  }
}
