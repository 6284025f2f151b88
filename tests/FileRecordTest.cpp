/*
 * Tests how NTFS file records are read and parsed from images that NtfsImageBuilder builds and a
 * memory device serves. The fixture opens the volume on the first Read, and every later Read
 * replaces the record object, so a test works with one record at a time and resets the volume
 * after changing the image. ParseAttrs must follow a successful ReadRecord, and then the name,
 * size, time, flags and data stream can be asked for. The tests cover signature and
 * update-sequence checks, which name is chosen, and limits on the attribute walk. They also cover
 * resident, non-resident and sparse reads, and streams spread over extension records through an
 * attribute list.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "support/ParamNames.h"

#include <cstring>
#include <numeric>

#include "ntfs/Attributes.h"
#include "ntfs/FileRecord.h"
#include "ntfs/NTFSVolume.h"
#include "platform/MemoryDevice.h"
#include "support/NtfsImageBuilder.h"

namespace {

constexpr uint32_t kCluster = NtfsImageBuilder::kClusterSize;

// The seed sets the start, and the (i >> 9) term makes each 512-byte block differ from the one
// before.
Bytes Pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
  return b;
}

class FileRecordTest : public ::testing::Test {
 protected:
  // The volume is built only when none exists. The new record replaces the old one, so a reference
  // returned by an earlier call no longer refers to a live object. The mask chooses which
  // attributes are parsed.
  CFileRecord& Read(uint64_t n, uint32_t mask = kMaskScan) {
    if (!volume) volume = std::make_unique<CNTFSVolume>(std::make_shared<CMemoryDevice>(builder.Share()));
    record = std::make_unique<CFileRecord>(volume.get());
    record->SetAttrMask(mask);
    ok = record->ReadRecord(n);
    return *record;
  }
  // Reads the whole stream at the size it reports and expects every byte to arrive.
  Bytes ReadAll(CAttrBase* data) {
    Bytes out(data->GetDataSize());
    uint32_t got = 0;
    EXPECT_TRUE(data->ReadData(0, out.data(), static_cast<uint32_t>(out.size()), &got));
    EXPECT_EQ(got, out.size());
    return out;
  }

  NtfsImageBuilder builder;
  std::unique_ptr<CNTFSVolume> volume;
  std::unique_ptr<CFileRecord> record;
  bool ok = false;
};

// The record holds a standard-information time, a type-1 name under parent 5 with size 3, and
// three resident data bytes. GetFileName returns the name's length, 5.
TEST_F(FileRecordTest, ReadsAndParsesADeletedFile) {
  builder.PutRecord(20, FileRecordBytes(0, {ResidentAttr(0x10, StdInfoValue(0x01D0000000000000)),
                                            ResidentAttr(0x30, FileNameValue(5, u"a.txt", 1, 3)),
                                            ResidentAttr(0x80, {'a', 'b', 'c'})}, 20));
  CFileRecord& r = Read(20);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(r.ParseAttrs());
  std::u16string name;
  EXPECT_EQ(r.GetFileName(&name), 5);
  EXPECT_EQ(name, u"a.txt");
  EXPECT_EQ(r.GetParentRef(), 5u);
  EXPECT_EQ(r.GetFileSize(), 3u);
  EXPECT_EQ(r.GetFileTimeUtc(), 0x01D0000000000000u);
  EXPECT_EQ(r.GetRecordFlags(), 0);
  EXPECT_EQ(ReadAll(r.FindUnnamedData()), (Bytes{'a', 'b', 'c'}));
}

TEST_F(FileRecordTest, RejectsBadSignatureAndTornSectors) {
  Bytes baad = FileRecordBytes(0, {}, 20);
  std::memcpy(baad.data(), "BAAD", 4);
  builder.PutRecord(20, baad);
  Bytes torn = FileRecordBytes(0, {}, 21);
  torn[1022] ^= 0xFF;  // the second sector's update sequence word no longer matches
  builder.PutRecord(21, torn);
  // Each Read rebuilds the record, so ok reflects only the latest record read.
  Read(20);
  EXPECT_FALSE(ok);
  Read(21);
  EXPECT_FALSE(ok);
}

// 510 - 0x18 - 0x38 = 510 - 24 - 56 = 430, so value byte 430 lands on record bytes 510..511, the
// first sector's last word. Reading it back intact shows that the fixup puts the saved bytes back
// in place.
TEST_F(FileRecordTest, FixupsRestoreTheSectorEnds) {
  Bytes value(600, 0);
  value[510 - 0x18 - 0x38] = 0x5A;  // the byte pair that the update sequence replaces on disk
  builder.PutRecord(20, FileRecordBytes(0, {ResidentAttr(0x80, value)}, 20));
  CFileRecord& r = Read(20, kMaskData);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(r.ParseAttrs());
  EXPECT_EQ(ReadAll(r.FindUnnamedData()), value);
}

struct NameCase {
  const char* what;
  std::vector<std::pair<std::u16string, uint8_t>> names;  // name, name type
  std::u16string expected;
};

// Shows the case by its description in test output.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class FileNameChoice : public FileRecordTest, public ::testing::WithParamInterface<NameCase> {};

// GetFileName returns the chosen name's length. It is 0 when the only name is a DOS name (type 2),
// which is always skipped. An empty name is passed over too, as the type-3 "b" case shows.
TEST_P(FileNameChoice, SkipsDosNames) {
  std::vector<Bytes> attrs;
  for (const auto& [n, type] : GetParam().names) attrs.push_back(ResidentAttr(0x30, FileNameValue(5, n, type)));
  builder.PutRecord(20, FileRecordBytes(0, attrs, 20));
  CFileRecord& r = Read(20);
  ASSERT_TRUE(r.ParseAttrs());
  std::u16string name;
  EXPECT_EQ(r.GetFileName(&name), static_cast<int>(GetParam().expected.size())) << GetParam().what;
  EXPECT_EQ(name, GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Table, FileNameChoice,
                         ::testing::Values(NameCase{"DOS before Win32", {{u"LONGNA~1.TXT", 2}, {u"long name.txt", 1}}, u"long name.txt"},
                                           NameCase{"DOS only", {{u"A.TXT", 2}}, u""},
                                           NameCase{"POSIX only", {{u"Posix", 0}}, u"Posix"},
                                           NameCase{"empty Win32 name skipped", {{u"", 1}, {u"b", 3}}, u"b"}), NameFromWhat());

// Compressed and encrypted files are listed like any other: whether their
// bytes can be read is the data stream's question, not the record's.
TEST_F(FileRecordTest, CompressedOrEncryptedFilesParse) {
  // The volume is reset on each pass, so the second record is read from an image that has just
  // been rebuilt.
  for (uint32_t flag : {kFileCompressed, kFileEncrypted}) {
    builder.PutRecord(20, FileRecordBytes(0, {ResidentAttr(0x10, StdInfoValue(0, flag)),
                                              ResidentAttr(0x80, {'x'})}, 20));
    volume.reset();
    CFileRecord& r = Read(20, kMaskScan);
    EXPECT_TRUE(r.ParseAttrs());
    EXPECT_EQ(r.GetFileAttributes(), flag);
  }
}

// The named stream comes first, but FindUnnamedData passes over it and returns the nameless one.
TEST_F(FileRecordTest, NamedStreamBeforeTheUnnamedOneIsSkipped) {
  builder.PutRecord(20, FileRecordBytes(0, {ResidentAttr(0x80, {'n'}, u"Zone.Identifier"),
                                            ResidentAttr(0x80, {'u', 'v'})}, 20));
  CFileRecord& r = Read(20, kMaskData);
  ASSERT_TRUE(r.ParseAttrs());
  EXPECT_EQ(ReadAll(r.FindUnnamedData()), (Bytes{'u', 'v'}));
}

// Setting byte 5 to 0x10 gives a length of 0x1000. Either bad length stops the walk without
// failing the parse. The name read before it is kept, and no data stream is found.
TEST_F(FileRecordTest, AttributeWalkEndsAtZeroLengthOrPastTheRecord) {
  Bytes zero = ResidentAttr(0x80, {'z'});
  zero[4] = zero[5] = zero[6] = zero[7] = 0;  // total length 0
  Bytes past = ResidentAttr(0x80, {'p'});
  past[5] = 0x10;  // total length 0x1000, beyond the 1024-byte record
  for (const Bytes& bad : {zero, past}) {
    builder.PutRecord(20, FileRecordBytes(0, {ResidentAttr(0x30, FileNameValue(5, u"kept")), bad}, 20));
    volume.reset();
    CFileRecord& r = Read(20);
    ASSERT_TRUE(r.ParseAttrs());
    std::u16string name;
    EXPECT_EQ(r.GetFileName(&name), 4);
    EXPECT_EQ(r.FindUnnamedData(), nullptr);
  }
}

// Byte 0x10 holds the value's length. A length of 255 cannot fit in the 32-byte attribute, so the
// parse fails.
TEST_F(FileRecordTest, ValueOutsideItsAttributeFailsTheParse) {
  Bytes bad = ResidentAttr(0x80, {'a', 'b'});
  bad[0x10] = 0xFF;  // value length 255 in an attribute of 32 bytes
  builder.PutRecord(20, FileRecordBytes(0, {bad}, 20));
  EXPECT_FALSE(Read(20, kMaskData).ParseAttrs());
}

// 3 clusters + 100 bytes lie in two runs of two clusters each, at 100 and 200. The 10-byte read
// from kCluster - 5 crosses a cluster boundary. A read exactly at the end succeeds with 0 bytes,
// but one byte past the end fails.
TEST_F(FileRecordTest, NonResidentReadsAcrossRunsAndPartialClusters) {
  const Bytes data = Pattern(3 * kCluster + 100, 3);
  builder.WriteClusters(100, Bytes(data.begin(), data.begin() + 2 * kCluster));
  builder.WriteClusters(200, Bytes(data.begin() + 2 * kCluster, data.end()));
  builder.PutRecord(20, FileRecordBytes(0, {NonResidentAttr(0x80, RunList({{100, 2}, {200, 2}}), 0, 3, data.size())}, 20));
  CFileRecord& r = Read(20, kMaskData);
  ASSERT_TRUE(r.ParseAttrs());
  CAttrBase* attr = r.FindUnnamedData();
  EXPECT_EQ(ReadAll(attr), data);
  uint8_t ten[10];
  uint32_t got = 0;
  ASSERT_TRUE(attr->ReadData(kCluster - 5, ten, 10, &got));
  EXPECT_EQ(got, 10u);
  EXPECT_TRUE(std::equal(ten, ten + 10, data.begin() + kCluster - 5));
  EXPECT_TRUE(attr->ReadData(data.size(), ten, 10, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_FALSE(attr->ReadData(data.size() + 1, ten, 10, &got));
}

// Cluster 0 holds real data and clusters 1..16 are sparse. The two-cluster read from 5 * kCluster
// + 17 lies wholly in the sparse run, so every byte of the 0xAA fill must become zero.
TEST_F(FileRecordTest, SparseRunsReadAsZerosFromTheirMiddle) {
  builder.WriteClusters(100, Pattern(kCluster, 9));
  builder.PutRecord(20, FileRecordBytes(0, {NonResidentAttr(0x80, RunList({{100, 1}, {-1, 16}}), 0, 16, 17 * kCluster)}, 20));
  CFileRecord& r = Read(20, kMaskData);
  ASSERT_TRUE(r.ParseAttrs());
  Bytes middle(kCluster * 2, 0xAA);
  uint32_t got = 0;
  ASSERT_TRUE(r.FindUnnamedData()->ReadData(5 * kCluster + 17, middle.data(), static_cast<uint32_t>(middle.size()), &got));
  EXPECT_EQ(got, middle.size());
  EXPECT_EQ(middle, Bytes(kCluster * 2, 0));
}

// Unlike a non-resident stream, a resident one fails a read that starts at its end.
TEST_F(FileRecordTest, ResidentReadAtItsEndFails) {
  builder.PutRecord(20, FileRecordBytes(0, {ResidentAttr(0x80, {'a'})}, 20));
  CFileRecord& r = Read(20, kMaskData);
  ASSERT_TRUE(r.ParseAttrs());
  uint8_t b;
  uint32_t got = 0;
  EXPECT_FALSE(r.FindUnnamedData()->ReadData(1, &b, 1, &got));
}

// The stated size is 2^40 bytes, but the runs cover only one cluster. A three-cluster read must
// fail rather than return bytes from beyond the runs.
TEST_F(FileRecordTest, DataSizeBeyondTheRunsFailsInsteadOfReadingGarbage) {
  builder.PutRecord(20, FileRecordBytes(0, {NonResidentAttr(0x80, RunList({{100, 1}}), 0, 0, 1ULL << 40)}, 20));
  CFileRecord& r = Read(20, kMaskData);
  ASSERT_TRUE(r.ParseAttrs());
  Bytes out(3 * kCluster);
  uint32_t got = 0;
  EXPECT_FALSE(r.FindUnnamedData()->ReadData(0, out.data(), static_cast<uint32_t>(out.size()), &got));
}

// A stream whose runs continue in extents held by extension records.
class ExtentsTest : public FileRecordTest {
 protected:
  // The 6 clusters + 10 bytes are split into three extents: two clusters at 100 in record 20, two
  // at 300 in record 21, and the rest at 500 in record 23. The name lies in record 22. The
  // attribute list names each extent by its starting cluster number in the stream, 0, 2 or 4, and
  // can list record 21 twice. Only the base extent carries the data size.
  void Build(bool duplicateEntry) {
    data = Pattern(6 * kCluster + 10, 1);
    builder.WriteClusters(100, Bytes(data.begin(), data.begin() + 2 * kCluster));
    builder.WriteClusters(300, Bytes(data.begin() + 2 * kCluster, data.begin() + 4 * kCluster));
    builder.WriteClusters(500, Bytes(data.begin() + 4 * kCluster, data.end()));
    Bytes list;
    auto add = [&](const Bytes& e) { list.insert(list.end(), e.begin(), e.end()); };
    add(AttrListEntry(0x30, 0, 22));
    add(AttrListEntry(0x80, 0, 20));
    add(AttrListEntry(0x80, 2, 21));
    if (duplicateEntry) add(AttrListEntry(0x80, 2, 21));
    add(AttrListEntry(0x80, 4, 23));
    builder.PutRecord(20, FileRecordBytes(0, {ResidentAttr(0x20, list),
                                              NonResidentAttr(0x80, RunList({{100, 2}}), 0, 1, data.size())}, 20));
    builder.PutRecord(21, FileRecordBytes(0, {NonResidentAttr(0x80, RunList({{300, 2}}), 2, 3, 0)}, 21));
    builder.PutRecord(22, FileRecordBytes(0, {ResidentAttr(0x30, FileNameValue(5, u"frag.bin"))}, 22));
    builder.PutRecord(23, FileRecordBytes(0, {NonResidentAttr(0x80, RunList({{500, 3}}), 4, 6, 0)}, 23));
  }
  Bytes data;
};

// The builder and the volume start over on each pass, so the image holds only the records from
// this Build. The stream must read back whole with or without the duplicate list entry.
TEST_F(ExtentsTest, StreamIsReadAcrossAllItsExtentsInVcnOrder) {
  for (bool duplicate : {false, true}) {
    builder = NtfsImageBuilder();
    volume.reset();
    Build(duplicate);
    CFileRecord& r = Read(20);
    ASSERT_TRUE(r.ParseAttrs());
    std::u16string name;
    EXPECT_EQ(r.GetFileName(&name), 8) << "the name lives in an extension record";
    EXPECT_EQ(ReadAll(r.FindUnnamedData()), data) << (duplicate ? "duplicate entry" : "plain");
  }
}

// The last argument gives the list entry a length of 0. Expansion stops there, and the parse
// succeeds with no data stream.
TEST_F(ExtentsTest, ZeroLengthListEntryEndsTheExpansion) {
  Bytes list = AttrListEntry(0x80, 2, 21, 0);
  builder.PutRecord(20, FileRecordBytes(0, {ResidentAttr(0x20, list)}, 20));
  CFileRecord& r = Read(20);
  EXPECT_TRUE(r.ParseAttrs());
  EXPECT_EQ(r.FindUnnamedData(), nullptr);
}

// Records 20 and 21 each list the other as holding the attribute list. The parse must end and
// succeed rather than follow them back and forth.
TEST_F(ExtentsTest, ListNamingItselfAsAListDoesNotRecurse) {
  Bytes list = AttrListEntry(0x20, 0, 21);
  builder.PutRecord(20, FileRecordBytes(0, {ResidentAttr(0x20, list)}, 20));
  builder.PutRecord(21, FileRecordBytes(0, {ResidentAttr(0x20, AttrListEntry(0x20, 0, 20))}, 21));
  EXPECT_TRUE(Read(20).ParseAttrs());
}

}  // namespace
