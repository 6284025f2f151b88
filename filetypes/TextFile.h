#pragma once
// Text files that open with a header of their own: XML, HTML, e-mail (an
// .eml message or an mbox folder) and scripts. Text has no structure that
// ends it: the file runs to the first byte no text holds (a NUL, a control
// character, UTF-8 that does not decode), and its end is a guess.

#include <memory>
#include <string_view>

#include "filetypes/BaseFile.h"

class CTextFile : public CBaseFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);
  int32_t ExamineSector(uint64_t sector, const SectorView& view, uint32_t bytesPerSector,
                        uint64_t runLimitSector) override;
  // Cut where another file starts or the free space ends: the text up to there.
  int32_t EndWhereCut(uint64_t sector, uint32_t bytesPerSector) override;
  const char* Extension() const override { return m_extension; }
  bool EndEstablished() const override { return false; }
  bool EndGuessed() const override { return true; }
  std::string_view GuessedEnd() const override { return "its end is a guess: nothing in text marks where it ends"; }

 private:
  CTextFile(uint64_t sector, CVolumeAccess* access, const char* extension)
      : CBaseFile(sector, access), m_extension(extension) {}
  const char* m_extension;
  uint64_t m_position = 0;      // the next byte to look at
  uint64_t m_whole = 0;         // past the last whole character
  uint32_t m_continuation = 0;  // UTF-8 continuation bytes still due
};
