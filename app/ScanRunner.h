#pragma once
// The scan on a thread of its own, as the progress step of either desktop
// program runs it: the session's drive opened when it is not yet, the scan
// saved as it goes where that may be written, and the thread joined before
// the runner goes.

#include <memory>
#include <string>
#include <thread>

struct ScanSession;
class CScanSaver;
class IScanProgress;

class CScanRunner {
 public:
  CScanRunner(ScanSession& session, IScanProgress& progress);
  ~CScanRunner();
  CScanRunner(const CScanRunner&) = delete;
  CScanRunner& operator=(const CScanRunner&) = delete;

  // Starts the scan; a drive that cannot be opened ends it at once with the
  // system's reason in the session's sourceError.
  void Start();
  // Waits for the thread: the progress it reports to must stop answering first.
  void Join();
  bool Started() const { return m_thread.joinable(); }

 private:
  ScanSession& m_session;
  IScanProgress& m_progress;
  std::thread m_thread;
  // Saves the scan as it runs, so that a scan cut off can go on later.
  std::unique_ptr<CScanSaver> m_saver;
};
