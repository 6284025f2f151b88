#pragma once
// The third wizard step of the Windows program: runs the scan on its own
// thread and shows its progress. Each update from the scan waits until this
// window has shown it; on cancel the window ends at once and the thread is
// stopped and joined before the window goes.

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/ScanClock.h"
#include "app/ScanRunner.h"
#include "app/SentUpdates.h"
#include "scan/ScanProgress.h"
#include "winui/WinDialog.h"

struct ScanSession;

class CProgressDlg : public CWinDialog, public IScanProgress {
 public:
  enum : int { kProgressBarId = 1001, kPercentTextId = 1002, kFoundTextId = 1012, kClockTextId = 1013 };

  explicit CProgressDlg(ScanSession& session);
  ~CProgressDlg() override;

  HWND ProgressBar() const { return m_bar; }
  HWND CancelButton() const { return m_cancel; }
  std::string FoundText() const;
  // A message the scan raised after the window had ended ("扫描终止"): caption and text.
  std::optional<std::pair<std::string, std::string>> LateMessage() const;

  // IScanProgress, called on the scan thread.
  void SetPhase(ScanPhase phase) override;
  void SetProgress(uint64_t done, uint64_t total) override;
  void SetFound(uint32_t files) override;
  bool IsCancelled() const override { return m_cancelFlag.load(std::memory_order_relaxed) != 0; }
  void OnOK() override;
  void OnStopped() override;

 protected:
  void OnCreate() override;
  void OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void Post(std::function<void()> job);
  void RunJobs();
  void StopScan();
  void UpdateClock();

  ScanSession& m_session;
  std::mutex m_jobsMutex;
  std::deque<std::function<void()>> m_jobs;
  CSentUpdates m_updates;
  std::atomic<uint32_t> m_cancelFlag{0};
  ScanPhase m_phase = ScanPhase::Preparing;  // on the scan thread only
  bool m_finished = false;
  HWND m_bar = nullptr;
  HWND m_percent = nullptr;
  HWND m_found = nullptr;
  HWND m_clock = nullptr;
  HWND m_cancel = nullptr;
  DWORD m_started = 0;
  int m_low = 0, m_high = 100, m_position = 0;
  CRecentRate m_rate;
  mutable std::mutex m_lateMutex;
  std::optional<std::pair<std::string, std::string>> m_lateMessage;
  // Last: the thread it runs is joined before anything it reports to goes.
  CScanRunner m_runner;
};
