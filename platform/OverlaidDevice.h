#pragma once
// A device that reads as another but for its first bytes, which are held in
// memory: a volume whose boot sector is damaged, read through the backup
// its file system keeps elsewhere on it. Nothing is written anywhere.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/PositionedDevice.h"

class COverlaidDevice : public CPositionedDevice {
 public:
  COverlaidDevice(std::shared_ptr<CDevice> base, std::vector<uint8_t> head)
      : m_base(std::move(base)), m_head(std::move(head)) {}

  bool ReadAt(uint64_t offset, void* buffer, uint32_t length, uint32_t* got) override {
    if (!m_base->ReadAt(offset, buffer, length, got)) return false;
    if (offset < m_head.size()) {
      const size_t n = std::min<uint64_t>(*got, m_head.size() - offset);
      std::memcpy(buffer, m_head.data() + offset, n);
    }
    return true;
  }
  bool GetGeometry(DiskGeometry* geometry) override { return m_base->GetGeometry(geometry); }
  uint64_t NextDataAt(uint64_t offset) override { return offset < m_head.size() ? offset : m_base->NextDataAt(offset); }
  uint32_t ReadsAtOnce() const override { return m_base->ReadsAtOnce(); }
  uint32_t LastError() const override { return m_base->LastError(); }
  std::string LastErrorText() const override { return m_base->LastErrorText(); }

 private:
  std::shared_ptr<CDevice> m_base;
  std::vector<uint8_t> m_head;
};
