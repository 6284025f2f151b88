/*
 * Implements a minimal file system for tests and registers it through kTestFileSystem, so a scan
 * that recognises its magic lists its entries as it would any volume's. Run reads the header and
 * then each entry, turning folders into directory records and deleted files into found files whose
 * id is the entry index. Each CTestFsFile keeps only the device and that index, and reads the
 * entry again on every preview, open or layout request. MakeTestFsVolume writes the same layout
 * that ReadEntry parses.
 */
#include "testfs/TestFileSystem.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/Reason.h"
#include "scan/ScanResults.h"
#include "volume/DelFile.h"

namespace {

// Only these eight bytes are written and compared; the terminating NUL is not.
constexpr char kMagic[] = "MTSTFS01";
constexpr size_t kMagicSize = 8;
constexpr size_t kCountOffset = 8;
constexpr size_t kTableOffset = 12;
constexpr size_t kEntrySize = 64;
constexpr size_t kEntryFlags = 0;
constexpr size_t kEntryNameLength = 1;
constexpr size_t kEntryParent = 2;
constexpr size_t kEntryContent = 8;
constexpr size_t kEntrySizeField = 16;
constexpr size_t kEntryName = 24;
// 40 bytes: longer names are cut to this when written and again when read.
constexpr size_t kMaxName = kEntrySize - kEntryName;
constexpr uint8_t kDeleted = 1;
constexpr uint8_t kFolder = 2;
// Bounds both the counts ReadEntry accepts and how many entries Run reads.
constexpr uint32_t kMaxEntries = 4096;
// Folders' directory ids, apart from the root's.
constexpr uint64_t kFolderIdBase = 1000;
// The kind of found file its rows are: one no file system of the program's uses.
constexpr auto kTestKind = static_cast<FoundKind>(200);

struct Entry {
  uint8_t flags = 0;
  uint16_t parent = 0;
  uint64_t contentAt = 0;
  uint64_t size = 0;
  std::string name;
};

uint64_t DeviceSize(CDevice& device) {
  DiskGeometry geometry;
  // A failed geometry call gives 0, which ReadEntry then takes as a volume able to hold no
  // content.
  return device.GetGeometry(&geometry) ? geometry.diskSize : 0;
}

// Entry index of the volume on device; none when its table or the entry is not there.
std::optional<Entry> ReadEntry(CDevice& device, uint32_t index) {
  std::vector<uint8_t> header(512);
  if (!ReadExactly(device, 0, header.data(), static_cast<uint32_t>(header.size()))) return std::nullopt;
  const uint32_t count = LE32(header, kCountOffset);
  const uint64_t tableAt = LE32(header, kTableOffset);
  // The count comes from the header read on each call, so an index past it, or a count above
  // kMaxEntries, gives no entry.
  if (index >= count || count > kMaxEntries) return std::nullopt;
  std::vector<uint8_t> bytes(kEntrySize);
  if (!ReadExactly(device, tableAt + uint64_t{index} * kEntrySize, bytes.data(), kEntrySize)) return std::nullopt;
  Entry entry;
  entry.flags = LE8(bytes, kEntryFlags);
  entry.parent = LE16(bytes, kEntryParent);
  entry.contentAt = LE64(bytes, kEntryContent);
  entry.size = LE64(bytes, kEntrySizeField);
  const size_t length = std::min<size_t>(LE8(bytes, kEntryNameLength), kMaxName);
  entry.name.assign(reinterpret_cast<const char*>(bytes.data() + kEntryName), length);
  // Content the volume cannot hold is none.
  const uint64_t size = DeviceSize(device);
  // The subtraction runs only once contentAt <= size holds, so it cannot wrap: on a 4096-byte
  // device, content at 1024 of 4000 bytes exceeds the 3072 left, and the entry is kept with size
  // 0.
  if (entry.contentAt > size || entry.size > size - entry.contentAt) entry.size = 0;
  return entry;
}

// A deleted file read again from its entry, as a file system reads its own.
class CTestFsFile : public CDelFile {
 public:
  CTestFsFile(std::shared_ptr<CDevice> device, uint32_t index) : m_device(std::move(device)), m_index(index) {}

