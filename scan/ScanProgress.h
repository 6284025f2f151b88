#pragma once
// What the scan thread reports to whoever watches it (the progress dialog, or
// the command-line tool): its phase and its units done of a total, in numbers;
// the words are the watcher's.

#include <cstdint>

// What the scan is doing, for the watcher to put in its own words.
enum class ScanPhase : uint8_t {
  Preparing,           // opening the volume and reading what it keeps of itself
  ReadingRecords,      // walking the MFT's records for deleted files
  SearchingFreeSpace,  // reading free space for files by their signatures
};

class IScanProgress {
 public:
  virtual ~IScanProgress() = default;
  virtual void SetPhase(ScanPhase phase) = 0;
  // done of total units of the phase: records read, or units of free space searched.
  virtual void SetProgress(uint64_t done, uint64_t total) = 0;
  // Files carved so far.
  virtual void SetFound(uint32_t files) = 0;
  // Read at the top of every loop step; true once the user has cancelled.
  virtual bool IsCancelled() const = 0;
  // The scan's last act when it was not cancelled.
  virtual void OnOK() = 0;
  // The scan's last act when it was cancelled before it searched all the free space.
  virtual void OnStopped() = 0;
};

// Positions of a 64-bit count on the watcher's 32-bit range: shifted right
// until the total fits.
class CProgressScale {
 public:
  explicit CProgressScale(uint64_t total) {
    while ((total >> m_shift) > INT32_MAX) ++m_shift;
  }
  uint32_t operator()(uint64_t value) const { return static_cast<uint32_t>(value >> m_shift); }

 private:
  unsigned m_shift = 0;
};

// A watcher that shows nothing and never cancels, for scans nobody watches.
class CSilentProgress : public IScanProgress {
 public:
  void SetPhase(ScanPhase) override {}
  void SetProgress(uint64_t, uint64_t) override {}
  void SetFound(uint32_t) override {}
  bool IsCancelled() const override { return false; }
  void OnOK() override {}
  void OnStopped() override {}
};
