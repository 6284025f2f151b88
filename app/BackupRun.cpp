/*
 * Runs the imaging job on a thread the constructor starts, giving it a stop test that reads m_stop
 * and a progress callback that copies each report into m_latest under m_lock, the lock Latest
 * takes to read it. The outcome is stored under that lock before m_done is set, and Finish joins
 * the thread first, so it returns the final outcome.
 */
#include "app/BackupRun.h"

#include "app/ImagingJob.h"

CBackupRun::CBackupRun(CImagingJob& job)
    : m_worker([this, &job] {
        const ImagingOutcome outcome = job.Run([this] { return m_stop.load(); },
                                               [this](const ImagingProgress& p) {
                                                 std::lock_guard<std::mutex> guard(m_lock);
                                                 m_latest = p;
                                               });
        {
          std::lock_guard<std::mutex> guard(m_lock);
          m_outcome = outcome;
        }
        m_done = true;
      }) {}

CBackupRun::~CBackupRun() {
  Stop();
  if (m_worker.joinable()) m_worker.join();
}

ImagingProgress CBackupRun::Latest() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_latest;
}

ImagingOutcome CBackupRun::Finish() {
  if (m_worker.joinable()) m_worker.join();
  std::lock_guard<std::mutex> guard(m_lock);
  return m_outcome;
}

int BackupPermille(const ImagingProgress& progress) {
  if (progress.size == 0) return 0;
  const uint64_t read = progress.copied + progress.bad;
  // Bad bytes count as read, and the sum is capped at size to keep the result within 0 to 1000:
  // 300 copied and 200 bad of 1000 give 500.
  return static_cast<int>((read >= progress.size ? progress.size : read) * 1000 / progress.size);
}
