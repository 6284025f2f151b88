/*
 * Tests how deleted files are found from the NTFS file records and given folder paths. The
 * EnsureDirectoryPath tests work on a bare ScanSession's directories map: each call walks a
 * reference up through parentRef and sets onPath on every entry it meets, adding numbered
 * placeholders for missing parents. MftScanTest builds a small volume with NtfsImageBuilder, puts
 * it behind an in-memory device and runs ScanThreadProc. The later tests cover a non-NTFS boot
 * sector, a drive that cannot be opened, and a universal scan cancelled when carving begins.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/ScanSession.h"
#include "platform/MemoryDevice.h"
#include "ntfs/FileRecord.h"
#include "platform/Drives.h"
#include "scan/ScanThread.h"
#include "support/FakeProgress.h"
#include "support/Fixtures.h"
#include "support/NtfsImageBuilder.h"

namespace {

// Drive letter for the session only; the scan reads from the memory device that Scan sets.
constexpr char kLetter = 'Q';

// deleted defaults to 1, so a directory made here counts as deleted unless a caller passes 0.
DirectoryInfo Dir(uint64_t parent, const char* name, uint8_t deleted = 1) {
  return DirectoryInfo{deleted, parent, name, 0};
}

TEST(EnsureDirectoryPath, MarksTheChainUpToTheRoot) {
  ScanSession s;
  s.directories[30] = Dir(5, "a");
  s.directories[31] = Dir(30, "b");
  // 7ULL << 48 puts 7 in the top 16 bits and leaves 31 in the low 48, so the walk still reaches
  // entries 31 and 30.
  EnsureDirectoryPath(s, 31 | (7ULL << 48));  // the sequence number takes no part
  EXPECT_EQ(s.directories[30].onPath, 1);
  EXPECT_EQ(s.directories[31].onPath, 1);
  EXPECT_EQ(s.placeholderCount, 0u);
}

TEST(EnsureDirectoryPath, MissingParentsGetNumberedPlaceholders) {
  ScanSession s;
  s.directories[30] = Dir(40, "a");  // 40 is gone
  EnsureDirectoryPath(s, 30);
  // Placeholders take their numbers in the order they are made: 40 becomes dir1 with parent 0,
  // then 41 becomes dir2.
  EnsureDirectoryPath(s, 41);
  // 41 already has an entry by now, so no third placeholder is made and the count stays at 2.
  EnsureDirectoryPath(s, 41);  // a second file in the same missing folder
  ASSERT_EQ(s.placeholderCount, 2u);
  EXPECT_EQ(s.directories[40].name, "dir1");
  EXPECT_EQ(s.directories[40].parentRef, 0u);
  EXPECT_EQ(s.directories[41].name, "dir2");
}

TEST(EnsureDirectoryPath, ReferenceZeroBecomesItsOwnParent) {
  ScanSession s;
  // An empty map gains an entry for 0 that is its own parent.
  EnsureDirectoryPath(s, 0);
  ASSERT_EQ(s.directories.count(0), 1u);
  EXPECT_EQ(s.directories[0].parentRef, 0u);
}

TEST(EnsureDirectoryPath, ParentCycleEndsAfterOneLapUnderTheFoundFiles) {
  ScanSession s;
  // 30 and 31 name each other as parents, so the upward walk would never reach the root.
  s.directories[30] = Dir(31, "a");
  s.directories[31] = Dir(30, "b");
  EnsureDirectoryPath(s, 30);
  EXPECT_EQ(s.directories[30].onPath, 1);
  EXPECT_EQ(s.directories[31].onPath, 1);
  EXPECT_EQ(s.placeholderCount, 0u);
  // The cycle is cut where it closes, so its files are shown under 找到的文件.
  EXPECT_EQ(s.directories[30].parentRef, kPlaceholderParentId);
  // 31 keeps 30 as its parent; only the entry where the cycle closed was cut.
  EnsureDirectoryPath(s, 31);  // a second file there changes nothing more
  EXPECT_EQ(s.directories[31].parentRef, 30u);
}

// A volume holding: live dir 16 "live" (root), deleted dir 17 "gone" holding
// deleted 18 "x.txt"; deleted 19 "orphan" whose parent 40 is not a directory;
// live file 20; compressed deleted file 21 (listed: it is read through its
// compression units); unnamed deleted record 22.
NtfsImageBuilder MixedVolume() {
  NtfsImageBuilder b;
  // Resident attribute 0x30 holding a file name that points at the given parent.
  auto fileName = [](uint64_t parent, const char16_t* name) { return ResidentAttr(0x30, FileNameValue(parent, name, 1, 1)); };
  // The last argument to FileRecordBytes is the record's own number, matching the slot it is put
  // in.
  b.PutRecord(16, FileRecordBytes(kRecordInUse | kRecordIsDirectory, {fileName(5, u"live")}, 16));
  b.PutRecord(17, FileRecordBytes(kRecordIsDirectory, {fileName(16, u"gone")}, 17));
  b.PutRecord(18, FileRecordBytes(0, {ResidentAttr(0x10, StdInfoValue(0x01D5000000000000)), fileName(17, u"x.txt"), ResidentAttr(0x80, {'x'})}, 18));
  b.PutRecord(19, FileRecordBytes(0, {fileName(40, u"orphan")}, 19));
  b.PutRecord(20, FileRecordBytes(kRecordInUse, {fileName(16, u"alive.txt")}, 20));
  b.PutRecord(21, FileRecordBytes(0, {ResidentAttr(0x10, StdInfoValue(0, kFileCompressed)), fileName(16, u"packed")}, 21));
  b.PutRecord(22, FileRecordBytes(0, {ResidentAttr(0x80, {'?'})}, 22));
  b.PutRecord(40, FileRecordBytes(kRecordInUse, {fileName(5, u"notadir")}, 40));
  return b;
}

class MftScanTest : public ::testing::Test {
 protected:
  // Each call replaces the session, so the tests never share results; the device reads the
  // builder's image.
  void Scan(const NtfsImageBuilder& b, FakeProgress& progress, int32_t mode = ModeDeletedFiles) {
    session = std::make_unique<ScanSession>();
    session->selectedDrive = kLetter;
    session->device = std::make_shared<CMemoryDevice>(b.Share());
    session->recoveryMode = mode;
    ScanThreadProc(progress, *session);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const FoundFile& f : session->foundFiles) names.push_back(f.name);
    return names;
  }
  std::unique_ptr<ScanSession> session;
};

TEST_F(MftScanTest, CollectsDeletedFilesAndTheirFolders) {
  FakeProgress progress;
  Scan(MixedVolume(), progress);
  EXPECT_EQ(progress.okCalls, 1);
  EXPECT_EQ(session->resultSource, SourceNtfs);
  // Order follows the record numbers 18, 19, 21; 20 is in use and 22 has no name, so neither is
  // listed.
  EXPECT_EQ(Names(), (std::vector<std::string>{"x.txt", "orphan", "packed"}));
  const FoundFile& x = session->foundFiles[0];
  EXPECT_EQ(x.id, 18u);
  EXPECT_EQ(x.size, 1u);
  EXPECT_EQ(x.utcTime, 0x01D5000000000000u);
  // Pruned to the directories on some path, plus the placeholder for 40.
  ASSERT_EQ(session->directories.size(), 3u);
  EXPECT_EQ(session->directories.at(16).deleted, 0);
  EXPECT_EQ(session->directories.at(17).deleted, 1);
  EXPECT_EQ(session->directories.at(40).name, "dir1");
  EXPECT_EQ(progress.total, 64u);
  EXPECT_EQ(progress.positions.back(), 64u);
  EXPECT_EQ(progress.phases.front(), ScanPhase::ReadingRecords);
}

TEST_F(MftScanTest, CancelStillBuildsPathsButDoesNotCloseTheDialog) {
  // Given 1, the fake reports a cancel; the paths are still built, but the dialog is not closed
  // with OK.
  FakeProgress progress(1);
  Scan(MixedVolume(), progress);
  EXPECT_EQ(progress.okCalls, 0);
  for (const auto& [key, dir] : session->directories) EXPECT_EQ(dir.onPath, 1) << key;
}

TEST_F(MftScanTest, VolumeWithNoUserRecordsEndsWithOk) {
  FakeProgress progress;
  Scan(NtfsImageBuilder(16), progress);
  EXPECT_EQ(progress.okCalls, 1);
  EXPECT_TRUE(session->foundFiles.empty());
  EXPECT_TRUE(session->directories.empty());
}

TEST_F(MftScanTest, NonNtfsDriveFallsBackToTheSignatureScan) {
  NtfsImageBuilder b;
  // Writing another name over the name field at offset 3 makes the boot sector fail the NTFS
  // check.
  std::memcpy(b.Image().data() + 3, "MSDOS5.0", 8);
  FakeProgress progress;
  Scan(b, progress);
  EXPECT_EQ(progress.okCalls, 1);
  EXPECT_NE(session->resultSource, SourceNtfs);
  EXPECT_TRUE(session->foundFiles.empty());
}

TEST_F(MftScanTest, DriveThatCannotBeOpenedIsReported) {
  session = std::make_unique<ScanSession>();
  // No device is set and '#' is no drive, so opening fails and the reason lands in sourceError.
  session->selectedDrive = '#';
  FakeProgress progress;
  ScanThreadProc(progress, *session);
  EXPECT_FALSE(session->sourceError.empty());
}

// Cancelled as soon as carving starts, in universal mode on NTFS: the MFT
// walk came first, so every deleted file is there with its name.
class CancelWhenCarvingStarts : public FakeProgress {
 public:
  void SetPhase(ScanPhase phase) override {
    FakeProgress::SetPhase(phase);
    // The Preparing phase is taken as the start of carving; setting cancelled here stops the scan
    // before any unit is carved.
    if (phase == ScanPhase::Preparing) cancelled = true;
  }
};

TEST(NtfsUniversalScan, ACancelWhileCarvingKeepsEveryNamedFile) {
  std::string error;
  std::vector<char> letters;
  // The image is mounted as drive Q for this test and released by ForgetDrive once the scan ends.
  ASSERT_TRUE(RegisterImage(FixturePath("ntfs-sample.img") + "=Q", &error, nullptr, &letters)) << error;
  ScanSession session;
  session.selectedDrive = 'Q';
  ASSERT_TRUE(OpenSelectedDrive(session, &error)) << error;
  session.recoveryMode = ModeUniversal;
  CancelWhenCarvingStarts progress;
  ScanThreadProc(progress, session);
  ForgetDrive('Q');
  EXPECT_TRUE(progress.cancelled);
  size_t deleted = 0;
  for (const ManifestEntry& e : LoadManifest("ntfs-sample.img")) deleted += e.state == "deleted" ? 1 : 0;
  size_t named = 0;
  // Only Ntfs-kind entries count, so files found by carving cannot make up the number of deleted
  // files in the manifest.
  for (const FoundFile& f : session.foundFiles) named += f.kind == FoundKind::Ntfs ? 1 : 0;
  EXPECT_EQ(named, deleted);
  EXPECT_TRUE(session.carvedFiles.empty()) << "the carving was cancelled before it began";
}

}  // namespace
