#pragma once
// Flash video: the FLV header, then tags (audio, video, script data), each
// followed by the size of the tag before it. The file ends after the last
// tag whose back-pointer holds, where the next bytes are no tag.

#include <memory>

#include "filetypes/WalkedFile.h"

class CFlvFile : public CWalkedFile {
 public:
  static std::unique_ptr<CBaseFile> TryCreate(ByteSpan data, uint64_t sector, uint32_t bytesPerSector,
                                              CVolumeAccess* access);

 protected:
  Step StepAt(const SectorView& view, int64_t rel, uint64_t offset, uint64_t* next) override;
  int32_t TypeAtEnd() const override { return m_tags > 0 ? kTypeFlv : -1; }
  // Every tag walked was vouched for by the size after it.
  bool KeptWhenCut() const override { return m_tags > 0; }

 private:
  using CWalkedFile::CWalkedFile;
  uint64_t m_tags = 0;
};
