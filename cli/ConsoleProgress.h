#pragma once

#include <cstdio>
#include <string>

#include "scan/ScanProgress.h"

// Shows the scan's progress as one line on standard error.
class CConsoleProgress : public IScanProgress {
 public:
  // quiet: not even the scan's messages are shown.
  // label: the name the user knows the drive by, once the drive is open.
  CConsoleProgress(bool visible, bool quiet, const std::string& label)
      : m_visible(visible), m_quiet(quiet), m_label(label) {}
  void SetPhase(ScanPhase phase) override;
  void SetProgress(uint64_t done, uint64_t total) override;
  void SetFound(uint32_t files) override;
  bool IsCancelled() const override { return false; }
  void OnOK() override;
  void OnStopped() override;
  bool Finished() const { return m_finished; }

 private:
  void Draw();
  bool m_visible;
  bool m_quiet;
  const std::string& m_label;
  ScanPhase m_phase = ScanPhase::Preparing;
  uint64_t m_done = 0, m_total = 0;
  std::string m_found, m_title;
  bool m_finished = false;
  bool m_drawn = false;
};
