#pragma once
// Ogg streams, page by page under their CRCs, to the page that ends the last
// stream.

#include <memory>
#include <set>

#include "filetypes/WalkedFile.h"

// The CRC-32 of an Ogg page, its CRC field taken as zeros.
uint32_t OggPageCrc(ByteSpan page);

class COggFile : public CWalkedFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);

 protected:
  Step StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) override;
  int32_t TypeAtEnd() const override { return kTypeOgg; }

 public:
  // By the codec of its first stream: "ogv" for video, "opus", "oga" (FLAC), "spx".
  const char* Extension() const override { return m_extension != nullptr ? m_extension : ""; }

 private:
  using CWalkedFile::CWalkedFile;
  static const char* ExtensionOfCodec(ByteSpan packet);
  std::set<uint32_t> m_open;  // serial numbers of the streams begun and not yet ended
  const char* m_extension = nullptr;  // set by the first stream's first page
};
