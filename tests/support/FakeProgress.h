/*
 * Stands in for a scan's progress display: each call is recorded in public fields for tests to
 * check, and the cancel flag SetProgress may raise is what IsCancelled reports.
 */
#pragma once

#include <vector>

#include "scan/ScanProgress.h"

// Records what a scan reports; cancels once a number of positions were shown.
class FakeProgress : public IScanProgress {
 public:
  explicit FakeProgress(int cancelAfterPositions = -1) : m_cancelAfter(cancelAfterPositions) {}
  void SetPhase(ScanPhase phase) override { phases.push_back(phase); }
  void SetProgress(uint64_t done, uint64_t total) override {
    this->total = total;
    positions.push_back(done);
    // With the default of -1 it never cancels; with 3 the third SetProgress call sets cancelled,
    // and nothing clears it again.
    if (m_cancelAfter >= 0 && static_cast<int>(positions.size()) >= m_cancelAfter) cancelled = true;
  }
  void SetFound(uint32_t files) override { found.push_back(files); }
  bool IsCancelled() const override { return cancelled; }
  void OnOK() override { ++okCalls; }
  void OnStopped() override { ++stoppedCalls; }

  uint64_t total = 0;
  std::vector<uint64_t> positions;
  std::vector<ScanPhase> phases;
  std::vector<uint32_t> found;
  bool cancelled = false;
  int okCalls = 0;
  int stoppedCalls = 0;

 private:
  int m_cancelAfter;
};
