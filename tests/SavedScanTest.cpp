// Scans saved to a file and opened again without scanning: every fixture's
// findings listed and recovered byte for byte from the saved file, and a
// saved scan refused for another drive. Scans cut off and gone on with end
// as the scan never cut off.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/ReasonTexts.h"
#include "app/Recovery.h"
#include "app/SavedScan.h"
#include "platform/FileOutput.h"
#include "fat32/Folder.h"
#include "scan/fat32/FatScan.h"
#include "scan/ntfs/NtfsScan.h"
#include "filetypes/BaseFile.h"
#include "support/FixtureSession.h"
#include "support/ManifestCheck.h"

namespace {

class SavedScan : public ::testing::TestWithParam<FixtureCase> {};

// What a fresh scan finds, saved and opened again, comes back as the manifest says.
TEST_P(SavedScan, IsOpenedAgainAndRecoveredByteForByte) {
  if (!CanSaveScans()) GTEST_SKIP() << "this build has no SQLite";
  const FixtureCase& c = GetParam();
  const std::string file = MakeTempFolder() + "/scan.marovi";
  char letter = 0;
  {
    FixtureSession fx(c, 'S', false);
    letter = fx.session.selectedDrive;
    std::string error;
    ASSERT_TRUE(SaveScan(fx.session, file, &error)) << error;
  }
  std::string error;
  std::vector<char> letters;
  ASSERT_TRUE(RegisterImage(FixturePath(c.image) + "=S", &error, nullptr, &letters)) << error;
  ScanSession session;
  session.selectedDrive = letter;
  ASSERT_TRUE(OpenSelectedDrive(session, &error)) << error;
  ASSERT_TRUE(LoadScan(session, file, &error)) << error;
  EXPECT_EQ(session.recoveryMode, c.mode);
  EXPECT_EQ(session.resultSource, c.source);
  CResultsModel model(session);
  model.ClickNodeCheckBox(model.Tree().GetDriveNode());
  const std::string target = MakeTempFolder();
  const RecoveryReport report = CRecovery(model).RecoverChecked(target);
  EXPECT_EQ(report.failed, 0u) << (report.failures.empty() ? "" : report.failures[0]);
  const size_t expected = ExpectRecoveredAsManifest(report.rootPath, c) + CountListedInPart(c);
  EXPECT_EQ(report.written, expected);
  for (char l : letters) ForgetDrive(l);
}

INSTANTIATE_TEST_SUITE_P(Images, SavedScan, ::testing::ValuesIn(kFixtureCases),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.what); });
INSTANTIATE_TEST_SUITE_P(Partitions, SavedScan, ::testing::ValuesIn(kPartitionCases),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.what); });

TEST(SavedScans, AreRefusedForAnotherDrive) {
  if (!CanSaveScans()) GTEST_SKIP() << "this build has no SQLite";
  const std::string file = MakeTempFolder() + "/scan.marovi";
  {
    FixtureSession fx("ntfs-sample.img", 'S', ModeDeletedFiles, false);
    std::string error;
    ASSERT_TRUE(SaveScan(fx.session, file, &error)) << error;
  }
  FixtureSession other("fat32-sample.img", 'S', ModeDeletedFiles, false);
  ScanSession session;
  session.selectedDrive = other.session.selectedDrive;
  std::string error;
  ASSERT_TRUE(OpenSelectedDrive(session, &error)) << error;
  EXPECT_FALSE(LoadScan(session, file, &error));
  EXPECT_NE(ReasonInEnglish(error).find("another drive"), std::string::npos) << error;
  EXPECT_TRUE(session.foundFiles.empty());
  // Nor is anything that is no scan file opened.
  EXPECT_FALSE(LoadScan(session, FixturePath("ntfs-sample.img"), &error));
}

}  // namespace

namespace {

// Saves at every point the scan could go on from, in runs short enough that
// a small image has many, and keeps a copy of the file as each point left it.
class CSnapshotSaver : public CScanSaver {
 public:
  // About sixteen runs of the device's sectors.
  CSnapshotSaver(const ScanSession& session, const std::string& path) : CScanSaver(session, path, 0), m_path(path) {
    DiskGeometry geometry;
    if (session.device && session.device->GetGeometry(&geometry)) {
      m_runSectors = static_cast<uint32_t>(std::clamp<uint64_t>(geometry.diskSize / 512 / 16, 64, 40000));
    }
  }
  uint32_t MaxRunSectors() const override { return m_runSectors; }
  bool Due() override { return true; }
  void Take(const ScanCheckpoint& at, const std::vector<std::unique_ptr<CBaseFile>>& carved,
            const ScanResults& results) override {
    CScanSaver::Take(at, carved, results);
    const std::string copy = m_path + "." + std::to_string(snapshots.size());
    std::ifstream in(m_path, std::ios::binary);
    std::ofstream(copy, std::ios::binary) << in.rdbuf();
    snapshots.push_back(copy);
  }
  std::vector<std::string> snapshots;

