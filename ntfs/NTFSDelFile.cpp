#include "ntfs/NTFSDelFile.h"

#include <algorithm>
#include <cstring>

#include "ntfs/FileRecord.h"
#include "ntfs/NTFSVolume.h"
#include "ntfs/WofStream.h"
#include "platform/Reason.h"
#include "volume/FileWriter.h"

CNTFSDelFile::CNTFSDelFile(uint32_t recordNumber, CFileRecord* prototype, std::string stream,
                           std::optional<uint64_t> recordAt)
    : m_recordNumber(recordNumber), m_prototype(prototype), m_stream(std::move(stream)), m_recordAt(recordAt) {}

CNTFSDelFile::~CNTFSDelFile() = default;

CAttrBase* CNTFSDelFile::OpenData(std::string* error) {
  m_openFault = WriteFault::SourceRead;
  m_wof.reset();
  auto fail = [&](const std::string& why) -> CAttrBase* {
    if (error) *error = why;
    return nullptr;
  };
  if (m_prototype == nullptr) return fail(Said(ReasonCode::NoNtfsVolumeOpen));
  const std::string record = std::to_string(m_recordNumber);
  // Read from the device: the record may have changed since the scan.
  auto failWithFault = [&](ReasonCode plain, ReasonCode because) {
    const DecodeError& fault = m_prototype->GetLastError();
    return fail(fault.empty() ? Said(plain, {record}) : Said(because, {record, fault.AsReason()}));
  };
  if (m_recordAt) {
    // A record of the file system before a format: in use there or not, it is this file's.
    if (!m_prototype->ReadRecordAt(*m_recordAt, m_recordNumber)) {
      return failWithFault(ReasonCode::OldRecordCannotBeRead, ReasonCode::OldRecordCannotBeReadBecause);
    }
  } else {
    if (!m_prototype->ReadRecord(m_recordNumber, true)) {
      return failWithFault(ReasonCode::RecordCannotBeRead, ReasonCode::RecordCannotBeReadBecause);
    }
    // A record in use again holds another file now; its data is not ours.
    if (m_prototype->GetRecordFlags() & kRecordInUse) return fail(Said(ReasonCode::RecordReused, {record}));
  }
  m_prototype->SetAttrMask(kMaskData);
  if (!m_prototype->ParseAttrs()) return failWithFault(ReasonCode::RecordDamaged, ReasonCode::RecordDamagedBecause);
  CAttrBase* data = m_prototype->FindData(m_stream);
  if (data == nullptr) {
    return fail(m_stream.empty() ? Said(ReasonCode::RecordHasNoData, {record})
                                 : Said(ReasonCode::RecordHasNoStream, {record, m_stream}));
  }
  // EFS keeps the bytes encrypted with the user's key: read as they stand they would pass for the file.
  if ((m_prototype->GetFileAttributes() & kFileEncrypted) || (data->GetAttrFlags() & kAttrFlagEncrypted)) {
    m_openFault = WriteFault::Encrypted;
    return fail(Said(ReasonCode::Encrypted));
  }
  return m_stream.empty() ? OpenCompactedData(data, error) : data;
}

CAttrBase* CNTFSDelFile::OpenCompactedData(CAttrBase* unnamed, std::string* error) {
  const ByteSpan reparse = m_prototype->GetReparsePoint();
  if (reparse.empty()) return unnamed;
  DecodeError fault;
  const std::optional<WofFormat> format = ReadWofReparsePoint(reparse, &fault);
  auto unsupported = [&](const std::string& why) -> CAttrBase* {
    m_openFault = WriteFault::Unsupported;
    if (error) *error = why;
    return nullptr;
  };
  // Another kind of reparse point (a link, a cloud placeholder) leaves the data as it is.
  if (!format) return fault.empty() ? unnamed : unsupported(Said(ReasonCode::ReparseNotRead, {fault.AsReason()}));
  const std::string how = WofFormatName(*format);
  if (!CanDecompressWof()) return unsupported(Said(ReasonCode::WofNotInThisBuild, {how}));
  CAttrBase* compressed = m_prototype->FindData(kWofStreamName);
  if (compressed == nullptr) return unsupported(Said(ReasonCode::WofStreamMissing, {how, kWofStreamName}));
  m_wof = std::make_unique<CWofStream>(unnamed->GetHeader(), unnamed->GetDataSize(), *compressed, *format, m_prototype);
  return m_wof.get();
}

