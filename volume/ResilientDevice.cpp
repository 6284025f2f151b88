/*
 * Wraps a device so that a failed read is retried in ever smaller halves, each ending on a sector
 * boundary, and each sector that still fails is zero-filled and recorded. ReadAt tries the whole
 * read, trims it to the device size and hands it to ReadPieces. ReadPieces recurses down to single
 * sectors and calls MarkReadable or MarkUnreadable. Those two share the count of failures in a row
 * that sets m_dead. The mutex-guarded list is what UnreadableSectors and DescribeUnreadableSince
 * read.
 */
#include "volume/ResilientDevice.h"

#include <algorithm>
#include <cstring>

#include "platform/Diagnostics.h"
#include "platform/Reason.h"

CResilientDevice::CResilientDevice(std::shared_ptr<CDevice> device) : m_device(std::move(device)) {
  DiskGeometry geometry;
  // Sector sizes outside 512 to 65536 keep the default of 512.
  if (m_device->GetGeometry(&geometry) && geometry.bytesPerSector >= 512 && geometry.bytesPerSector <= 65536) {
    m_sectorSize = geometry.bytesPerSector;
  }
}

bool CResilientDevice::ReadAt(uint64_t offset, void* buffer, uint32_t length, uint32_t* got) {
  *got = 0;
  if (m_dead) return false;
  if (m_device->ReadAt(offset, buffer, length, got)) {
    // A short read that succeeds is the end of the device, not a fault.
    if (*got != 0) MarkReadable();
    return true;
  }
  // What is past the end of the device is not asked of it again.
  DiskGeometry geometry;
  uint32_t wanted = length;
  if (m_device->GetGeometry(&geometry)) {
    // Trimmed to the disk end: reading 4096 bytes that start 1000 bytes before the end retries
    // only 1000 bytes and reports 1000 got.
    wanted = offset >= geometry.diskSize ? 0 : static_cast<uint32_t>(std::min<uint64_t>(length, geometry.diskSize - offset));
  }
  *got = 0;
  // A read wholly past the end succeeds with nothing read.
  if (wanted == 0) return true;
  ReadPieces(offset, static_cast<uint8_t*>(buffer), wanted);
  *got = wanted;
  // Succeeds even when some pieces were zero-filled; failures show only in the counts.
  return true;
}

void CResilientDevice::ReadPieces(uint64_t offset, uint8_t* buffer, uint32_t length) {
  // The read during which the device is given up on still returns what came before.
  if (m_dead) {
    std::memset(buffer, 0, length);
    return;
  }
  // The end of the sector holding offset: with 512-byte sectors, offset 1000 gives 1024.
  const uint64_t sectorEnd = (offset / m_sectorSize + 1) * m_sectorSize;
  if (offset + length <= sectorEnd) {
    uint32_t got = 0;
    if (m_device->ReadAt(offset, buffer, length, &got) && got == length) {
      MarkReadable();
      return;
    }
    MarkUnreadable(offset, buffer, length);
    return;
  }
  // Halves split at a sector boundary, so that every piece ends on one.
  const uint64_t sectors = (offset + length - 1) / m_sectorSize - offset / m_sectorSize + 1;
  // Offset 100 with length 1000 spans 3 sectors, so middle is 512 and head is 412; offset 0 with
  // 4096 bytes splits 2048 and 2048.
  const uint64_t middle = (offset / m_sectorSize + sectors / 2) * m_sectorSize;
  const uint32_t head = static_cast<uint32_t>(middle - offset);
  for (const auto& [at, n] : {std::pair<uint64_t, uint32_t>{offset, head}, {middle, length - head}}) {
    uint32_t got = 0;
    uint8_t* out = buffer + (at - offset);
    // Each half is tried whole before recursing. Once m_dead is set, the remaining halves go
    // straight to the zero-fill.
    if (!m_dead && m_device->ReadAt(at, out, n, &got) && got == n) {
      MarkReadable();
      continue;
    }
    ReadPieces(at, out, n);
  }
}

void CResilientDevice::MarkUnreadable(uint64_t offset, uint8_t* buffer, uint32_t length) {
  std::memset(buffer, 0, length);
  // The sector recorded is the one that holds offset.
  const uint64_t sector = offset / m_sectorSize;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_unreadableCount;
    // The list stops growing at kKeptSectors; the count does not.
    if (m_unreadable.size() < kKeptSectors) m_unreadable.push_back(sector);
  }
  DiagnosticPrintf("Sector %llu cannot be read (%s): taken as zeros\n", static_cast<unsigned long long>(sector),
                   m_device->LastErrorText().c_str());
  // exchange lets only the first thread to cross the limit print the give-up line.
  if (++m_failedInARow >= kDeadAfter && !m_dead.exchange(true)) {
    DiagnosticPrintf("%u sectors in a row cannot be read: the device is given up on\n", kDeadAfter);
  }
}

uint64_t CResilientDevice::UnreadableCount() const { return m_unreadableCount.load(); }

std::vector<uint64_t> CResilientDevice::UnreadableSectors() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_unreadable;
}

std::string CResilientDevice::DescribeUnreadableSince(uint64_t mark) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Empty when no sector has failed since mark.
  if (m_unreadableCount <= mark) return "";
  const uint64_t count = m_unreadableCount - mark;
  std::string text;
  // mark indexes the list because entries are appended in failure order; it is clamped once past
  // the kept entries.
  const size_t first = static_cast<size_t>(std::min<uint64_t>(mark, m_unreadable.size()));
  const size_t shown = std::min<size_t>(m_unreadable.size() - first, 2);
  for (size_t i = 0; i < shown; ++i) text += (i == 0 ? "" : ", ") + std::to_string(m_unreadable[first + i]);
  if (count == shown) return text;
  const std::string more = std::to_string(count - shown);
  // With 5 new failures and 2 shown, the text is the two numbers and "3 more"; with none kept,
  // only the count.
  return shown == 0 ? Said(ReasonCode::SectorCount, {more}) : Said(ReasonCode::AndMore, {text, more});
}