 private:
  std::string m_path;
  uint32_t m_runSectors = 64;
};

// Everything a scan found, in the order found, as lines to compare.
std::vector<std::string> Findings(const ScanSession& s) {
  std::vector<std::string> lines;
  for (const std::string& note : s.notes) lines.push_back("note " + note);
  for (const auto& [id, dir] : s.directories) lines.push_back("dir " + std::to_string(id) + " " + dir.name);
  for (const FoundFile& f : s.foundFiles) {
    lines.push_back("file " + f.name + " " + std::to_string(f.size) + " " + std::to_string(f.parentRef) + " " +
                    std::to_string(f.id) + " " + std::to_string(static_cast<int>(f.kind)));
  }
  for (const auto& c : s.carvedFiles) {
    std::string line = "carved " + std::to_string(c->typeCode) + " " + std::to_string(c->firstSector) + "-" +
                       std::to_string(c->lastSector) + ":" + std::to_string(c->lastByteIndex);
    for (const SectorRun& run : c->pieces) {
      line += ' ';
      line += std::to_string(run.first);
      line += '+';
      line += std::to_string(run.count);
    }
    if (c->checkedWhileScanned) line += " checked " + std::to_string(static_cast<int>(c->checkedWhileScanned->verdict));
    lines.push_back(line);
  }
  if (const NtfsScanState* ntfs = StateIfAny<NtfsScanState>(s)) {
    for (const FormerRecord& r : ntfs->formerRecords) lines.push_back("record " + std::to_string(r.volume) + " " + std::to_string(r.at));
  }
  const FatScanState* fat = StateIfAny<FatScanState>(s);
  if (fat != nullptr) {
    for (const auto& folder : fat->foundFolders) lines.push_back("folder " + std::to_string(folder->GetFirstCluster()));
  }
  for (const WalkedData& w : s.walkedData) {
    if (w.checkedWhileScanned) lines.push_back("walked " + std::to_string(w.scannedVerdict) + " " + s.walkedTexts[w.scannedWhy]);
  }
  lines.push_back("unreadable " + std::to_string(s.unreadableSectors));
  return lines;
}

// Opens a fixture's drive in a session of its own; the letter is forgotten with it.
struct OpenFixture {
  OpenFixture(const FixtureCase& c, char letter) : letter(letter) {
    std::string error;
    std::vector<char> letters;
    EXPECT_TRUE(RegisterImage(FixturePath(c.image) + "=" + std::string(1, letter), &error, nullptr, &letters)) << error;
    session.selectedDrive = letter;
    for (char l : letters) {
      DriveInfo drive;
      if (FindDrive(l, &drive) && drive.partition == c.partition) session.selectedDrive = l;
    }
    EXPECT_TRUE(OpenSelectedDrive(session, &error)) << error;
    session.recoveryMode = c.mode;
  }
  ~OpenFixture() { ForgetDrive(letter); }
  char letter;
  ScanSession session;
  FakeProgress progress;
};

class ResumedScan : public ::testing::TestWithParam<FixtureCase> {};

// A scan cut off at any point it saved, and gone on with from there, ends
// with what the scan that was never cut off found, in the same order.
TEST_P(ResumedScan, EndsAsTheScanNeverCutOff) {
  if (!CanSaveScans()) GTEST_SKIP() << "this build has no SQLite";
  const FixtureCase& c = GetParam();
  const std::string file = MakeTempFolder() + "/scan.marovi";
  std::vector<std::string> whole;
  std::vector<std::string> snapshots;
  {
    OpenFixture fx(c, 'S');
    CSnapshotSaver saver(fx.session, file);
    fx.session.checkpoints = &saver;
    ScanThreadProc(fx.progress, fx.session);
    EXPECT_EQ(saver.Error(), "");
    whole = Findings(fx.session);
    snapshots = saver.snapshots;
  }
  if (snapshots.empty()) GTEST_SKIP() << "the scan searches no free space here";
  // The first, the last and a few between.
  const size_t step = std::max<size_t>(1, snapshots.size() / 4);
  for (size_t k = 0; k < snapshots.size(); k += (k + 1 == snapshots.size() || k + step < snapshots.size()) ? step : snapshots.size() - 1 - k) {
    SCOPED_TRACE("gone on from point " + std::to_string(k) + " of " + std::to_string(snapshots.size()));
    OpenFixture fx(c, 'S');
    std::string error;
    ASSERT_TRUE(PrepareResume(fx.session, snapshots[k], &error)) << error;
    CSnapshotSaver saver(fx.session, file + ".resumed");
    fx.session.checkpoints = &saver;
    ScanThreadProc(fx.progress, fx.session);
    EXPECT_EQ(Findings(fx.session), whole);
    if (k + 1 == snapshots.size()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Images, ResumedScan, ::testing::ValuesIn(kFixtureCases),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.what); });

// What a scan cut off had found is listed when its file is opened, with a
// note that it did not end; going on with a scan that ended is refused.
TEST(SavedScans, ACutOffScanListsWhatItFoundAndOnlyItGoesOn) {
  if (!CanSaveScans()) GTEST_SKIP() << "this build has no SQLite";
  const FixtureCase c{"cut", "media-carve.img", ModeUniversal, SourceOther};
  const std::string file = MakeTempFolder() + "/scan.marovi";
  std::vector<std::string> snapshots;
  {
    OpenFixture fx(c, 'S');
    CSnapshotSaver saver(fx.session, file);
    fx.session.checkpoints = &saver;
    ScanThreadProc(fx.progress, fx.session);
    snapshots = saver.snapshots;
    std::string error;
    ASSERT_TRUE(SaveScan(fx.session, file, &error)) << error;
  }
  ASSERT_GE(snapshots.size(), 2u);
  OpenFixture fx(c, 'S');
  std::string error;
  ASSERT_TRUE(LoadScan(fx.session, snapshots[snapshots.size() / 2], &error)) << error;
  EXPECT_TRUE(fx.session.scanInterrupted);
  EXPECT_NE(std::find(fx.session.notes.begin(), fx.session.notes.end(), kUnfinishedScanNote), fx.session.notes.end());
  EXPECT_FALSE(fx.session.carvedFiles.empty());
  ScanSession ended;
  ended.selectedDrive = fx.session.selectedDrive;
  ASSERT_TRUE(OpenSelectedDrive(ended, &error)) << error;
  EXPECT_FALSE(PrepareResume(ended, file, &error));
  EXPECT_NE(ReasonInEnglish(error).find("ran to its end"), std::string::npos) << error;
}

}  // namespace
