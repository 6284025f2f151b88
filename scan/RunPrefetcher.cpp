/*
 * Reads a run of units into one of two buffers on up to eight reader threads while the caller
 * works on the other buffer. Start sets the run under the mutex, flips the buffer and bumps a
 * request count that wakes the readers. Each reader reads its own share outside the lock. The last
 * reader to finish wakes Wait. A caller that alternates Start and Wait never holds the buffer
 * being filled.
 */
#include "scan/RunPrefetcher.h"

#include <algorithm>

#include "volume/VolumeAccess.h"

CRunPrefetcher::CRunPrefetcher(CVolumeAccess& access, size_t bufferSize, uint32_t readers)
    : m_access(access), m_unitSize(access.GetClusterSize()), m_readers(std::clamp<uint32_t>(readers, 1, 8)) {
  for (auto& buffer : m_buffers) buffer = std::make_unique_for_overwrite<uint8_t[]>(bufferSize);
  for (uint32_t r = 0; r < m_readers; ++r) m_threads.emplace_back([this, r] { Work(r); });
}

CRunPrefetcher::~CRunPrefetcher() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  for (auto& thread : m_threads) thread.join();
}

void CRunPrefetcher::Start(uint64_t first, uint64_t last) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_first = first;
    m_last = last;
    // m_index starts at 1, so the first run goes to buffer 0.
    m_index ^= 1;
    ++m_request;
    m_partsLeft = m_readers;
    m_ok = true;
  }
  m_changed.notify_all();
}

uint8_t* CRunPrefetcher::Wait(bool* ok) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [this] { return m_partsLeft == 0; });
  *ok = m_ok;
  return m_buffers[m_index].get();
}

// Reader r of n reads the r-th of n near-equal parts of the run; a part may be empty.
void CRunPrefetcher::Work(uint32_t reader) {
  uint64_t taken = 0;
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    // The reader compares against the last request it took, so each started run is read once per
    // reader, however late it wakes.
    m_changed.wait(lock, [&] { return m_request != taken || m_stop; });
    if (m_stop) return;
    taken = m_request;
    const uint64_t count = m_last - m_first + 1;
    const uint64_t parts = m_readers;
    // For 10 units and 3 readers, the bounds are 0, 3, 6 and 10. For 2 units and 3 readers, reader
    // 0 gets 0 to 0 and reads nothing.
    const uint64_t partFirst = m_first + count * reader / parts;
    const uint64_t partEnd = m_first + count * (reader + 1) / parts;
    uint8_t* buffer = m_buffers[m_index].get() + (partFirst - m_first) * m_unitSize;
    // Unlocked so the readers' reads overlap.
    lock.unlock();
    const bool ok = partEnd == partFirst || m_access.ReadClusters(partFirst, partEnd - 1, buffer);
    lock.lock();
    m_ok = m_ok && ok;
    if (--m_partsLeft == 0) m_changed.notify_all();
  }
}
