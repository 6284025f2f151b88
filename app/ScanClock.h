#pragma once
// Elapsed time and an estimate of the time left, shown while a scan runs.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

// "HH:MM:SS".
std::string FormatDuration(uint64_t seconds);
// Seconds left when `done` of `total` took `elapsedSeconds`; none before any progress.
std::optional<uint64_t> RemainingSeconds(double elapsedSeconds, uint64_t done, uint64_t total);
// The line under the progress bar: elapsed time, and the time left once there is an estimate.
std::string ScanClockText(double elapsedSeconds, std::optional<uint64_t> secondsLeft);
std::string ScanClockText(double elapsedSeconds, uint64_t done, uint64_t total);

// The time left from the recent rate: a scan's pace changes (free space
// read quickly, then a long search for pieces; another phase with a range of
// its own), so the whole run's average would mislead.
class CRecentRate {
 public:
  // Seconds of samples the rate is taken over.
  static constexpr double kWindowSeconds = 20;
  // Fewer seconds than this between the oldest sample and now give no estimate.
  static constexpr double kLeastSpanSeconds = 2;

  void Sample(double seconds, uint64_t done, uint64_t total);
  std::optional<uint64_t> SecondsLeft() const;

 private:
  struct Point {
    double seconds;
    uint64_t done;
  };
  std::deque<Point> m_points;
  uint64_t m_total = 0;
};
