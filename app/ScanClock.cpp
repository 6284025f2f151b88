/*
 * Formats the elapsed and remaining scan time and estimates the time left, either from the whole
 * run's average or, through CRecentRate, from a window of recent samples that starts over when the
 * range changes or progress goes back.
 */
#include "app/ScanClock.h"

#include <cmath>
#include <cstdio>

// Hours do not wrap at 24 and may take more than two digits: 3725 gives 01:02:05, and 360000 gives
// 100:00:00.
std::string FormatDuration(uint64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
  return text;
}

std::optional<uint64_t> RemainingSeconds(double elapsedSeconds, uint64_t done, uint64_t total) {
  // There is no estimate before any progress, with progress past the total, or for a negative
  // elapsed time; !(x >= 0) also rejects NaN.
  if (done == 0 || total == 0 || done > total || !(elapsedSeconds >= 0)) return std::nullopt;
  const double left = elapsedSeconds * static_cast<double>(total - done) / static_cast<double>(done);
  return static_cast<uint64_t>(std::llround(left));
}

std::string ScanClockText(double elapsedSeconds, std::optional<uint64_t> secondsLeft) {
  std::string text = "已用时间 " + FormatDuration(elapsedSeconds > 0 ? static_cast<uint64_t>(elapsedSeconds) : 0);
  if (secondsLeft) text += "    预计剩余 " + FormatDuration(*secondsLeft);
  return text;
}

std::string ScanClockText(double elapsedSeconds, uint64_t done, uint64_t total) {
  return ScanClockText(elapsedSeconds, RemainingSeconds(elapsedSeconds, done, total));
}

void CRecentRate::Sample(double seconds, uint64_t done, uint64_t total) {
  // Another range, or progress going back, is another piece of work: its pace is its own.
  if (total != m_total || (!m_points.empty() && done < m_points.back().done)) m_points.clear();
  m_total = total;
  // After the new point is added, the oldest points drop off while the second one is a full window
  // old. Samples at 0, 10, 25 and then 31 drop the one at 0 and keep the one at 10, a span of 21
  // s.
  m_points.push_back({seconds, done});
  while (m_points.size() > 2 && seconds - m_points[1].seconds >= kWindowSeconds) m_points.pop_front();
}

std::optional<uint64_t> CRecentRate::SecondsLeft() const {
  if (m_points.size() < 2 || m_total == 0) return std::nullopt;
  const Point& oldest = m_points.front();
  const Point& now = m_points.back();
  const double span = now.seconds - oldest.seconds;
  if (span < kLeastSpanSeconds || now.done > m_total) return std::nullopt;
  if (now.done == m_total) return 0;
  // No progress over the whole window: no honest estimate.
  if (now.done == oldest.done) return std::nullopt;
  // From 100 done at 10 s to 400 done at 31 s, out of 1000, the rate is 300 / 21 ≈ 14.3 a second,
  // which leaves 600 / 14.3 ≈ 42 s.
  const double rate = static_cast<double>(now.done - oldest.done) / span;
  return static_cast<uint64_t>(std::llround(static_cast<double>(m_total - now.done) / rate));
}
