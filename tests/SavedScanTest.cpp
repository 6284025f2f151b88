// Scans saved to a file and opened again without scanning: every fixture's
// findings listed and recovered byte for byte from the saved file, and a
// saved scan refused for another drive.

#include <gtest/gtest.h>

#include "app/Recovery.h"
#include "app/SavedScan.h"
#include "platform/FileOutput.h"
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
  EXPECT_NE(error.find("another drive"), std::string::npos) << error;
  EXPECT_TRUE(session.foundFiles.empty());
  // Nor is anything that is no scan file opened.
  EXPECT_FALSE(LoadScan(session, FixturePath("ntfs-sample.img"), &error));
}

}  // namespace
