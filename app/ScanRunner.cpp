#include "app/ScanRunner.h"

#include "app/SavedScan.h"
#include "app/ScanSession.h"
#include "platform/FileOutput.h"
#include "scan/ScanThread.h"

CScanRunner::CScanRunner(ScanSession& session, IScanProgress& progress) : m_session(session), m_progress(progress) {}

CScanRunner::~CScanRunner() { Join(); }

void CScanRunner::Start() {
  // The drive step opens the chosen drive; a session handed over without
  // one opens it here, and a failure ends the scan with the system's reason.
  std::string error;
  if (!m_session.device && !OpenSelectedDrive(m_session, &error)) m_session.sourceError = error;
  const std::string autosave = ScanAutosavePath();
  // Refused before its folder is made: a home folder on the drive being scanned gets nothing written to it.
  std::string refusal;
  if (CanSaveScans() && !autosave.empty() && !IsRefusedScanFile(m_session, autosave, &refusal) &&
      CreateFolderTree(UserDataFolder())) {
    m_saver = std::make_unique<CScanSaver>(m_session, autosave);
    m_session.checkpoints = m_saver.get();
  }
  const bool saving = m_saver != nullptr;
  m_thread = std::thread([this, autosave, saving] {
    ScanThreadProc(m_progress, m_session);
    m_session.checkpoints = nullptr;
    // A scan that ended has nothing to go on with: closing offers to save it instead.
    if (saving && !m_session.scanInterrupted) RemoveFile(autosave);
  });
}

void CScanRunner::Join() {
  if (m_thread.joinable()) m_thread.join();
}
