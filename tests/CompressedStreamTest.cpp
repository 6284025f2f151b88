// LZNT1 chunks byte by byte, and NTFS streams read through their compression
// units: compressed, stored and sparse units, a damaged one, and files whose
// bytes are encrypted.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ntfs/FileRecord.h"
#include "ntfs/Lznt1.h"
#include "ntfs/NTFSDelFile.h"
#include "ntfs/NTFSVolume.h"
#include "platform/MemoryDevice.h"
#include "support/Fixtures.h"
#include "support/NtfsImageBuilder.h"
#include "support/ParamNames.h"

namespace {

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// "abcabcabcabc": three literals, then one copy of 9 bytes from 3 back that
// overlaps what it writes.
const Bytes kAbcChunk = {
    0x05, 0xB0,        // header: compressed, signature 3, 6 bytes follow
    0x08,              // flags: literal, literal, literal, copy
    'a', 'b', 'c',     // literals
    0x06, 0x20,        // copy: 12 length bits at 3 written: back (2 + 1), length (6 + 3)
};

// 20 literals, then a copy of 5 from 20 back: past 16 bytes written the
// offset takes 5 bits and the length 11.
const Bytes kLateCopyChunk = Join({
    {0x18, 0xB0},                   // header: compressed, 25 bytes follow
    {0x00}, Text("01234567"),        // flags: eight literals
    {0x00}, Text("89ABCDEF"),        // flags: eight literals
    {0x10}, Text("GHIJ"),            // flags: four literals, then a copy
    {0x02, 0x98},                    // copy: back (19 + 1), length (2 + 3)
});

struct ChunkCase {
  const char* what;
  Bytes input;
  size_t unit;
  Bytes expected;        // the output's first bytes; the rest of the unit is zeros
  size_t expectedAt = 0;  // where in the output they stand
  const char* fault = nullptr;  // the field a damaged chunk names
};
void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.what; }
class Lznt1Chunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(Lznt1Chunks, DecompressOrSayWhereTheyBreak) {
  const ChunkCase& c = GetParam();
  Bytes out(c.unit, 0xEE);
  DecodeError error;
  const bool ok = DecompressLznt1(ByteSpan(c.input), out, &error);
  if (c.fault != nullptr) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.field, c.fault) << error.Text();
    return;
  }
  ASSERT_TRUE(ok) << error.Text();
  Bytes expected(c.unit, 0);
  std::copy(c.expected.begin(), c.expected.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.expectedAt));
  EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Lznt1Chunks,
    ::testing::Values(
        ChunkCase{"a_stored_chunk", Join({{0x04, 0x30}, Text("hello")}), 8192, Text("hello")},
        ChunkCase{"a_copy_that_overlaps_what_it_writes", kAbcChunk, 8192, Text("abcabcabcabc")},
        ChunkCase{"the_split_moves_with_the_position", kLateCopyChunk, 4096, Text("0123456789ABCDEFGHIJ01234")},
        // A chunk that gives less than 4 KiB ends in zeros; the next starts at 4 KiB.
        ChunkCase{"the_second_chunk_starts_at_4_KiB", Join({kAbcChunk, {0x02, 0x30}, Text("xyz")}), 8192,
                  Join({Text("abcabcabcabc"), Bytes(4096 - 12, 0), Text("xyz")})},
        ChunkCase{"an_end_marker_leaves_the_rest_zeros", Join({kAbcChunk, {0x00, 0x00}, Text("old bytes")}), 8192,
                  Text("abcabcabcabc")},
        ChunkCase{"a_copy_from_before_the_chunk", {0x03, 0xB0, 0x02, 'a', 0x00, 0x10}, 4096, {}, 0, "copy offset"},
        ChunkCase{"a_copy_token_cut_off", {0x02, 0xB0, 0x02, 'a', 0x00}, 4096, {}, 0, "copy token"},
        ChunkCase{"a_copy_first", {0x02, 0xB0, 0x01, 0x00, 0x10}, 4096, {}, 0, "copy token"},
        ChunkCase{"a_length_past_the_input", {0xFF, 0xB0, 0x00, 'a', 'b'}, 4096, {}, 0, "length"},
        ChunkCase{"a_copy_past_the_chunks_4_KiB", {0x03, 0xB0, 0x02, 'a', 0xFF, 0x0F}, 4096, {}, 0, "copy length"},
        // A full unit ends there: what follows in its last cluster is padding.
        ChunkCase{"nothing_is_read_past_a_full_unit", Join({kAbcChunk, {0xFF, 0xB0}}), 4096, Text("abcabcabcabc")}),
    NameFromWhat());

constexpr uint32_t kCluster = NtfsImageBuilder::kClusterSize;
constexpr uint64_t kUnitClusters = 16;
constexpr uint64_t kUnit = kUnitClusters * kCluster;

// A compressed $DATA attribute: the flag, and units of 2^4 clusters.
Bytes CompressedData(const Bytes& runs, uint64_t lastVCN, uint64_t dataSize) {
  Bytes attr = NonResidentAttr(0x80, runs, 0, lastVCN, dataSize);
  attr[0x0C] = 0x01;  // flags: compressed
  attr[0x22] = 4;     // compression unit: 16 clusters
  return attr;
}

