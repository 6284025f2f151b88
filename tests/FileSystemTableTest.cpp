// The one decision of a volume's file system, and the table of carved formats.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>

#include "app/ReasonTexts.h"
#include "app/ResultsModel.h"
#include "app/ScanSession.h"
#include "filetypes/BaseFile.h"
#include "filetypes/CarvedFormats.h"
#include "platform/MemoryDevice.h"
#include "scan/FileSystems.h"
#include "scan/ScanThread.h"
#include "support/CarvedFiles.h"
#include "support/FakeProgress.h"
#include "support/MemoryScan.h"
#include "support/FatImageBuilder.h"
#include "support/NtfsImageBuilder.h"
#include "support/Fixtures.h"
#include "support/ParamNames.h"
#include "support/Sha256.h"

namespace {

// Carved files are named after the sector they start at, so the JPEG placed here is expected back
// as pic900.jpg, the way the CarvedKinds table names sector 77's files.
constexpr size_t kPictureSector = 900;  // past the MFT and the records the builder writes

// An NTFS volume holding one deleted file, and a JPEG at a sector start of its free space.
NtfsImageBuilder NtfsWithPicture() {
  // Record 16 is built with flags 0 and a file name whose parent is record 5, plus a one-byte
  // resident data attribute.
  NtfsImageBuilder b;
  b.PutRecord(16, FileRecordBytes(0, {ResidentAttr(0x30, FileNameValue(5, u"gone.txt", 1, 1)),
                                      ResidentAttr(0x80, {'g'})}, 16));
  const Bytes jpeg = Jpeg(3000);
  // Grows the image only when it is shorter than (900 + 16) * 512 = 468,992 bytes, so the
  // 3000-byte JPEG written from byte 460,800 has room; a longer image keeps its length.
  if (b.Image().size() < (kPictureSector + 16) * 512) b.Image().resize((kPictureSector + 16) * 512);
  std::copy(jpeg.begin(), jpeg.end(), b.Image().begin() + kPictureSector * 512);
  return b;
}

// Each call builds a fresh image, so the damaged variants below change bytes without affecting one
// another.
Bytes HealthyNtfs() { return NtfsWithPicture().Image(); }
Bytes NtfsWithZeroSectorsPerCluster() {
  Bytes image = HealthyNtfs();
  // Byte 0x0D is sectors per cluster; the decision table expects the NTFS name kept, the result
  // source dropped to SourceOther and a note naming this byte and the 0 found.
  image[0x0D] = 0;
  return image;
}
// Two changed bytes in the MFT's record 0: its signature.
Bytes NtfsWithDamagedMftRecord() {
  Bytes image = HealthyNtfs();
  // Record 0 begins the MFT's cluster, so its byte offset is that cluster number times the cluster
  // size.
  const size_t record0 = NtfsImageBuilder::kMftCluster * NtfsImageBuilder::kClusterSize;
  image[record0] = 'X';
  image[record0 + 1] = 'Y';
  return image;
}
Bytes NtfsOfAnOldVersion() {
  // Built with non-default builder arguments and no file record; the table expects its version
  // check to fail with the value found.
  NtfsImageBuilder b(64, 1, 2);
  return b.Image();
}
Bytes HealthyFat32() {
  FatImageBuilder b;
  // The root in cluster 2 holds one short entry whose first byte is 0xE5, the FAT mark of a
  // deleted entry, with the archive attribute 0x20, start cluster 10 and size 100.
  b.WriteCluster(2, ShortEntry("\xE5" "ONE    TXT", 0x20, 10, 100));
  return b.Image();
}
Bytes Fat32WithZeroSectorsPerCluster() {
  Bytes image = HealthyFat32();
  // Same field as the NTFS case; the table matches only the start of the FAT note, so the value
  // text after it may change freely.
  image[0x0D] = 0;
  return image;
}
Bytes ExFatBootSector() {
  // Only the eight-byte name at offset 3 is set and every other byte stays 0, so the
  // bytes-per-sector shift at 0x6C reads 0, outside 9 to 12 (512 to 4096 bytes).
  Bytes image(64 * 1024, 0);
  std::memcpy(image.data() + 3, "EXFAT   ", 8);
  return image;
}
// No reader recognises 64 KiB of 0x3C bytes, so the scan reports an empty file-system name and a
// "No known file system" note.
Bytes NoFileSystem() { return Bytes(64 * 1024, 0x3C); }

// One row of the decision table: a builder of the image, the file-system name and result source
// the scan must settle on, and text the first note must contain.
struct DecisionCase {
  const char* what;
  Bytes (*image)();
  const char* fileSystem;
  int32_t resultSource;
  const char* note;  // a piece of the one note, or null for none
};

// Lets gtest print a failing case by its description instead of dumping its bytes.
void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.what; }

class FileSystemDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(FileSystemDecision, ChoosesTheReaderAndSaysWhy) {
  // Every row is scanned in deleted-files mode, so the rows differ only in their images.
  MemoryScan scan(GetParam().image(), ModeDeletedFiles);
  ScanSession& session = scan.session;
  EXPECT_EQ(session.fileSystem, GetParam().fileSystem);
  EXPECT_EQ(session.resultSource, GetParam().resultSource);
  // A failed check is reported as a note while the scan goes on, so the source error stays empty
  // in every row.
  EXPECT_TRUE(session.sourceError.empty()) << session.sourceError;
  if (GetParam().note == nullptr) {
    // gtest evaluates the streamed message only when the expectation fails, that is when a note
    // exists, so front() is read only from a non-empty list.
    EXPECT_TRUE(session.notes.empty()) << session.notes.front();
  } else {
    // Further notes may say what was found in the volume read raw.
    ASSERT_GE(session.notes.size(), 1u);
    // A substring search, because the row holds only a piece of the English reason; the ASSERT
    // before it stops the case before notes[0] could be read from an empty list.
    EXPECT_NE(ReasonInEnglish(session.notes[0]).find(GetParam().note), std::string::npos) << ReasonInEnglish(session.notes[0]);
  }
}

// Healthy volumes get their own result source and no note; each damaged one keeps its detected
// name, falls back to SourceOther and explains the field, offset, value found and value expected.
INSTANTIATE_TEST_SUITE_P(
    Table, FileSystemDecision,
    ::testing::Values(
        DecisionCase{"healthy NTFS", HealthyNtfs, "NTFS", SourceNtfs, nullptr},
        DecisionCase{"NTFS with 0 sectors per cluster", NtfsWithZeroSectorsPerCluster, "NTFS", SourceOther,
                     "NTFS boot sector, byte 0xd (sectors per cluster): found 0x0, expected at least 1"},
        DecisionCase{"NTFS whose MFT record 0 is damaged", NtfsWithDamagedMftRecord, "NTFS", SourceOther,
                     "FILE record 0, byte 0x0 (signature): found 0x454c5958"},
        DecisionCase{"NTFS older than 3.0", NtfsOfAnOldVersion, "NTFS", SourceOther,
                     "(NTFS version): found 0x102, expected 3.0"},
        DecisionCase{"healthy FAT32", HealthyFat32, "FAT32", SourceFat32, nullptr},
        DecisionCase{"FAT32 with 0 sectors per cluster", Fat32WithZeroSectorsPerCluster, "FAT32", SourceOther,
                     "FAT boot sector, byte 0xd (sectors per cluster)"},
        DecisionCase{"exFAT without a sector size", ExFatBootSector, "exFAT", SourceOther,
                     "exFAT boot sector, byte 0x6c (bytes per sector shift): found 0x0, expected 9 to 12"},
        DecisionCase{"no file system", NoFileSystem, "", SourceOther, "No known file system"}),
    NameFromWhat());

// A damaged MFT is when universal recovery matters most: the volume is
// carved whole instead of ending with nothing, in either mode, and the
// deleted file's own record still gives it back by name.
TEST(FileSystemDecision, DamagedNtfsIsCarvedInEveryMode) {
  // Both modes must give the same two files: the deleted record's name read from its own record,
  // and the JPEG carved from sector 900.
  for (int32_t mode : {ModeDeletedFiles, ModeUniversal}) {
    MemoryScan scan(NtfsWithDamagedMftRecord(), mode, 'D');
    ScanSession& session = scan.session;
    FakeProgress& progress = scan.progress;
    // The progress sink must see exactly one completion call in each mode, even though the MFT
    // could not be used.
    EXPECT_EQ(progress.okCalls, 1);
    std::set<std::string> names;
    for (const FoundFile& file : session.foundFiles) names.insert(file.name);
    // Names go into a set so the order they are found in does not matter; streaming mode shows
    // which pass failed.
    EXPECT_EQ(names, (std::set<std::string>{"gone.txt", "pic" + std::to_string(kPictureSector) + ".jpg"})) << mode;
    CResultsModel model(session);
    // Even for a volume carved whole, the results tree must offer its by-type node.
    ASSERT_NE(model.Tree().GetByTypeNode(), nullptr);
  }
}

