#pragma once
// A backup's copy on a thread of its own, its latest figures kept for a
// window to show as it looks at them; stopping is asked, never forced.

#include <atomic>
#include <mutex>
#include <thread>

#include "app/DriveImager.h"

class CImagingJob;

class CBackupRun {
 public:
  // Starts the copy.
  explicit CBackupRun(CImagingJob& job);
  // Stops the copy if it still runs, and waits for its thread.
  ~CBackupRun();
  CBackupRun(const CBackupRun&) = delete;
  CBackupRun& operator=(const CBackupRun&) = delete;

  bool Done() const { return m_done.load(); }
  ImagingProgress Latest() const;
  // Asks the copy to stop at its next chance; what was copied stays.
  void Stop() { m_stop = true; }
  // Waits for the copy to end: how it ended.
  ImagingOutcome Finish();

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_done{false};
  mutable std::mutex m_lock;
  ImagingProgress m_latest;
  ImagingOutcome m_outcome = ImagingOutcome::Stopped;
  std::thread m_worker;
};

// How much of the drive has been read, copied or found bad, in thousandths.
int BackupPermille(const ImagingProgress& progress);