const uint8_t* CNTFSDelFile::LoadContent(uint32_t* length) {
  CAttrBase* data = OpenData(nullptr);
  if (data == nullptr) return nullptr;
  uint64_t size = data->GetDataSize();
  // A stream cannot hold more than the device, whatever its size field says.
  DiskGeometry geometry;
  if (m_prototype->GetVolume()->GetDeviceHandle()->GetGeometry(&geometry)) size = std::min(size, geometry.diskSize);
  const uint32_t capped = static_cast<uint32_t>(std::min<uint64_t>(size, kPreviewCap));
  // Unread parts stay zero when a read fails midway.
  m_content.assign(capped, 0);
  *length = capped;
  std::vector<uint8_t> chunk(kChunkSize);
  uint64_t offset = 0;
  uint32_t remaining = capped;
  while (remaining > 0) {
    uint32_t got = 0;
    if (!data->ReadData(offset, chunk.data(), kChunkSize, &got)) break;
    // A short piece is accepted only as the last one.
    if (got < std::min(kChunkSize, remaining)) break;
    const uint32_t n = std::min(got, remaining);
    std::memcpy(m_content.data() + offset, chunk.data(), n);
    offset += kChunkSize;
    remaining -= n;
  }
  return m_content.data();
}

bool CNTFSDelFile::OpenContent(ContentSource* source, std::string* error) {
  CAttrBase* data = OpenData(error);
  if (data == nullptr) return false;
  source->length = data->GetDataSize();
  source->chunkSize = kChunkSize;
  source->read = [data](uint64_t offset, uint8_t* buffer, uint32_t n) {
    uint32_t got = 0;
    return data->ReadData(offset, buffer, n, &got) && got == n;
  };
  source->readFault = [data] { return data->GetReadError().empty() ? std::string() : data->GetReadError().AsReason(); };
  return true;
}

ContentLayout CNTFSDelFile::Layout() {
  ContentLayout layout;
  CAttrBase* data = OpenData(&layout.why);
  if (data == nullptr) {
    if (!m_recordAt && m_prototype != nullptr && m_prototype->GetRecordFlags() & kRecordInUse) {
      layout.place = ContentPlace::Reused;
    }
    return layout;
  }
  // Windows' compressed copy is where a compacted file's clusters are.
  if (m_wof != nullptr) data = &m_wof->Compressed();
  const auto* stream = dynamic_cast<const CAttrNonResident*>(data);
  if (stream == nullptr) {
    layout.place = ContentPlace::Resident;
    return layout;
  }
  const CNTFSVolume* volume = m_prototype->GetVolume();
  const uint64_t clusterSize = static_cast<uint64_t>(volume->GetBytesPerSector()) * volume->GetSectorsPerCluster();
  const bool compressed = stream->IsCompressed() || m_wof != nullptr;
  return LayoutOfRuns(stream->GetRuns(), data->GetDataSize(), clusterSize,
                      stream->IsCompressed() ? stream->GetUnitClusters() : 1, compressed);
}

ContentLayout LayoutOfRuns(std::span<const tagDataRun_Entry> runs, uint64_t size, uint64_t clusterSize,
                           uint64_t unitClusters, bool compressed) {
  ContentLayout layout;
  if (clusterSize == 0 || unitClusters == 0) return layout;
  // Only the clusters that hold data up to the stream's size count: what
  // lies past it was never the file's content. A compressed stream's units
  // each start with the clusters that hold their chunks.
  const uint64_t unit = unitClusters * clusterSize;
  const uint64_t needed = (size / unit + (size % unit != 0)) * unitClusters;
  layout.place = ContentPlace::Clusters;
  layout.runClusterSize = clusterSize;
  layout.compressed = compressed;
  // The clusters of a compressed stream hold its chunks, not its bytes at their offsets.
  layout.clusterSize = layout.compressed ? 0 : clusterSize;
  for (const tagDataRun_Entry& run : runs) {
    if (run.startVCN >= needed) break;
    if (run.lcn < 0) continue;  // sparse: no clusters
    const uint64_t count = std::min(run.clusters, needed - run.startVCN);
    uint64_t volumeOffset = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(run.lcn), clusterSize, &volumeOffset)) {
      layout.place = ContentPlace::Unknown;
      layout.why = Said(ReasonCode::RunStartsOffVolume, {std::to_string(run.lcn)});
      layout.runs.clear();
      return layout;
    }
    const uint64_t fileOffset = run.startVCN * clusterSize;
    const uint64_t left = layout.compressed ? count * clusterSize : size - fileOffset;
    const uint64_t length = count > left / clusterSize ? left : count * clusterSize;
    layout.runs.push_back({fileOffset, volumeOffset, length, static_cast<uint64_t>(run.lcn), count});
  }
  return layout;
}