class CompressedStream : public ::testing::Test {
 protected:
  // A file of three units: compressed in two clusters (64-65, old bytes
  // after its chunks), stored in sixteen (100-115), and sparse; its last
  // unit cut short by the data size.
  void Build(const Bytes& packedUnit) {
    Bytes packed = Join({packedUnit, {0x00, 0x00}});  // the chunks, their end
    packed.resize(2 * kCluster, 0xA5);                 // what the clusters held before
    builder.WriteClusters(64, packed);
    stored.resize(kUnit);
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(i * 13 + (i >> 11));
    builder.WriteClusters(100, stored);
    const Bytes runs = RunList({{64, 2}, {-1, 14}, {100, 16}, {-1, 16}});
    builder.PutRecord(20, FileRecordBytes(0, {ResidentAttr(0x10, StdInfoValue(0, kFileCompressed)),
                                              ResidentAttr(0x30, FileNameValue(5, u"packed.bin")),
                                              CompressedData(runs, 47, 2 * kUnit + 1000)}, 20));
    volume = std::make_unique<CNTFSVolume>(std::make_shared<CMemoryDevice>(builder.Share()));
    prototype = std::make_unique<CFileRecord>(volume.get());
  }
  NtfsImageBuilder builder{64};
  Bytes stored;
  std::unique_ptr<CNTFSVolume> volume;
  std::unique_ptr<CFileRecord> prototype;
};

TEST_F(CompressedStream, ReadsCompressedStoredAndSparseUnits) {
  Build(kAbcChunk);
  CNTFSDelFile file(20, prototype.get());
  std::vector<uint8_t> content;
  std::string error;
  ASSERT_TRUE(file.ReadHead(UINT64_MAX, &content, &error)) << error;
  Bytes expected = Text("abcabcabcabc");
  expected.resize(kUnit, 0);
  expected.insert(expected.end(), stored.begin(), stored.end());
  expected.resize(2 * kUnit + 1000, 0);
  EXPECT_EQ(content, expected);
  // Its clusters are the ones that hold chunks or stored units, none of the sparse ones.
  const ContentLayout layout = file.Layout();
  EXPECT_TRUE(layout.compressed);
  uint64_t clusters = 0;
  for (const ContentRun& run : layout.runs) clusters += run.clusterCount;
  EXPECT_EQ(clusters, 18u);
}

TEST_F(CompressedStream, ADamagedUnitFailsTheReadAndSaysWhichUnit) {
  Build({0x03, 0xB0, 0x02, 'a', 0x00, 0x10});  // a copy from before the chunk
  CNTFSDelFile file(20, prototype.get());
  std::vector<uint8_t> content;
  std::string error;
  EXPECT_FALSE(file.ReadHead(UINT64_MAX, &content, &error));
  EXPECT_NE(error.find("read error at byte 0 of " + std::to_string(2 * kUnit + 1000) +
                       ": compression unit 0 at byte 0, LZNT1 chunk"),
            std::string::npos)
      << error;
  // Recovered, it is written up to the unit and counted as failed, never passed off as whole.
  const std::string path = MakeTempFolder() + "/packed.bin";
  WriteFault fault = WriteFault::None;
  EXPECT_FALSE(file.RecoverTo(path, &error, &fault));
  EXPECT_EQ(fault, WriteFault::SourceRead);
}

// Compression units past what Windows writes are refused, not read as raw clusters.
TEST_F(CompressedStream, AnImpossibleUnitIsNotReadAsTheFile) {
  Bytes attr = CompressedData(RunList({{64, 16}}), 15, 1000);
  attr[0x22] = 30;
  builder.PutRecord(21, FileRecordBytes(0, {ResidentAttr(0x30, FileNameValue(5, u"odd.bin")), attr}, 21));
  volume = std::make_unique<CNTFSVolume>(std::make_shared<CMemoryDevice>(builder.Share()));
  prototype = std::make_unique<CFileRecord>(volume.get());
  CNTFSDelFile file(21, prototype.get());
  std::vector<uint8_t> content;
  std::string error;
  EXPECT_FALSE(file.ReadHead(UINT64_MAX, &content, &error));
}

// A file EFS encrypted, by its standard information or its stream's flag:
// listed, its bytes never passed off as the file's.
TEST_F(CompressedStream, EncryptedFilesAreRefusedWithTheirReason) {
  builder.WriteClusters(64, Bytes(kCluster, 0x5A));
  Bytes flagged = NonResidentAttr(0x80, RunList({{64, 1}}), 0, 0, 100);
  flagged[0x0C] = 0x00;
  flagged[0x0D] = 0x40;  // flags: encrypted
  builder.PutRecord(20, FileRecordBytes(0, {ResidentAttr(0x10, StdInfoValue(0, kFileEncrypted)),
                                            NonResidentAttr(0x80, RunList({{64, 1}}), 0, 0, 100)}, 20));
  builder.PutRecord(21, FileRecordBytes(0, {ResidentAttr(0x10, StdInfoValue(0)), flagged}, 21));
  volume = std::make_unique<CNTFSVolume>(std::make_shared<CMemoryDevice>(builder.Share()));
  prototype = std::make_unique<CFileRecord>(volume.get());
  for (uint32_t record : {20u, 21u}) {
    CNTFSDelFile file(record, prototype.get());
    std::string error;
    WriteFault fault = WriteFault::None;
    const std::string path = MakeTempFolder() + "/secret.bin";
    EXPECT_FALSE(file.RecoverTo(path, &error, &fault)) << record;
    EXPECT_EQ(fault, WriteFault::Encrypted) << record;
    EXPECT_EQ(error, "its bytes are encrypted with the user's key (EFS)") << record;
    EXPECT_FALSE(std::filesystem::exists(PathOf(path))) << "nothing is written";
    EXPECT_EQ(file.Layout().place, ContentPlace::Unknown);
    EXPECT_EQ(file.Layout().why, error);
  }
}

}  // namespace
