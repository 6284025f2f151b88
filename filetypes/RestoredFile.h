#pragma once
// A carved file as a saved scan keeps it: where it lies and how it ended,
// read back like the file the scan found, never examined again.

#include <string>

#include "filetypes/BaseFile.h"

struct RestoredEnd {
  bool established = true;
  bool guessed = false;
};

class CRestoredFile : public CBaseFile {
 public:
  CRestoredFile(uint64_t first, CVolumeAccess* access, std::string extension, RestoredEnd end)
      : CBaseFile(first, access), m_extension(std::move(extension)), m_end(end) {}
  int32_t ExamineSector(uint64_t, const SectorView&, uint32_t, uint64_t) override { return -1; }
  const char* Extension() const override { return m_extension.c_str(); }
  bool EndEstablished() const override { return m_end.established; }
  bool EndGuessed() const override { return m_end.guessed; }
  // Put together from its pieces after the scan went on: whole, and not looked at again.
  void EndFound() override { m_end = RestoredEnd{true, false}; }
  void EndLost() override { m_end = RestoredEnd{false, false}; }

 private:
  std::string m_extension;
  RestoredEnd m_end;
};
