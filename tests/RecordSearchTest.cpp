// NTFS records found outside any MFT the scan reads: which bytes are taken
// for a record, and how found records are grouped into old volumes.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "app/ResultsModel.h"
#include "app/ScanSession.h"
#include "ntfs/FileRecord.h"
#include "platform/MemoryDevice.h"
#include "scan/ScanThread.h"
#include "support/FakeProgress.h"
#include "support/MemoryScan.h"
#include "support/NtfsImageBuilder.h"
#include "support/ParamNames.h"

namespace {

Bytes FileRecord(uint64_t number, uint64_t parent, const std::u16string& name, const std::string& data) {
  return FileRecordBytes(0, {ResidentAttr(0x30, FileNameValue(parent, name, 1, data.size())),
                             ResidentAttr(0x80, Bytes(data.begin(), data.end()))},
                         number);
}

Bytes Changed(Bytes bytes, size_t at, uint8_t value) {
  bytes[at] = value;
  return bytes;
}

struct RecordCase {
  const char* what;
  Bytes bytes;
  uint32_t size;  // what FileRecordAt answers
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.what; }

class RecordAt : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordAt, TakesOnlyWholeRecordsWhoseFixupsHold) {
  EXPECT_EQ(FileRecordAt(GetParam().bytes), GetParam().size);
}

const Bytes kRecord = FileRecord(40, 5, u"a.txt", "hello");

INSTANTIATE_TEST_SUITE_P(
    Table, RecordAt,
    ::testing::Values(
        RecordCase{"a_record", kRecord, 1024},
        RecordCase{"another_signature", Changed(kRecord, 0, 'B'), 0},
        // The last two bytes of the first 512 no longer hold the update sequence number.
        RecordCase{"a_torn_write", Changed(kRecord, 510, 0x77), 0},
        RecordCase{"cut_short", Bytes(kRecord.begin(), kRecord.begin() + 600), 0},
        RecordCase{"an_update_sequence_count_for_another_size", Changed(kRecord, 0x06, 9), 0},
        // Before 0x30 the header has no room for the record's number (NTFS 3.0 and older).
        RecordCase{"an_update_sequence_in_the_header", Changed(kRecord, 0x04, 0x28), 0},
        RecordCase{"a_first_attribute_past_the_record", Changed(Changed(kRecord, 0x14, 0x00), 0x15, 0x04), 0},
        RecordCase{"an_allocated_size_not_a_power_of_two", Changed(kRecord, 0x1C, 0x01), 0}),
    NameFromWhat());

// Old bytes with the records of two old MFTs laid in them: the same record
// numbers at two MFT starts are two volumes, each listed under its own node
// with its own folder, and each file read back from its own record.
TEST(RecordGroups, TwoOldMftsAreTwoVolumes) {
  Bytes image(4u << 20);
  std::mt19937 random(7);
  for (uint8_t& byte : image) byte = static_cast<uint8_t>(random());
  auto put = [&](uint64_t mftStart, const Bytes& record) {
    const uint64_t number = record[0x2C] | (record[0x2D] << 8);
    std::copy(record.begin(), record.end(), image.begin() + static_cast<std::ptrdiff_t>(mftStart + number * 1024));
  };
  const Bytes folder = FileRecordBytes(kRecordIsDirectory, {ResidentAttr(0x30, FileNameValue(5, u"photos"))}, 16);
  put(64u << 10, folder);
  put(64u << 10, FileRecord(17, 16, u"one.txt", "first volume"));
  put(64u << 10, FileRecord(18, 5, u"two.txt", "first again"));
  put(1u << 20, FileRecord(17, 5, u"one.txt", "second volume"));

  MemoryScan scan(image, ModeUniversal, 'R');
  ScanSession& session = scan.session;
  CResultsModel model(session);
  std::map<std::string, std::string> content;
  for (const CTreeNode* node : model.Tree().AllNodes()) {
    for (size_t i : model.FilesOfNode(node)) {
      const FoundFile& found = session.foundFiles[i];
      if (found.kind != FoundKind::Ntfs) continue;
      std::shared_ptr<CDelFile> file = model.MakeRecoverable(found);
      ASSERT_NE(file, nullptr);
      uint32_t length = 0;
      const uint8_t* bytes = file->LoadContent(&length);
      ASSERT_NE(bytes, nullptr) << found.name;
      content[CFolderTree::PathOf(node) + "/" + found.name] = std::string(bytes, bytes + length);
    }
  }
  EXPECT_EQ(content, (std::map<std::string, std::string>{
                         {"删除的文件/NTFS记录中的文件/photos/one.txt", "first volume"},
                         {"删除的文件/NTFS记录中的文件/two.txt", "first again"},
                         {"删除的文件/NTFS记录中的文件 2/one.txt", "second volume"},
                     }));
}

}  // namespace
