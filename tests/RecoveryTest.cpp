/*
 * Tests of writing recovered files to a target folder. A fixture image is scanned, or a small NTFS
 * volume is built in memory and scanned; a CResultsModel is made over the session; boxes are
 * ticked through ClickNodeCheckBox or ClickRowCheckBox; then CRecovery(model) writes the files and
 * returns a RecoveryReport. The tests then compare the report's counts, paths and CSV rows with
 * what is really on the disk. They cover name clashes, separators in names, links and files
 * already in the target, a record reused after the scan, a missing or full target, cancelling, and
 * names shortened to fit the file system's limit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/ScanSession.h"
#include "platform/MemoryDevice.h"
#include "app/PathNames.h"
#include "app/ReasonTexts.h"
#include "app/Recovery.h"
#include "platform/FileOutput.h"
#include "platform/Text.h"
#include "ntfs/FileRecord.h"
#include "platform/Drives.h"
#include "scan/ScanThread.h"
#include "support/FakeProgress.h"
#include "support/MemoryScan.h"
#include "support/FillingTarget.h"
#include "support/FixtureCases.h"
#include "support/FixtureSession.h"
#include "support/ManifestCheck.h"
#include "support/ParamNames.h"
#include "support/NtfsImageBuilder.h"
#include "support/Sha256.h"

namespace fs = std::filesystem;

namespace {

// The files a run wrote, the report left out.
size_t CountFiles(const std::string& folder) {
  // Only files whose own name is exactly kRecoveryReportName are skipped, at any depth. A report
  // written under another name is counted, as the two-run test below expects. The bool adds 1 or
  // 0.
  size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(PathOf(folder))) {
    n += e.is_regular_file() && e.path().filename() != PathOf(kRecoveryReportName);
  }
  return n;
}

// The report's rows after its headings, as a spreadsheet reads
// them: a quoted field may hold commas, line breaks and doubled quotes.
std::vector<std::vector<std::string>> ReportRows(const std::string& path) {
  // The file must start with a UTF-8 byte order mark, the headings and CRLF. EXPECT rather than
  // ASSERT lets parsing go on, and std::min keeps the start index inside a file shorter than the
  // headings.
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  const std::string text(bytes.begin(), bytes.end());
  const std::string headings = "\xEF\xBB\xBF" + std::string(kReportHeadings) + "\r\n";
  EXPECT_EQ(text.compare(0, headings.size(), headings), 0) << text.substr(0, 200);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = std::min(headings.size(), text.size()); i < text.size(); ++i) {
    const char c = text[i];
    // Inside quotes, a doubled quote stands for one literal quote, and the second one is skipped:
    // "a""b" reads as a"b.
    if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      // A single quote only switches quoting on or off and is not stored, so "x,y" gives the field
      // x,y.
      quoted = !quoted;
    } else if (!quoted && c == ',') {
      fields.emplace_back();
    } else if (!quoted && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.push_back(std::move(fields));
      // The next row starts with one empty field, so an empty line still yields a row of one
      // field.
      fields.assign(1, {});
      ++i;
    } else {
      fields.back() += c;
    }
  }
  return rows;
}

class FixtureRecovery : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureRecovery, EverythingCheckedComesBackByteForByte) {
  const FixtureCase& c = GetParam();
  FixtureSession fx(c, 'T');
  CResultsModel& m = *fx.model;
  // Ticking the drive node ticks the whole tree, so every file the scan found is recovered.
  m.ClickNodeCheckBox(m.Tree().GetDriveNode());
  const std::string target = MakeTempFolder();
  RecoveryReport report = CRecovery(m).RecoverChecked(target);
  EXPECT_FALSE(report.refused);
  EXPECT_EQ(report.failed, 0u) << (report.failures.empty() ? "" : report.failures[0]);
  // The run writes under a folder named after the scanned drive's letter followed by "盘恢复的文件",
  // placed directly in the target.
  EXPECT_EQ(report.rootPath, target + kPathSeparator + fx.session.selectedDrive + "盘恢复的文件");
  // The expected count is the sum of what ExpectRecoveredAsManifest and CountListedInPart return,
  // and it must match both the report and the files on the disk.
  const size_t expected = ExpectRecoveredAsManifest(report.rootPath, c) + CountListedInPart(c);
  EXPECT_EQ(report.written, expected);
  EXPECT_EQ(CountFiles(report.rootPath), expected);
  // The report lists every file written, with the digests of what is on the disk.
  ASSERT_EQ(report.reportPath, report.rootPath + kPathSeparator + kRecoveryReportName);
  // Rows come back in the order of report.files. Column 1 is the name, 2 the size, 3 the condition
  // caption, 4 the status, 5 the SHA-256 of the written file, 6 a 32-character field, 7 the path
  // relative to the root folder and 8 the reason in Chinese.
  const auto rows = ReportRows(report.reportPath);
  ASSERT_EQ(rows.size(), report.files.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 10u);
    EXPECT_EQ(rows[i][1], report.files[i].name);
    EXPECT_EQ(rows[i][2], std::to_string(report.files[i].size));
    EXPECT_EQ(rows[i][4], "已恢复");
    EXPECT_EQ(rows[i][5], Sha256OfFile(report.files[i].path)) << report.files[i].path;
    EXPECT_EQ(report.rootPath + kPathSeparator + rows[i][7], report.files[i].path);
    EXPECT_EQ(rows[i][6].size(), 32u);
    EXPECT_EQ(rows[i][3], ConditionCaption(report.files[i].condition));
    EXPECT_NE(rows[i][3], "");
    EXPECT_EQ(rows[i][8], report.files[i].conditionWhy.empty() ? "" : ReasonInChinese(report.files[i].conditionWhy));
  }
}

// A partly overwritten file is written, and the report says which part of it
// other files now hold.
TEST(FixtureRecoveryReport, SaysHowMuchOfAnOverwrittenFileOtherFilesHold) {
  // This fixture holds a file, half.bin, that other files partly overwrite. Its row is looked for
  // among all the rows.
  FixtureSession fx("ntfs-conditions.img");
  CResultsModel& m = *fx.model;
  m.ClickNodeCheckBox(m.Tree().GetDriveNode());
  RecoveryReport report = CRecovery(m).RecoverChecked(MakeTempFolder());
  bool seen = false;
  for (const auto& row : ReportRows(report.reportPath)) {
    // Rows of another width or name are skipped. The seen flag then proves that the half.bin row
    // was there at all.
    if (row.size() != 10 || row[1] != "half.bin") continue;
    seen = true;
    EXPECT_EQ(row[3], "部分覆盖");
    EXPECT_EQ(row[4], "已恢复");
    // Which of its bytes other files hold, in the volume's clusters of 4096 bytes.
    EXPECT_NE(row[8].find("它的 10 个簇中有"), std::string::npos) << row[8];
    EXPECT_NE(row[8].find("它的字节 "), std::string::npos) << row[8];
  }
  EXPECT_TRUE(seen);
}

// A checked FAT folder writes only the files the user left checked in it.
TEST(FatRecovery, AFileUncheckedInACheckedFolderIsNotWritten) {
  FixtureSession fx("fat32-sample.img");
  CResultsModel& m = *fx.model;
  // Selecting the folder fills Rows with its files. unchecked starts at Rows().size() so that a
  // missing Pic1.bmp fails the ASSERT below.
  CTreeNode* pics = m.Tree().FindByPath("删除的文件/Pics");
  ASSERT_NE(pics, nullptr);
  m.ClickNodeCheckBox(pics);
  m.SelectNode(pics);
  size_t unchecked = m.Rows().size();
  for (size_t i = 0; i < m.Rows().size(); ++i) {
    if (m.Rows()[i].name == "Pic1.bmp") unchecked = i;
  }
  ASSERT_LT(unchecked, m.Rows().size());
  const size_t files = m.Rows().size();
  m.ClickRowCheckBox(unchecked);
  EXPECT_FALSE(m.Rows()[unchecked].checked);
  // Selecting another node and then coming back rebuilds the rows. The check must survive this.
  m.SelectNode(m.Tree().FindByPath("删除的文件"));
  m.SelectNode(pics);
  EXPECT_FALSE(m.Rows()[unchecked].checked) << "the check is the entry's own, kept across selections";
  const RecoveryReport report = CRecovery(m).RecoverChecked(MakeTempFolder());
  // Every file shown in Pics except the one unticked is written, and no file of the same name
  // appears under Pics.
  EXPECT_EQ(report.written, files - 1);
  EXPECT_TRUE(FindFilesMatching(report.rootPath, "删除的文件/Pics/Pic1.bmp").empty());
  EXPECT_EQ(FindFilesMatching(report.rootPath, "删除的文件/Pics/Pic2.bmp").size(), 1u);
}

// The same byte-for-byte test runs over each fixture table. Container images are left out on
// Windows builds.
INSTANTIATE_TEST_SUITE_P(Images, FixtureRecovery, ::testing::ValuesIn(kFixtureCases), NameFromWhat());
INSTANTIATE_TEST_SUITE_P(Partitions, FixtureRecovery, ::testing::ValuesIn(kPartitionCases), NameFromWhat());
#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(Containers, FixtureRecovery, ::testing::ValuesIn(kContainerCases), NameFromWhat());
#endif
INSTANTIATE_TEST_SUITE_P(LargeImages, FixtureRecovery, ::testing::ValuesIn(kLargeFixtureCases), NameFromWhat());

TEST(Recovery, OnlyTheCheckedNodeAndItsAncestorsAreWritten) {
  FixtureSession fx("ntfs-sample.img");
  CResultsModel& m = *fx.model;
  // Ticking a nested folder writes only its own file, and it keeps its full tree path under the
  // root folder.
  m.ClickNodeCheckBox(m.Tree().FindByPath("删除的文件/old/inner"));
  const std::string target = MakeTempFolder();
  RecoveryReport report = CRecovery(m).RecoverChecked(target);
  EXPECT_EQ(report.written, 1u);
  EXPECT_TRUE(fs::is_regular_file(PathOf(report.rootPath + "/删除的文件/old/inner/b.bin")));
  EXPECT_EQ(CountFiles(report.rootPath), 1u);
}

TEST(Recovery, NothingCheckedWritesNothing) {
  FixtureSession fx("ntfs-sample.img");
  const std::string target = MakeTempFolder();
  RecoveryReport report = CRecovery(*fx.model).RecoverChecked(target);
  EXPECT_EQ(report.written + report.failed, 0u);
  // With nothing checked, not even the root folder is created.
  EXPECT_FALSE(fs::exists(PathOf(report.rootPath)));
}

TEST(Recovery, SearchMatchesGoToTheRoot) {
  FixtureSession fx("ntfs-sample.img");
  // FindFiles returns the number of matches and fills Rows with them. RecoverRows writes those
  // rows straight into the root folder, not into their tree folders.
  ASSERT_EQ(fx.model->FindFiles(".BIN"), 3u);
  const std::string target = MakeTempFolder();
  RecoveryReport report = CRecovery(*fx.model).RecoverRows(fx.model->Rows(), target);
  EXPECT_EQ(report.written, 3u);
  EXPECT_TRUE(fs::is_regular_file(PathOf(report.rootPath + "/b.bin")));
}

// Files ticked among a search's matches are recovered with the checked
// files, in their folders, wherever they were ticked and whatever the boxes
// of their folders say; files left unticked are not.
struct TickedMatchCase {
  const char* what;
  const char* image;
  int32_t mode;
  const char* search;
  // The match is found by joining the row's folder and name with "/", then comparing the result to
  // this path.
  const char* written;  // the tree path of the one match ticked
};

void PrintTo(const TickedMatchCase& c, std::ostream* os) { *os << c.what; }

class TickedMatches : public ::testing::TestWithParam<TickedMatchCase> {};

TEST_P(TickedMatches, AreRecoveredWithTheCheckedFiles) {
  const TickedMatchCase& c = GetParam();
  FixtureSession fx(c.image, 'T', c.mode);
  CResultsModel& m = *fx.model;
  // The search starts with the drive node selected, and the match's own box is ticked while its
  // folders stay unticked.
  m.SelectNode(m.Tree().GetDriveNode());
  ASSERT_GT(m.FindFiles(c.search), 0u) << c.what;
  // SIZE_MAX marks "not found", so the ASSERT fails if no row has the expected path.
  size_t ticked = SIZE_MAX;
  for (size_t i = 0; i < m.Rows().size(); ++i) {
    if (m.Rows()[i].folder + "/" + m.Rows()[i].name == c.written) ticked = i;
  }
  ASSERT_NE(ticked, SIZE_MAX) << c.written;
  m.ClickRowCheckBox(ticked);
  // The one ticked match is the whole of the checked set, although no folder box is ticked.
  EXPECT_EQ(CRecovery::CheckedFileCount(m), 1u);
  const std::string target = MakeTempFolder();
  RecoveryReport report = CRecovery(m).RecoverChecked(target);
  EXPECT_FALSE(report.nothingChecked);
  EXPECT_EQ(report.written, 1u);
  EXPECT_EQ(CountFiles(report.rootPath), 1u);
  EXPECT_EQ(FindFilesMatching(report.rootPath, c.written).size(), 1u) << c.written;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TickedMatches,
    ::testing::Values(TickedMatchCase{"ntfs_deleted_file", "ntfs-sample.img", ModeDeletedFiles, "b.bin",
                                      "删除的文件/old/inner/b.bin"},
                      TickedMatchCase{"fat32_deleted_file", "fat32-sample.img", ModeDeletedFiles, "beta",
                                      "删除的文件/Old Stuff/Inner/Beta.bin"},
                      TickedMatchCase{"carved_file", "raw-carve.img", ModeDeletedFiles, "xlsx",
                                      "按类型分类的文件/xlsx/ID_XLSX5100.xlsx"}),
    NameFromWhat());

// Byte-level volume: two deleted files of one name in one folder, a name with
// separators, and a record that is in use again by the time of recovery.
class RecoveryEdgeTest : public ::testing::Test {
 protected:
  // Four deleted records, 16 to 19, all with parent 5 and one byte of resident data. Two share the
  // name same.txt, one has "../.." in its name, and record 19 is overwritten by one test after the
  // scan.
  void SetUp() override {
    auto name = [](const char16_t* n) { return ResidentAttr(0x30, FileNameValue(5, n, 1, 1)); };
    b.PutRecord(16, FileRecordBytes(0, {name(u"same.txt"), ResidentAttr(0x80, {'1'})}, 16));
    b.PutRecord(17, FileRecordBytes(0, {name(u"same.txt"), ResidentAttr(0x80, {'2'})}, 17));
    b.PutRecord(18, FileRecordBytes(0, {name(u"../../evil"), ResidentAttr(0x80, {'e'})}, 18));
    b.PutRecord(19, FileRecordBytes(0, {name(u"reused.txt"), ResidentAttr(0x80, {'r'})}, 19));
    // The image stays reachable through this shared pointer, so a test can change bytes after the
    // scan, as RecordInUseAgainIsAFailureNotAnotherFile does.
    image = std::make_shared<std::vector<uint8_t>>(b.Image());
    session.selectedDrive = 'M';
    session.device = std::make_shared<CMemoryDevice>(image);
    session.recoveryMode = ModeDeletedFiles;
    ScanThreadProc(progress, session);
    model = std::make_unique<CResultsModel>(session);
    // Every test starts with the whole drive checked: four files.
    model->ClickNodeCheckBox(model->Tree().GetDriveNode());
  }

  NtfsImageBuilder b;
  std::shared_ptr<std::vector<uint8_t>> image;
  ScanSession session;
  FakeProgress progress;
  std::unique_ptr<CResultsModel> model;
};

TEST_F(RecoveryEdgeTest, SameNamesAreKeptAndHostileNamesStayInside) {
  const std::string target = MakeTempFolder();
  RecoveryReport report = CRecovery(*model).RecoverChecked(target);
  EXPECT_EQ(report.written, 4u);
  const std::string folder = report.rootPath + "/删除的文件/";
  EXPECT_EQ(Sha256OfFile(folder + "same.txt"), Sha256Hex(reinterpret_cast<const uint8_t*>("1"), 1));
  // The second same.txt gets " (2)" before its extension instead of replacing the first.
  EXPECT_EQ(Sha256OfFile(folder + "same (2).txt"), Sha256Hex(reinterpret_cast<const uint8_t*>("2"), 1));
  // Each "/" in the name becomes "_", so the file lands in the deleted-files folder. The count of
  // 4 under the target shows nothing was written outside it.
  EXPECT_TRUE(fs::is_regular_file(PathOf(folder + ".._.._evil")));
  EXPECT_EQ(CountFiles(target), 4u);
}

TEST_F(RecoveryEdgeTest, RecordInUseAgainIsAFailureNotAnotherFile) {
  // After the scan, record 19 is taken by a live file.
  const Bytes live = FileRecordBytes(kRecordInUse, {ResidentAttr(0x30, FileNameValue(5, u"new.txt", 1, 1)),
                                                    ResidentAttr(0x80, {'n'})}, 19);
  // Records are 1024 bytes, so record 19 begins 19 × 1024 bytes past the MFT's first byte, which
  // is kMftCluster × kClusterSize.
  std::copy(live.begin(), live.end(), image->begin() + NtfsImageBuilder::kMftCluster * NtfsImageBuilder::kClusterSize + 19 * 1024);
  const std::string target = MakeTempFolder();
  RecoveryReport report = CRecovery(*model).RecoverChecked(target);
  // The three other files are still written. The reused record becomes one failure that names the
  // file, not a recovery of new.txt.
  EXPECT_EQ(report.written, 3u);
  ASSERT_EQ(report.failed, 1u);
  EXPECT_NE(report.failures[0].find("reused"), std::string::npos) << report.failures[0];
  EXPECT_FALSE(fs::exists(PathOf(report.rootPath + "/删除的文件/reused.txt")));
}

TEST_F(RecoveryEdgeTest, UnwritableTargetCountsEveryFileAsFailed) {
  // With no such folder, the first failure carries kMissingPathReason and nothing is written.
  RecoveryReport report = CRecovery(*model).RecoverChecked("/no/such/folder");
  EXPECT_EQ(report.written, 0u);
  EXPECT_GT(report.failed, 0u);
  EXPECT_NE(report.failures[0].find(kMissingPathReason), std::string::npos) << report.failures[0];
}

TEST_F(RecoveryEdgeTest, CancelStopsBetweenFiles) {
  int calls = 0;
  // The callback returns true on its first call and false on its second. The run stops at the
  // second file, so exactly one file is written.
  RecoveryReport report = CRecovery(*model).RecoverChecked(MakeTempFolder(), [&](const std::string&, const RecoveryReport&) {
    return ++calls < 2;
  });
  EXPECT_TRUE(report.cancelled);
  EXPECT_EQ(report.written, 1u);
  // The file the cancel came at, and every one after it, are listed as never tried.
  EXPECT_EQ(report.written + report.failed + report.notAttempted, CRecovery::CheckedFileCount(*model));
  ASSERT_FALSE(report.leftOut.empty());
  EXPECT_EQ(report.leftOut.front().reason, "已取消, 没有尝试恢复");
}

TEST(Recovery, AFullTargetStopsTheRunAndRemovesTheFileCutShort) {
  // The fourth argument is passed as true, and fx.registered must hold before the run.
  FixtureSession fx("ntfs-sample.img", 'T', ModeDeletedFiles, true);
  ASSERT_TRUE(fx.registered);
  CResultsModel& m = *fx.model;
  m.ClickNodeCheckBox(m.Tree().GetDriveNode());
  const size_t checked = CRecovery::CheckedFileCount(m);
  ASSERT_GT(checked, 3u);
  const std::string target = MakeTempFolder();
  RecoveryReport report;
  {
    // Room for a few small files, then none.
    FillingTarget target40k(40000);
    // The FillingTarget lives only inside this block, so it covers just the run.
    report = CRecovery(m).RecoverChecked(target);
  }
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(report.stopReason, "目标盘空间不足");
  // The run stops at the first file that does not fit. That file is the last one in report.files,
  // it is marked not written, and its partial copy is gone from the disk.
  ASSERT_EQ(report.failed, 1u) << "the run stops at the first file that does not fit";
  EXPECT_LT(report.written + report.failed, checked);
  const RecoveredFile& cut = report.files.back();
  EXPECT_FALSE(cut.written);
  EXPECT_FALSE(fs::exists(PathOf(cut.path))) << "the file cut short is removed";
  // Every file left on the disk is complete: there is one per write, and each has its full size.
  EXPECT_EQ(CountFiles(report.rootPath), report.written);
  for (const RecoveredFile& f : report.files) {
    if (f.written) {
      EXPECT_EQ(fs::file_size(PathOf(f.path)), f.size) << f.path;
    }
  }
  EXPECT_EQ(RecoverySummaryText(report).rfind("恢复已停止: 目标盘空间不足", 0), 0u);
  // The files the run never came to are counted and said.
  EXPECT_EQ(report.written + report.failed + report.notAttempted, checked);
  EXPECT_NE(RecoverySummaryText(report).find(std::to_string(report.notAttempted) + " 个选中的文件没有尝试恢复"),
            std::string::npos);
  // Every checked file is a row of the report: those never come to say so.
  // The full target took no report; it is written again where there is room.
  const std::string again = MakeTempFolder() + "/report.csv";
  std::string error;
  WriteFault fault = WriteFault::None;
  // The report is written again to a fresh folder. fault receives the kind of write fault, and
  // error the message if it fails.
  ASSERT_TRUE(WriteRecoveryReport(report, again, &error, &fault)) << error;
  const auto rows = ReportRows(again);
  // The rewritten report has one row per checked file. Files never tried carry the status "未恢复:
  // 恢复已停止, 没有尝试恢复", one for each of report.notAttempted.
  EXPECT_EQ(rows.size(), checked);
  size_t notTried = 0;
  for (const auto& row : rows) {
    ASSERT_GE(row.size(), 5u);
    notTried += row[4] == "未恢复: 恢复已停止, 没有尝试恢复";
  }
  EXPECT_EQ(notTried, report.notAttempted);
  EXPECT_GT(notTried, 0u);
}

TEST_F(RecoveryEdgeTest, NothingAtTheTargetIsEverOpenedForWriting) {
  const std::string target = MakeTempFolder();
  // What the user keeps there: a file of a recovered name, and a link named
  // like a recovered file that leads to the scanned image itself.
  const std::string folder = target + "/M盘恢复的文件/删除的文件";
  fs::create_directories(PathOf(folder));
  { std::ofstream(PathOf(folder + "/same.txt")) << "mine"; }
  const std::string source = target + "/source.img";
  { std::ofstream(PathOf(source)) << "the scanned image"; }
  std::error_code linked;
  fs::create_symlink(PathOf(source), PathOf(folder + "/reused.txt"), linked);
  // create_symlink reports failure through linked rather than by throwing, so a plain file can
  // take the link's place.
  if (linked) {
    // Wine, or Windows without the right to make links: a plain file stands in.
    std::ofstream(PathOf(folder + "/reused.txt")) << "link";
  }
  RecoveryReport first = CRecovery(*model).RecoverChecked(target);
  EXPECT_EQ(first.failed, 0u) << (first.failures.empty() ? "" : first.failures[0]);
  EXPECT_EQ(first.written, 4u);
  // The user's same.txt still holds "mine", and the link's target still holds the image's text.
  // Neither was opened for writing.
  EXPECT_EQ(Sha256OfFile(folder + "/same.txt"), Sha256Hex(reinterpret_cast<const uint8_t*>("mine"), 4));
  EXPECT_EQ(Sha256OfFile(source), Sha256Hex(reinterpret_cast<const uint8_t*>("the scanned image"), 17));
  // Both recovered same.txt files move on to " (2)" and " (3)" because the name is already taken.
  // reused.txt moves on to " (2)" because of the link.
  EXPECT_TRUE(fs::is_regular_file(PathOf(folder + "/same (2).txt")));
  EXPECT_TRUE(fs::is_regular_file(PathOf(folder + "/same (3).txt")));
  EXPECT_TRUE(fs::is_regular_file(PathOf(folder + "/reused (2).txt")));
  // A second run into the same folder keeps the first run's files and report.
  RecoveryReport second = CRecovery(*model).RecoverChecked(target);
  EXPECT_EQ(second.written, 4u);
  // The second run writes into the same root folder with fresh suffixes, and its report takes a
  // new path while the first report stays.
  EXPECT_EQ(second.rootPath, first.rootPath);
  EXPECT_NE(second.reportPath, first.reportPath);
  EXPECT_TRUE(fs::is_regular_file(PathOf(first.reportPath)));
  // The first report is not counted because of its name. The second report has another name, so it
  // is counted.
  EXPECT_EQ(CountFiles(target), 1u + 2u + 4u + 4u + 1u) << "source, mine and the link, both runs, the second report";
  // One file through the save dialog onto the image's own path.
  RecoveryReport one = CRecovery(*model).RecoverOne(*model->Rows().front().file, source);
  EXPECT_EQ(one.written, 1u);
  EXPECT_EQ(one.files.front().path, target + kPathSeparator + "source (2).img");
  EXPECT_EQ(Sha256OfFile(source), Sha256Hex(reinterpret_cast<const uint8_t*>("the scanned image"), 17));
}

TEST_F(RecoveryEdgeTest, ALinkWhereAFolderWouldGoIsNotFollowed) {
  const std::string target = MakeTempFolder();
  const std::string elsewhere = MakeTempFolder();
  fs::create_directories(PathOf(target + "/M盘恢复的文件"));
  std::error_code linked;
  // A directory link stands where the deleted-files folder would go, and it leads to an empty
  // folder elsewhere.
  fs::create_directory_symlink(PathOf(elsewhere), PathOf(target + "/M盘恢复的文件/删除的文件"), linked);
  if (linked) GTEST_SKIP() << "no links here: " << linked.message();
  RecoveryReport report = CRecovery(*model).RecoverChecked(target);
  EXPECT_EQ(report.written, 4u);
  // Nothing goes through the link: the files land in "删除的文件 (2)", and the linked folder stays
  // empty.
  EXPECT_TRUE(fs::is_empty(PathOf(elsewhere)));
  EXPECT_TRUE(fs::is_regular_file(PathOf(target + "/M盘恢复的文件/删除的文件 (2)/same.txt")));
}

struct FitCase {
  const char* name;
  size_t limit;
  PathNameRules rules;
  const char* fitted;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name << " in " << c.limit; }

class FitName : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitName, KeepsTheExtensionAndWholeCharacters) {
  // The limit counts bytes under Posix rules and UTF-16 units under Windows rules. Characters are
  // cut from the end of the stem, and the extension is kept.
  EXPECT_EQ(FitNameLength(GetParam().name, GetParam().limit, GetParam().rules), GetParam().fitted);
}

// "文件文件.doc" with limit 11: ".doc" takes 4 bytes and leaves 7, which holds two 3-byte characters,
// so the result is "文件.doc". With limit 9, 5 bytes are left, enough for one character. Under
// Windows rules with limit 6, 2 units are left, enough for two characters.
INSTANTIATE_TEST_SUITE_P(
    Table, FitName,
    ::testing::Values(FitCase{"short.txt", 255, PathNameRules::Posix, "short.txt"},
                      FitCase{"abcdefgh.txt", 8, PathNameRules::Posix, "abcd.txt"},
                      // Three bytes each in UTF-8: a character is never cut in half.
                      FitCase{"文件文件.doc", 11, PathNameRules::Posix, "文件.doc"},
                      FitCase{"文件文件.doc", 9, PathNameRules::Posix, "文.doc"},
                      // One UTF-16 unit each under Windows' rules.
                      FitCase{"文件文件.doc", 6, PathNameRules::Windows, "文件.doc"},
                      // A tail longer than an extension is part of the name.
                      FitCase{"a.averylongtailthatisnoextension", 6, PathNameRules::Posix, "a.aver"},
                      FitCase{"noextension", 4, PathNameRules::Posix, "noex"}),
    NameFromIndex());

TEST(Recovery, ALongChineseNameIsShortenedAndStaysUnique) {
  std::string name;
  for (int i = 0; i < 90; ++i) name += "档";
  name += ".jpg";
  // The limit is in bytes on POSIX, in UTF-16 units on Windows.
  auto units = [](const std::string& n) { return kPathSeparator == '\\' ? Utf8ToUtf16(n).size() : n.size(); };
  // The name is 274 bytes in UTF-8 and 94 UTF-16 units. The first candidate has no suffix, and
  // both candidates stay within kMaxFileNameLength and keep ".jpg".
  const std::string first = CandidateName(name, 1);
  EXPECT_LE(units(first), kMaxFileNameLength);
  EXPECT_EQ(first.substr(first.size() - 4), ".jpg");
  const std::string second = CandidateName(name, 2);
  EXPECT_LE(units(second), kMaxFileNameLength);
  // The second candidate puts " (2)" before the extension, inside the same limit, so shortening
  // never makes two candidates equal.
  EXPECT_EQ(second.substr(second.size() - 8), " (2).jpg");
  EXPECT_NE(first, second);
}

TEST(Recovery, AFileWithANameTooLongForTheTargetIsWrittenUnderAShorterOne) {
  std::u16string longName;
  // The name is 104 characters and 304 bytes in UTF-8. The file is written under a shorter name
  // that still ends in ".txt".
  for (int i = 0; i < 100; ++i) longName += u"照";
  longName += u".txt";
  NtfsImageBuilder b;
  b.PutRecord(16, FileRecordBytes(0, {ResidentAttr(0x30, FileNameValue(5, longName.c_str(), 1, 1)),
                                      ResidentAttr(0x80, {'x'})}, 16));
  MemoryScan scan(b.Image(), ModeDeletedFiles, 'M');
  ScanSession& session = scan.session;
  CResultsModel model(session);
  model.ClickNodeCheckBox(model.Tree().GetDriveNode());
  RecoveryReport report = CRecovery(model).RecoverChecked(MakeTempFolder());
  ASSERT_EQ(report.written, 1u) << (report.failures.empty() ? "" : report.failures[0]);
  // 300 + 4 is the UTF-8 byte length of the full name: one hundred 3-byte characters and ".txt".
  EXPECT_EQ(report.files[0].name.size(), 300u + 4u) << "the report keeps the name on the disk";
  EXPECT_TRUE(fs::is_regular_file(PathOf(report.files[0].path)));
  EXPECT_EQ(report.files[0].path.substr(report.files[0].path.size() - 4), ".txt");
}

}  // namespace
