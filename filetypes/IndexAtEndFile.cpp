/*
 * Scans each candidate end offset from where the last call stopped through the byte after this
 * sector, keeping that resume point across calls.
 */
#include "filetypes/IndexAtEndFile.h"

#include <algorithm>

int64_t CIndexAtEndFile::FindIndexEnd(uint64_t sector, const SectorView& view, uint32_t bytesPerSector) {
  const uint64_t base = SectorBase(sector, bytesPerSector);
  for (uint64_t end = m_position; end <= base + bytesPerSector; ++end) {
    if (IndexEndsAt(view, base, end)) return static_cast<int64_t>(end);
  }
  m_position = std::max(m_position, base + bytesPerSector + 1);
  return base + bytesPerSector > m_maxSize ? -1 : 0;
}
