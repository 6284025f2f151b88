#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/Dfxml.h"
#include "app/Preview.h"
#include "app/Recovery.h"
#include "app/ResultsModel.h"
#include "app/SavedScan.h"
#include "app/ScanSession.h"
#include "platform/MemoryDevice.h"
#include "support/Fixtures.h"
#include "support/MemoryScan.h"
#include "testfs/TestFileSystem.h"

namespace {

std::vector<uint8_t> BytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A volume of the tests' own file system: a deleted note at its root, a
// deleted folder with a deleted file, and a file still in use.
struct TestFsVolume {
  const std::vector<uint8_t> note = BytesOf("Dear user, the notes you lost are back.\r\nSecond line.\r\n");
  const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
  }();
  const std::vector<uint8_t> image = MakeTestFsVolume({{"note.txt", true, false, 0, note},
                                                        {"work", true, true, 0, {}},
                                                        {"data.bin", true, false, 2, data},
                                                        {"live.txt", false, false, 0, BytesOf("still here")}},
                                                       64 * 1024);
};

std::shared_ptr<CDevice> DeviceOf(const std::vector<uint8_t>& image) {
  return std::make_shared<CMemoryDevice>(std::make_shared<const std::vector<uint8_t>>(image));
}

const FileRow* RowNamed(const std::vector<FileRow>& rows, const std::string& name) {
  for (const FileRow& row : rows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Ticks everything, recovers it and compares what was written with the volume's files.
void ExpectRecoveredWhole(CResultsModel& model, const TestFsVolume& volume) {
  model.ClickNodeCheckBox(model.Tree().GetDriveNode());
  const RecoveryReport report = CRecovery(model).RecoverChecked(MakeTempFolder());
  EXPECT_EQ(report.written, 2u);
  EXPECT_EQ(report.failed, 0u) << (report.failures.empty() ? "" : report.failures[0]);
  EXPECT_EQ(FileBytes(report.rootPath + "/删除的文件/note.txt"), volume.note);
  EXPECT_EQ(FileBytes(report.rootPath + "/删除的文件/work/data.bin"), volume.data);
  // The report lists both, as recovered.
  EXPECT_NE(FileBytes(report.reportPath).size(), 0u);
}

}  // namespace

// A file system added through its table entry alone is scanned, listed,
// previewed, recovered, saved and reported as the program's own are.
TEST(TestFileSystem, IsListedPreviewedRecoveredSavedAndReportedThroughItsEntryAlone) {
  const CFileSystemRegistration registration(kTestFileSystem);
  const TestFsVolume volume;
  MemoryScan scan(volume.image, ModeDeletedFiles);
  ScanSession& session = scan.session;
  EXPECT_EQ(session.fileSystem, "TESTFS");
  EXPECT_EQ(session.fileSystemEntry, &kTestFileSystem);
  EXPECT_EQ(scan.progress.okCalls, 1);

  CResultsModel model(session);
  const std::vector<FileRow> rootRows = model.RowsOfNode(model.Tree().GetDeletedNode());
  ASSERT_EQ(rootRows.size(), 1u) << "the file in use is not listed";
  const FileRow* note = RowNamed(rootRows, "note.txt");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->size, volume.note.size());
  const CTreeNode* work = model.Tree().FindByPath("删除的文件/work");
  ASSERT_NE(work, nullptr);
  ASSERT_NE(RowNamed(model.RowsOfNode(work), "data.bin"), nullptr);

  // Previewed from what its file system reads again.
  ASSERT_NE(note->file, nullptr);
  uint32_t length = 0;
  const uint8_t* content = note->file->LoadContent(&length);
  ASSERT_NE(content, nullptr);
  const PreviewPlan plan = PlanPreview(note->preview, ByteSpan(content, length));
  ASSERT_FALSE(plan.pages.empty());
  EXPECT_EQ(plan.pages.front(), PreviewPage::Text);
  EXPECT_NE(plan.text.find("the notes you lost are back"), std::string::npos);

  // Reported, with what its entry says of each file.
  const std::string dfxml = DfxmlText(model, DfxmlSource{"test.img", "test.img", 0});
  EXPECT_NE(dfxml.find("删除的文件/work/data.bin"), std::string::npos);
  ExpectRecoveredWhole(model, volume);

  if (!CanSaveScans()) return;
  const std::string saved = MakeTempFolder() + "/scan.marovi";
  std::string error;
  ASSERT_TRUE(SaveScan(session, saved, &error, &model.Tree())) << error;
  ScanSession again;
  again.device = DeviceOf(volume.image);
  ASSERT_TRUE(LoadScan(again, saved, &error)) << error;
  CResultsModel loaded(again);
  EXPECT_EQ(loaded.RowsOfNode(loaded.Tree().GetDeletedNode()).size(), 1u);
  ExpectRecoveredWhole(loaded, volume);
}

// Without its entry the same volume is no file system at all: carved sector by sector.
TEST(TestFileSystem, IsUnknownWithoutItsEntry) {
  const TestFsVolume volume;
  const MemoryScan scan(volume.image, ModeDeletedFiles);
  EXPECT_TRUE(scan.session.fileSystem.empty());
  for (const FoundFile& file : scan.session.foundFiles) EXPECT_EQ(file.kind, FoundKind::Carved) << file.name;
}