// The first records fail their checks in the MFT: their copies in $MFTMirr
// are read instead, the deleted files are listed, and the scan says so.
TEST(FileSystemDecision, FirstRecordsAreReadFromTheMirrorWhenTheirMftCopyFails) {
  Bytes image = NtfsWithDamagedMftRecord();
  // With 4096-byte clusters, cluster 2 starts at byte 8192, where the mirror copy is written.
  constexpr uint64_t kMirrorCluster = 2;
  const size_t mft = NtfsImageBuilder::kMftCluster * NtfsImageBuilder::kClusterSize;
  // Only the low byte of the boot sector's $MFTMirr cluster field is written, giving the value 2.
  image[0x38] = kMirrorCluster;  // the boot sector's $MFTMirr cluster
  // Copies 4 KiB of the damaged MFT into the mirror's cluster; the broken signature travels with
  // it, so the next lines restore its first two bytes in the copy only.
  std::copy(image.begin() + mft, image.begin() + mft + 4 * 1024, image.begin() + kMirrorCluster * 4096);
  image[kMirrorCluster * 4096] = 'F';  // the mirror's record 0 is whole
  image[kMirrorCluster * 4096 + 1] = 'I';
  MemoryScan scan(image, ModeDeletedFiles);
  ScanSession& session = scan.session;
  // The whole mirror record lets the MFT walk run, so the source stays NTFS rather than
  // SourceOther, and exactly one note names the failed check and the mirror used.
  EXPECT_EQ(session.resultSource, SourceNtfs);
  ASSERT_EQ(session.foundFiles.size(), 1u);
  EXPECT_EQ(session.foundFiles[0].name, "gone.txt");
  ASSERT_EQ(session.notes.size(), 1u);
  EXPECT_EQ(ReasonInEnglish(session.notes[0]),
            "MFT record 0 fails its checks (FILE record 0, byte 0x0 (signature): found 0x454c5958, expected "
            "\"FILE\" (0x454c4946)): its copy in $MFTMirr is used");
}

// Without its $Bitmap, free space cannot be told from used: universal
// recovery searches every cluster, and says so.
TEST(FileSystemDecision, NtfsWithoutABitmapIsCarvedWhole) {
  // The healthy image is scanned unchanged; the test expects its bitmap to be unreadable, so
  // universal mode must search every cluster and say so in its only note.
  MemoryScan scan(HealthyNtfs(), ModeUniversal);
  ScanSession& session = scan.session;
  ASSERT_EQ(session.notes.size(), 1u);
  EXPECT_NE(ReasonInEnglish(session.notes[0]).find("The volume bitmap ($Bitmap) cannot be read"), std::string::npos);
  EXPECT_NE(ReasonInEnglish(session.notes[0]).find("every cluster is searched"), std::string::npos);
  size_t carved = 0;
  // Each bool adds 0 or 1; exactly one carved result is expected, the JPEG placed at sector 900.
  for (const FoundFile& f : session.foundFiles) carved += f.kind == FoundKind::Carved;
  EXPECT_EQ(carved, 1u);
}

// set::insert returns false in .second for a repeat, so these expectations fail on any duplicated
// name or result source.
TEST(FileSystemDecision, TableNamesEachFileSystemOnce) {
  std::set<std::string> names;
  std::set<int32_t> sources;
  for (const FileSystemEntry* entry : FileSystemTable()) {
    EXPECT_TRUE(names.insert(entry->name).second) << entry->name;
    EXPECT_TRUE(sources.insert(entry->resultSource).second) << entry->name;
    EXPECT_NE(entry->open, nullptr);
    // A file system that lists its files as rows reads them again, as every
    // file system of their kind does.
    if (entry->recoverable != nullptr) {
      ASSERT_NE(FileSystemOfFoundKind(entry->foundKind), nullptr) << entry->name;
      EXPECT_EQ(FileSystemOfFoundKind(entry->foundKind)->recoverable, entry->recoverable) << entry->name;
    }
  }
  // The table must hold exactly these four names; adding a file system means adding it here.
  EXPECT_EQ(names, (std::set<std::string>{"NTFS", "FAT32", "FAT", "exFAT"}));
}

