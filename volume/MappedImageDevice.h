#pragma once
// An image copied from a failing drive, read with the map of its copy: what
// the copy never read (bad sectors, areas not tried) fails as the drive did,
// so that the scan counts it unreadable instead of taking zeros for data.

#include <atomic>
#include <memory>
#include <string>

#include "platform/PositionedDevice.h"
#include "volume/RescueMap.h"

class CMappedImageDevice : public CPositionedDevice {
 public:
  // offset: where this device's first byte lies in the mapped image (a partition of it).
  CMappedImageDevice(std::shared_ptr<CDevice> image, CRescueMap map, uint64_t offset = 0)
      : m_image(std::move(image)), m_map(std::move(map)), m_offset(offset) {}

  bool ReadAt(uint64_t offset, void* buffer, uint32_t length, uint32_t* got) override {
    *got = 0;
    if (offset > UINT64_MAX - m_offset || !m_map.IsFinished(m_offset + offset, length)) {
      m_unread = true;
      return false;
    }
    m_unread = false;
    return m_image->ReadAt(offset, buffer, length, got);
  }
  bool GetGeometry(DiskGeometry* geometry) override { return m_image->GetGeometry(geometry); }
  uint64_t NextDataAt(uint64_t offset) override { return m_image->NextDataAt(offset); }
  uint32_t ReadsAtOnce() const override { return m_image->ReadsAtOnce(); }
  uint32_t LastError() const override { return m_unread ? 5 : m_image->LastError(); }
  std::string LastErrorText() const override {
    return m_unread ? "the copy of the drive could not read these sectors (its map says so)" : m_image->LastErrorText();
  }

 private:
  std::shared_ptr<CDevice> m_image;
  CRescueMap m_map;
  uint64_t m_offset;
  std::atomic<bool> m_unread{false};
};