  const uint8_t* LoadContent(uint32_t* length) override {
    const std::optional<Entry> entry = ReadEntry(*m_device, m_index);
    if (!entry) return nullptr;
    // At most kPreviewCap bytes, held in m_content, so the pointer stays good until the next call;
    // an empty content is not read and gives length 0.
    m_content.assign(static_cast<size_t>(std::min<uint64_t>(entry->size, kPreviewCap)), 0);
    if (!m_content.empty() && !ReadExactly(*m_device, entry->contentAt, m_content.data(), static_cast<uint32_t>(m_content.size()))) {
      return nullptr;
    }
    *length = static_cast<uint32_t>(m_content.size());
    return m_content.data();
  }

  bool OpenContent(ContentSource* source, std::string* error) override {
    const std::optional<Entry> entry = ReadEntry(*m_device, m_index);
    if (!entry) {
      *error = Said(ReasonCode::RecordUnreadable);
      return false;
    }
    source->length = entry->size;
    // The callback holds its own copy of the device pointer and the content's start, so offsets
    // count from the content's first byte.
    source->read = [device = m_device, at = entry->contentAt](uint64_t offset, uint8_t* buffer, uint32_t n) {
      return ReadExactly(*device, at + offset, buffer, n);
    };
    return true;
  }

  ContentLayout Layout() override {
    ContentLayout layout;
    const std::optional<Entry> entry = ReadEntry(*m_device, m_index);
    if (!entry) return layout;
    layout.place = ContentPlace::Clusters;
    // A single run: the content lies in one piece from its byte for its whole size.
    layout.runs.push_back({0, entry->contentAt, entry->size, 0, 0});
    return layout;
  }

