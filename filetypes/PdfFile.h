#pragma once
// PDF: cut at the "%%EOF" whose cross-reference section checks out and after
// which no incremental update follows.

#include <memory>
#include <string_view>

#include "filetypes/BaseFile.h"

class CPdfFile : public CBaseFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);
  int32_t ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector,
                        uint64_t runLimitSector) override;
  // Up to the next "%%EOF" that closes a cross-reference section, the bytes
  // are the document's (pictures it embeds start like files of their own).
  bool HoldsSector(uint64_t sector, uint32_t bytesPerSector) const override {
    return SectorBase(sector, bytesPerSector) + bytesPerSector <= m_holdUntil;
  }
  // False when the document was cut at a "%%EOF" that no cross-reference
  // section vouches for, or before an update it could not follow to its end.
  bool EndEstablished() const override { return m_established; }
  bool EndGuessed() const override { return !m_established; }
  ReasonCode GuessedEnd() const override { return ReasonCode::PdfEndGuessed; }
  // Another file starts before what looked like an update ended: the
  // document ends at its last "%%EOF".
  int32_t EndWhereCut(uint64_t sector, uint32_t bytesPerSector) override;

 private:
  using CBaseFile::CBaseFile;
  enum class Next { Ends, Continues, Unknown };
  // Offset in the file of the next "%%EOF" at or after m_searchFrom within
  // the bytes in memory; 0 when there is none there.
  uint64_t FindEof(const SectorView& view, uint64_t base) const;
  // True when "startxref N" closes the section ending at the "%%EOF" at
  // offset eof, and N points at "xref" or at an object.
  bool ClosesSection(const SectorView& view, uint64_t base, uint64_t eof) const;
  Next WhatFollows(const SectorView& view, uint64_t base, uint64_t end, uint64_t runEnd) const;
  int32_t EndAtLastEof(uint32_t bytesPerSector, bool established);

  uint64_t m_searchFrom = 5;
  uint64_t m_lastEnd = 0;   // end of the last "%%EOF" line that closed a section
  uint64_t m_looseEnd = 0;  // end of the last "%%EOF" line no section vouches for
  uint64_t m_nextEof = 0;   // offset of the next "%%EOF" found ahead, 0 when none is
  bool m_nextCloses = false;
  uint64_t m_holdUntil = 0;
  bool m_established = true;
};