// Expected properties of one carved type code: its folder name, the file name it gets at sector
// 77, its icon and its preview kind.
struct KindCase {
  int32_t typeCode;
  const char* folder;
  const char* name;  // at sector 77
  FileImage icon;
  PreviewKind preview;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.folder; }

class CarvedKinds : public ::testing::TestWithParam<KindCase> {};

// The formats keep their codes, folders, names, icons and previews.
TEST_P(CarvedKinds, KeepTheirFoldersNamesAndViews) {
  const KindCase& c = GetParam();
  // ASSERT stops the case for an unknown code, before kind is dereferenced below.
  const CarvedKind* kind = FindCarvedKind(c.typeCode);
  ASSERT_NE(kind, nullptr);
  EXPECT_STREQ(TypeFolderName(c.typeCode), c.folder);
  // Carved names join a per-type prefix, the sector and an extension, for example pic77.jpg for a
  // JPEG starting at sector 77.
  EXPECT_EQ(CarvedFileName(c.typeCode, 77), c.name);
  EXPECT_EQ(kind->icon, c.icon);
  EXPECT_EQ(kind->preview, c.preview);
}

// Prefixes, case and extensions are not uniform (Zip77.ZIP, ID_XLSX77.xlsx, pic77.tif), so each
// row pins the exact text; several picture formats share the JPEG icon.
INSTANTIATE_TEST_SUITE_P(
    Table, CarvedKinds,
    ::testing::Values(KindCase{kTypeJpg, "JPG", "pic77.jpg", kImageJpg, PreviewKind::Picture},
                      KindCase{kTypeZip, "ZIP", "Zip77.ZIP", kImageArchive, PreviewKind::ZipListing},
                      KindCase{kTypeDocx, "word", "word77.docx", kImageOther, PreviewKind::Hex},
                      KindCase{kTypeXlsx, "xlsx", "ID_XLSX77.xlsx", kImageOther, PreviewKind::Hex},
                      KindCase{kTypePptx, "ppt", "ppt77.pptx", kImageOther, PreviewKind::Hex},
                      KindCase{kTypeBmp, "BMP", "pic77.bmp", kImageBmp, PreviewKind::Picture},
                      KindCase{kTypePng, "PNG", "pic77.png", kImageJpg, PreviewKind::Picture},
                      KindCase{kTypeGif, "GIF", "pic77.gif", kImageJpg, PreviewKind::Picture},
                      KindCase{kTypeWebp, "WebP", "pic77.webp", kImageJpg, PreviewKind::Picture},
                      KindCase{kTypeHeic, "HEIC", "pic77.heic", kImageJpg, PreviewKind::HeifPicture},
                      KindCase{kTypeMp4, "MP4", "video77.mp4", kImageOther, PreviewKind::Video},
                      KindCase{kTypeMov, "MOV", "video77.mov", kImageOther, PreviewKind::Video},
                      KindCase{kType3gp, "3GP", "video77.3gp", kImageOther, PreviewKind::Video},
                      KindCase{kTypeAvi, "AVI", "video77.avi", kImageOther, PreviewKind::Video},
                      KindCase{kTypeMkv, "MKV", "video77.mkv", kImageOther, PreviewKind::Video},
                      KindCase{kTypeWebm, "WebM", "video77.webm", kImageOther, PreviewKind::Video},
                      KindCase{kTypeTiff, "TIFF", "pic77.tif", kImageJpg, PreviewKind::Picture},
                      KindCase{kTypeRaw, "RAW", "pic77.raw", kImageJpg, PreviewKind::Hex},
                      KindCase{kTypeWav, "WAV", "audio77.wav", kImageOther, PreviewKind::Hex},
                      KindCase{kTypeM4a, "M4A", "audio77.m4a", kImageOther, PreviewKind::Hex},
                      KindCase{kType7z, "7z", "archive77.7z", kImageArchive, PreviewKind::Hex},
                      KindCase{kTypeSqlite, "SQLite", "db77.sqlite", kImageOther, PreviewKind::Hex},
                      KindCase{kTypeGzip, "GZ", "archive77.gz", kImageArchive, PreviewKind::Hex},
                      KindCase{kTypeRtf, "RTF", "doc77.rtf", kImageOther, PreviewKind::Hex},
                      KindCase{kTypeOgg, "Ogg", "audio77.ogg", kImageOther, PreviewKind::Hex},
                      KindCase{kTypePdf, "PDF", "doc77.pdf", kImageOther, PreviewKind::Hex},
                      KindCase{kTypeDoc, "DOC", "doc77.doc", kImageOther, PreviewKind::Hex},
                      KindCase{kTypeXls, "XLS", "sheet77.xls", kImageOther, PreviewKind::Hex},
                      KindCase{kTypePpt, "PPT97", "slides77.ppt", kImageOther, PreviewKind::Hex},
                      KindCase{kTypeMsg, "MSG", "mail77.msg", kImageOther, PreviewKind::Hex},
                      KindCase{kTypeOle, "OLE", "file77.ole", kImageOther, PreviewKind::Hex},
                      KindCase{kTypeMp3, "MP3", "audio77.mp3", kImageOther, PreviewKind::Hex},
                      KindCase{kTypeFlac, "FLAC", "audio77.flac", kImageOther, PreviewKind::Hex},
                      KindCase{kTypeRar, "RAR", "archive77.rar", kImageArchive, PreviewKind::Hex},
                      KindCase{kTypeOdt, "ODT", "doc77.odt", kImageOther, PreviewKind::ZipListing},
                      KindCase{kTypeOds, "ODS", "sheet77.ods", kImageOther, PreviewKind::ZipListing},
                      KindCase{kTypeOdp, "ODP", "slides77.odp", kImageOther, PreviewKind::ZipListing},
                      KindCase{kTypeEpub, "EPUB", "book77.epub", kImageOther, PreviewKind::ZipListing},
                      KindCase{kTypeJar, "JAR", "archive77.jar", kImageArchive, PreviewKind::ZipListing},
                      KindCase{kTypeApk, "APK", "app77.apk", kImageArchive, PreviewKind::ZipListing},
                      KindCase{kTypePsd, "PSD", "pic77.psd", kImageJpg, PreviewKind::Hex},
                      KindCase{kTypeVsdx, "VSDX", "drawing77.vsdx", kImageOther, PreviewKind::ZipListing},
                      KindCase{kTypeXps, "XPS", "doc77.xps", kImageOther, PreviewKind::ZipListing},
                      KindCase{kTypeIco, "ICO", "pic77.ico", kImageJpg, PreviewKind::Picture},
                      KindCase{kTypeAmr, "AMR", "audio77.amr", kImageOther, PreviewKind::Hex},
                      KindCase{kTypeDv, "DV", "video77.dv", kImageOther, PreviewKind::Video},
                      KindCase{kTypeMxf, "MXF", "video77.mxf", kImageOther, PreviewKind::Video},
                      KindCase{kTypePst, "PST", "mail77.pst", kImageOther, PreviewKind::Hex},
                      KindCase{kTypeText, "TXT", "doc77.txt", kImageOther, PreviewKind::Hex},
                      KindCase{kTypeCr3, "CR3", "pic77.cr3", kImageJpg, PreviewKind::Hex}),
    NameFromIndex());