 private:
  std::shared_ptr<CDevice> m_device;
  uint32_t m_index;
};

// Matches the ids Run gives folders: parent 3 names entry index 2, which is id 1002 both here and
// in Run.
uint64_t DirectoryOf(uint16_t parent) { return parent == 0 ? kRootDirectoryId : kFolderIdBase + parent - 1; }

class CTestFsScan : public CVolumeScan {
 public:
  void Run(IScanProgress& dialog, ScanResults& results) override {
    dialog.SetPhase(ScanPhase::ReadingRecords);
    CDevice& device = *results.device;
    std::vector<uint8_t> header(512);
    if (!ReadExactly(device, 0, header.data(), static_cast<uint32_t>(header.size()))) return;
    // The loop also ends at the first entry that cannot be read, and when the progress reports a
    // cancel.
    const uint32_t count = std::min(LE32(header, kCountOffset), kMaxEntries);
    for (uint32_t i = 0; i < count && !dialog.IsCancelled(); ++i) {
      const std::optional<Entry> entry = ReadEntry(device, i);
      if (!entry) break;
      dialog.SetProgress(i + 1, count);
      // The folder flag is tested first, so an entry with both flags is a folder; entries with
      // neither flag are not listed.
      if (entry->flags & kFolder) {
        results.directories[kFolderIdBase + i] = DirectoryInfo{1, DirectoryOf(entry->parent), entry->name, 1};
      } else if (entry->flags & kDeleted) {
        FoundFile file;
        // The entry index, which MakeTestFsRecoverable uses to find the entry again.
        file.id = i;
        file.parentRef = DirectoryOf(entry->parent);
        file.name = entry->name;
        file.size = entry->size;
        file.kind = kTestKind;
        results.foundFiles.push_back(std::move(file));
      }
    }
  }
  void CarveFreeSpace(IScanProgress&, ScanResults&) override {}
  // Its files are read again from their entries: nothing to keep.
  void Reopen(ScanResults&, const std::vector<SavedTable>&) override {}
};

bool RecognisesTestFs(ByteSpan firstSector) {
  return firstSector.size() >= kMagicSize && std::memcmp(firstSector.data(), kMagic, kMagicSize) == 0;
}

std::unique_ptr<CVolumeScan> OpenTestFs(std::shared_ptr<CDevice>, std::string*) { return std::make_unique<CTestFsScan>(); }

std::shared_ptr<CDelFile> MakeTestFsRecoverable(const ScanResults& results, const FoundFile& file) {
  // Ids wider than 32 bits cannot be entry indexes, so they give no file.
  if (!results.device || file.id > UINT32_MAX) return nullptr;
  return std::make_shared<CTestFsFile>(results.device, static_cast<uint32_t>(file.id));
}

std::string TestFsReportKind(const ScanResults&) { return "testfs"; }

std::vector<ReportField> TestFsReportFields(const ScanResults&, const FoundFile& file) {
  return {{"entry", std::to_string(file.id), true}};
}

// Little-endian, value's size bytes at a.
template <typename T>
void PutLittleEndian(std::vector<uint8_t>& out, size_t at, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) out[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

}  // namespace

const FileSystemEntry kTestFileSystem{
    .name = "TESTFS",
    .resultSource = SourceOther,
    .recognises = &RecognisesTestFs,
    .open = &OpenTestFs,
    .foundKind = kTestKind,
    .recoverable = &MakeTestFsRecoverable,
    .reportFields = &TestFsReportFields,
    .reportKind = &TestFsReportKind,
};

std::vector<uint8_t> MakeTestFsVolume(const std::vector<TestFsEntry>& entries, size_t size) {
  // Old bytes everywhere first: what a used disk holds where nothing is now.
  std::vector<uint8_t> volume(size);
  // Byte i is (i*131 + 7) mod 256, so free space is neither zeros nor any file's contents.
  for (size_t i = 0; i < size; ++i) volume[i] = static_cast<uint8_t>(i * 131 + 7);
  std::memcpy(volume.data(), kMagic, kMagicSize);
  const size_t tableAt = 512;
  PutLittleEndian<uint32_t>(volume, kCountOffset, static_cast<uint32_t>(entries.size()));
  PutLittleEndian<uint32_t>(volume, kTableOffset, static_cast<uint32_t>(tableAt));
  // Contents start at the first 512-byte boundary after the table: 10 entries fill 640 bytes, so
  // the first content starts at 1024.
  size_t contentAt = tableAt + ((entries.size() * kEntrySize + 511) / 512) * 512;
  for (size_t i = 0; i < entries.size(); ++i) {
    const TestFsEntry& e = entries[i];
    const size_t at = tableAt + i * kEntrySize;
    // The entry is zeroed first so the bytes after a short name are zeros, not the filler.
    std::fill(volume.begin() + static_cast<std::ptrdiff_t>(at), volume.begin() + static_cast<std::ptrdiff_t>(at + kEntrySize), 0);
    volume[at + kEntryFlags] = static_cast<uint8_t>((e.deleted ? kDeleted : 0) | (e.folder ? kFolder : 0));
    const size_t nameLength = std::min(e.name.size(), kMaxName);
    volume[at + kEntryNameLength] = static_cast<uint8_t>(nameLength);
    PutLittleEndian<uint16_t>(volume, at + kEntryParent, e.parent);
    PutLittleEndian<uint64_t>(volume, at + kEntryContent, contentAt);
    PutLittleEndian<uint64_t>(volume, at + kEntrySizeField, e.content.size());
    std::memcpy(volume.data() + at + kEntryName, e.name.data(), nameLength);
    // Callers pass a size reaching past the end of the last content; each copy writes at contentAt
    // as it stands.
    std::copy(e.content.begin(), e.content.end(), volume.begin() + static_cast<std::ptrdiff_t>(contentAt));
    // Each content takes whole sectors: 700 bytes move the next one on by 1024.
    contentAt += ((e.content.size() + 511) / 512) * 512;
  }
  return volume;
}
