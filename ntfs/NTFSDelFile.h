#pragma once
// A deleted NTFS file, read again through its MFT record.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ntfs/DataRuns.h"
#include "volume/DelFile.h"

class CFileRecord;
class CAttrBase;
class CWofStream;

class CNTFSDelFile : public CDelFile {
 public:
  // Records are copied from prototype, which stays bound to the volume. A
  // named stream of the file is read instead of its unnamed data when given.
  // recordAt: the byte of the prototype's volume where an old MFT holds the
  // record, read there instead of from the current MFT.
  CNTFSDelFile(uint32_t recordNumber, CFileRecord* prototype, std::string stream = {},
               std::optional<uint64_t> recordAt = std::nullopt);
  ~CNTFSDelFile() override;

  const uint8_t* LoadContent(uint32_t* length) override;
  bool OpenContent(ContentSource* source, std::string* error) override;
  // The clusters of the unnamed stream that hold its data; Reused when the
  // record now holds another file.
  ContentLayout Layout() override;
  WriteFault OpenFault() const override { return m_openFault; }

 private:
  CAttrBase* OpenData(std::string* error);
  // The file's bytes through Windows' compression when its reparse point says so.
  CAttrBase* OpenCompactedData(CAttrBase* unnamed, std::string* error);

  uint32_t m_recordNumber = 0;
  CFileRecord* m_prototype = nullptr;
  std::string m_stream;
  std::optional<uint64_t> m_recordAt;
  WriteFault m_openFault = WriteFault::SourceRead;
  std::unique_ptr<CWofStream> m_wof;
};

// Where a stream's bytes lie, from its runs: its size, the volume's cluster
// size, the clusters of a compression unit (1 when not compressed).
ContentLayout LayoutOfRuns(std::span<const tagDataRun_Entry> runs, uint64_t size, uint64_t clusterSize,
                           uint64_t unitClusters, bool compressed);