// Each format must have at least one start to be found by, and no type code may appear in two
// kinds, whichever format holds them.
TEST(CarvedFormatTable, EveryTypeCodeHasOneKindAndUnknownCodesNone) {
  std::set<int32_t> codes;
  for (const CarvedFormat& format : CarvedFormatTable()) {
    EXPECT_FALSE(format.starts.empty()) << format.name;
    for (const CarvedKind& kind : format.kinds) EXPECT_TRUE(codes.insert(kind.typeCode).second) << kind.folder;
  }
  // The number of distinct codes must equal the value of kTypeCr3, so a new type code means
  // changing this check.
  EXPECT_EQ(codes.size(), static_cast<size_t>(kTypeCr3));
  // 0, 99 and -1 lie outside the table: lookups give null and the name functions give empty text
  // rather than failing.
  EXPECT_EQ(FindCarvedKind(0), nullptr);
  EXPECT_EQ(FindCarvedKind(99), nullptr);
  EXPECT_EQ(CarvedFileName(99, 1), "");
  EXPECT_STREQ(TypeFolderName(-1), "");
}

// A start is recognised from the table, and a start whose analyser refuses
// it falls through to the next format's.
TEST(CarvedFormatTable, CreatesTheAnalyserOfTheStartFound) {
  Bytes sector(512, 0);
  // An all-zero sector matches no format's start, so no analyser is created.
  EXPECT_EQ(CreateCarvedFile(sector, 0, 512, nullptr), nullptr);
  const Bytes jpeg = Jpeg(100);
  std::copy(jpeg.begin(), jpeg.end(), sector.begin());
  EXPECT_NE(CreateCarvedFile(sector, 0, 512, nullptr), nullptr);
  sector[6] = 'X';  // not JFIF: refused by the JPEG analyser, and no other format starts so
  EXPECT_EQ(CreateCarvedFile(sector, 0, 512, nullptr), nullptr);
  // A one-byte span is shorter than any start, so even the JPEG's first byte yields nothing.
  EXPECT_EQ(CreateCarvedFile(ByteSpan(sector.data(), 1), 0, 512, nullptr), nullptr);
}

}  // namespace

