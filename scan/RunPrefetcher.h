#pragma once
// Reads the next run of units while the current run is scanned, into the
// other of two buffers. A run may be read in parts, each on a thread of its
// own, where the device serves reads at once faster than one after another.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CVolumeAccess;

class CRunPrefetcher {
 public:
  CRunPrefetcher(CVolumeAccess& access, size_t bufferSize, uint32_t readers = 1);
  ~CRunPrefetcher();
  CRunPrefetcher(const CRunPrefetcher&) = delete;
  CRunPrefetcher& operator=(const CRunPrefetcher&) = delete;

  // Starts reading units first to last into the buffer not handed out last.
  void Start(uint64_t first, uint64_t last);
  // Waits for the run started last: its buffer, and whether the read succeeded.
  uint8_t* Wait(bool* ok);

 private:
  void Work(uint32_t reader);

  CVolumeAccess& m_access;
  const uint32_t m_unitSize;
  const uint32_t m_readers;
  // Left uninitialised: only what a read fills is ever looked at.
  std::array<std::unique_ptr<uint8_t[]>, 2> m_buffers;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  uint64_t m_request = 0;  // counts the runs started, so that each reader takes each run once
  uint32_t m_partsLeft = 0;
  bool m_stop = false;
  bool m_ok = false;
  uint64_t m_first = 0, m_last = 0;
  int m_index = 1;
  std::vector<std::thread> m_threads;
};
