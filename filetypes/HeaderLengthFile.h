#pragma once

#include "filetypes/WalkedFile.h"

// A file whose header gives its whole length, checked as far as the header allows.
class CHeaderLengthFile : public CWalkedFile {
 protected:
  CHeaderLengthFile(uint64_t sector, CVolumeAccess* access, uint64_t length, int32_t type)
      : CWalkedFile(sector, access, 0, length), m_length(length), m_type(type) {}
  int32_t TypeAtEnd() const override { return m_type; }
  Step StepAt(const SectorView&, int64_t, uint64_t, uint64_t* next) override {
    *next = m_length;
    return Step::End;
  }

 private:
  uint64_t m_length;
  int32_t m_type;
};