namespace {

// A RAW volume: its boot sector zeroed, its file system's backup damaged or not.
struct BackupCase {
  // what names the case in output; image is a fixture file name, and note is the text the first
  // note must begin with.
  const char* what;
  const char* image;
  uint64_t damagedByte;  // a byte of the backup changed; 0 for none
  const char* fileSystem;
  const char* note;
};
void PrintTo(const BackupCase& c, std::ostream* os) { *os << c.what; }
class BootBackups : public ::testing::TestWithParam<BackupCase> {};

// Read through the backup when it holds together, with a note; carved as a
// volume of no known file system when its checks fail.
TEST_P(BootBackups, ReadAVolumeThroughItsBackupOnlyWhenItHolds) {
  const BackupCase& c = GetParam();
  // An empty result means the fixture could not be read, and ASSERT stops the case before the
  // index below is used.
  Bytes image = ReadWholeFile(FixturePath(c.image));
  ASSERT_FALSE(image.empty());
  // XOR with 1 flips the lowest bit of one byte, which changes it whatever its value.
  if (c.damagedByte != 0) image[c.damagedByte] ^= 0x01;
  MemoryScan scan(std::move(image), ModeDeletedFiles, 'R');
  ScanSession& session = scan.session;
  EXPECT_EQ(session.fileSystem, c.fileSystem);
  ASSERT_FALSE(session.notes.empty());
  // rfind starting at position 0 can match only at 0, so this checks that the note begins with the
  // expected text.
  EXPECT_EQ(ReasonInEnglish(session.notes[0]).rfind(c.note, 0), 0u) << ReasonInEnglish(session.notes[0]);
  EXPECT_EQ(session.unreadableSectors, 0u) << "the search reads nothing it must count";
}

// The backups lie at 16776704 = 16,777,216 - 512 for NTFS, at 3072 = 6 * 512 for FAT32 and at 6144
// = 12 * 512 for exFAT; the damaged rows add 0x28 to the NTFS copy, and 9 sectors plus 40 bytes
// (byte 10,792) to the exFAT region.
INSTANTIATE_TEST_SUITE_P(
    Table, BootBackups,
    ::testing::Values(
        BackupCase{"ntfs_last_sector", "ntfs-raw.img", 0, "NTFS",
                   "NTFS volume whose boot sector names no file system: read through the backup at byte 16776704"},
        BackupCase{"fat32_sector_6", "fat32-raw.img", 0, "FAT32",
                   "FAT32 volume whose boot sector names no file system: read through the backup at byte 3072"},
        BackupCase{"exfat_backup_region", "exfat-raw.img", 0, "exFAT",
                   "exFAT volume whose boot sector names no file system: read through the backup at byte 6144"},
        // Its total sectors no longer name the sector it lies in.
        BackupCase{"ntfs_copy_that_names_another_place", "ntfs-raw.img", 16776704 + 0x28, "",
                   "No known file system"},
        // A byte of its OEM parameters changed: the region's checksum fails.
        BackupCase{"exfat_region_whose_checksum_fails", "exfat-raw.img", 9 * 512 + 12 * 512 + 40, "",
                   "No known file system"}),
    NameFromWhat());

}  // namespace
