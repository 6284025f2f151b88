/*
 * Draws the scan's progress as a single line on standard error. Each setter stores its value and
 * redraws. Draw rewrites the line in place with a carriage return and the erase-line escape, and
 * only while visible. OnOK and OnStopped end that line with a newline, but only if something was
 * drawn, so the text after it starts on a line of its own.
 */
#include "cli/ConsoleProgress.h"

#include "app/ScanProgressTexts.h"

void CConsoleProgress::SetPhase(ScanPhase phase) {
  m_phase = phase;
  // The title is worked out again on each phase change, from the phase and the drive's label.
  m_title = ScanPhaseText(phase, m_label, ReasonLanguage::English);
  Draw();
}

void CConsoleProgress::SetProgress(uint64_t done, uint64_t total) {
  m_done = done;
  m_total = total;
  Draw();
}

void CConsoleProgress::SetFound(uint32_t files) {
  m_found = ScanFoundText(files, ReasonLanguage::English);
  Draw();
}

void CConsoleProgress::Draw() {
  if (!m_visible) return;
  constexpr int kWidth = 30;
  // The bar is filled in proportion to the work done, with done clamped to total. For example, 50
  // done of 200 gives 50*30/200 = 7 hashes. A total of 0 draws an empty bar instead of dividing by
  // zero.
  const int filled = m_total == 0 ? 0 : static_cast<int>(std::min(m_done, m_total) * kWidth / m_total);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kWidth, ' ');
  // "\r\033[K" returns to the start of the line and clears it, so a shorter line leaves no tail of
  // the longer one before it.
  std::fprintf(stderr, "\r\033[K%s [%s] %s %s", m_title.c_str(), bar.c_str(), ScanPercentText(m_done, m_total, m_phase).c_str(),
               m_found.c_str());
  std::fflush(stderr);
  m_drawn = true;
}

void CConsoleProgress::OnOK() {
  m_finished = true;
  if (m_visible && m_drawn) std::fputc('\n', stderr);
}

void CConsoleProgress::OnStopped() {
  // Quiet drops the stopped message as well, which is otherwise shown even when the bar is hidden.
  if (m_quiet) return;
  if (m_visible && m_drawn) std::fputc('\n', stderr);
  std::fprintf(stderr, "The scan was stopped before it searched all the free space: the files found so far can be recovered\n");
}
