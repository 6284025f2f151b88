// LZNT1 chunks byte by byte, and NTFS streams read through their compression
// units: compressed, stored and sparse units, a damaged one, and files whose
// bytes are encrypted.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/ReasonTexts.h"
#include "ntfs/FileRecord.h"
#include "ntfs/Lznt1.h"
#include "ntfs/NTFSDelFile.h"
#include "ntfs/NTFSVolume.h"
#include "ntfs/WofStream.h"
#include "platform/MemoryDevice.h"
#include "app/Recovery.h"
#include "support/FixtureSession.h"
#include "support/Fixtures.h"
#include "support/ManifestCheck.h"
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
  EXPECT_NE(ReasonInEnglish(error).find("read error at byte 0 of " + std::to_string(2 * kUnit + 1000) +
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
    EXPECT_EQ(ReasonInEnglish(error), "its bytes are encrypted with the user's key (EFS)") << record;
    EXPECT_FALSE(std::filesystem::exists(PathOf(path))) << "nothing is written";
    EXPECT_EQ(file.Layout().place, ContentPlace::Unknown);
    EXPECT_EQ(file.Layout().why, error);
  }
}

// A WOF reparse point's value, field by field.
Bytes WofReparse(uint32_t tag, uint32_t version, uint32_t provider, uint32_t fileVersion, uint32_t format) {
  Bytes v(0x18, 0);
  auto put = [&v](size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
  };
  put(0x00, tag);          // reparse tag
  v[0x04] = 0x10;          // reparse data length
  put(0x08, version);      // WOF version
  put(0x0C, provider);     // WOF provider
  put(0x10, fileVersion);  // file provider version
  put(0x14, format);       // compression format
  return v;
}

struct ReparseCase {
  const char* what;
  Bytes value;
  std::optional<WofFormat> format;
  const char* fault;  // the field named when it is WOF but not read; null when it is not WOF at all
};
void PrintTo(const ReparseCase& c, std::ostream* os) { *os << c.what; }
class WofReparsePoints : public ::testing::TestWithParam<ReparseCase> {};

TEST_P(WofReparsePoints, NameTheFormatOrWhatIsWrong) {
  DecodeError error;
  EXPECT_EQ(ReadWofReparsePoint(ByteSpan(GetParam().value), &error), GetParam().format);
  EXPECT_EQ(error.field, GetParam().fault ? GetParam().fault : "") << error.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Table, WofReparsePoints,
    ::testing::Values(ReparseCase{"xpress4k", WofReparse(kReparseTagWof, 1, 2, 1, 0), WofFormat::Xpress4K, nullptr},
                      ReparseCase{"lzx", WofReparse(kReparseTagWof, 1, 2, 1, 1), WofFormat::Lzx, nullptr},
                      ReparseCase{"xpress16k", WofReparse(kReparseTagWof, 1, 2, 1, 3), WofFormat::Xpress16K, nullptr},
                      // A symbolic link's tag: not WOF, the data read as it is.
                      ReparseCase{"a_link", WofReparse(0xA000000C, 1, 2, 1, 0), std::nullopt, nullptr},
                      ReparseCase{"wimboot", WofReparse(kReparseTagWof, 1, 1, 1, 0), std::nullopt, "provider"},
                      ReparseCase{"an_unknown_format", WofReparse(kReparseTagWof, 1, 2, 1, 4), std::nullopt, "format"},
                      ReparseCase{"cut_short", Bytes{0x17, 0x00, 0x00, 0x80, 0x10, 0x00}, std::nullopt, "length"}),
    NameFromWhat());

// A stream of stored chunks (they would not compress) read back, and a
// chunk table that points outside the stream refused with where.
TEST(WofStream, StoredChunksAndADamagedTable) {
  NtfsImageBuilder builder(64);
  const uint64_t size = 4096 + 1000;  // two XPRESS4K chunks, the last cut short
  Bytes original(size);
  for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
  const Bytes good = Join({{0x00, 0x10, 0x00, 0x00}, original});  // chunk 1 at 4096 past the table
  const Bytes bad = Join({{0x00, 0x30, 0x00, 0x00}, original});   // chunk 1 past the stream's end
  builder.WriteClusters(64, good);
  builder.WriteClusters(70, bad);
  const Bytes unnamed = NonResidentAttr(0x80, RunList({{-1, 2}}), 0, 1, size);
  builder.PutRecord(20, FileRecordBytes(0, {NonResidentAttr(0x80, RunList({{64, 2}}), 0, 1, good.size(), u"WofCompressedData")}, 20));
  builder.PutRecord(21, FileRecordBytes(0, {NonResidentAttr(0x80, RunList({{70, 2}}), 0, 1, bad.size(), u"WofCompressedData")}, 21));
  CNTFSVolume volume(std::make_shared<CMemoryDevice>(builder.Share()));
  for (uint64_t n : {20u, 21u}) {
    CFileRecord record(&volume);
    record.SetAttrMask(kMaskData);
    ASSERT_TRUE(record.ReadRecord(n));
    ASSERT_TRUE(record.ParseAttrs());
    CAttrBase* compressed = record.FindData(kWofStreamName);
    ASSERT_NE(compressed, nullptr);
    CWofStream stream(ByteSpan(unnamed), size, *compressed, WofFormat::Xpress4K, &record);
    Bytes out(size);
    uint32_t got = 0;
    if (n == 20) {
      ASSERT_TRUE(stream.ReadData(0, out.data(), static_cast<uint32_t>(size), &got));
      EXPECT_EQ(out, original);
    } else {
      EXPECT_FALSE(stream.ReadData(0, out.data(), static_cast<uint32_t>(size), &got));
      EXPECT_EQ(stream.GetReadError().field, "offsets") << stream.GetReadError().Text();
    }
  }
}

// Files Windows 10/11 compressed, made as Windows leaves them: each
// recovered byte for byte, or, in a build without wimlib, refused with why.
TEST(CompactedFiles, RecoveredByteExactOrRefusedWithTheReason) {
  const FixtureCase wof{"compacted", "ntfs-wof.img", ModeDeletedFiles, SourceNtfs};
  FixtureSession fx(wof, 'T');
  ASSERT_TRUE(fx.registered);
  CResultsModel& m = *fx.model;
  m.ClickNodeCheckBox(m.Tree().GetDriveNode());
  const RecoveryReport report = CRecovery(m).RecoverChecked(MakeTempFolder());
  ASSERT_EQ(report.files.size(), 6u) << "each file once, its compressed stream read through it";
  if (CanDecompressWof()) {
    EXPECT_EQ(report.failed, 0u) << (report.failures.empty() ? "" : report.failures.front());
    EXPECT_EQ(ExpectRecoveredAsManifest(report.rootPath, wof), 6u);
    return;
  }
  for (const RecoveredFile& file : report.files) {
    EXPECT_FALSE(file.written) << file.name;
    EXPECT_EQ(file.fault, WriteFault::Unsupported) << file.name;
    EXPECT_NE(ReasonInEnglish(file.reason).find("this build cannot decompress it"), std::string::npos) << file.reason;
  }
}

}  // namespace
