/*
 * The parse is kept between ExamineSector calls: its state, the depth of open braces, the control
 * word and number being read, the raw bytes a \bin still owes, and the offset of the byte last
 * read. Sectors are claimed while any brace is open.
 */
#pragma once
// RTF documents, to the brace that closes their first.

#include <memory>
#include <string>

#include "filetypes/BaseFile.h"

class CRtfFile : public CBaseFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);
  int32_t ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector,
                        uint64_t runLimitSector) override;
  bool HoldsSector(uint64_t, uint32_t) const override { return m_depth > 0; }

 private:
  using CBaseFile::CBaseFile;
  enum class State { Text, Backslash, Word, Number, Binary };
  State m_state = State::Text;
  uint32_t m_depth = 0;
  std::string m_word;
  uint64_t m_number = 0;
  uint64_t m_binaryLeft = 0;
  uint64_t m_position = 0;
};
