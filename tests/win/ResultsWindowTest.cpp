// The Windows program's results window and its whole wizard, created for
// real under Windows or Wine and driven by the messages of a user's clicks:
// what is ticked is what is written, byte for byte, and nothing else.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "WinDriver.h"
#include "app/FileListCells.h"
#include "app/Preview.h"
#include "app/Recovery.h"
#include "app/ScanSession.h"
#include "app/Wizard.h"
#include "support/FillingTarget.h"
#include "support/FixtureCases.h"
#include "support/FixtureSession.h"
#include "support/ManifestCheck.h"
#include "support/Sha256.h"
#include "winui/FindDlg.h"
#include "winui/MessageBoxes.h"
#include "winui/ProgressDlg.h"
#include "winui/QenloApp.h"
#include "winui/QenloDlg.h"
#include "winui/SelOneDlg.h"
#include "winui/SelectDlg.h"
#include "winui/WideText.h"

namespace {

using windriver::ClickAt;
using windriver::PumpUntil;

const CTreeNode* FindNode(const CTreeNode* node, const std::string& caption) {
  if (node == nullptr) return nullptr;
  if (node->caption == caption) return node;
  for (const auto& child : node->children) {
    if (const CTreeNode* found = FindNode(child.get(), caption)) return found;
  }
  return nullptr;
}

// A click on a mode's paragraph, then "下一步".
void ChooseMode(CSelOneDlg& mode, int item) {
  CRichListWnd& list = mode.ModeList();
  list.Model().Layout();
  const MarkupRect& r = list.Model().Items()[static_cast<size_t>(item)].rect;
  ClickAt(list.Hwnd(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  SendMessageW(mode.NextButton(), BM_CLICK, 0, 0);
}

// The files a recovery wrote below its root, by their paths there, each with its SHA-256; the report left out.
std::map<std::string, std::string> WrittenBelow(const std::string& root) {
  std::map<std::string, std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(PathOf(root))) {
    if (entry.is_regular_file() && entry.path().filename() != PathOf("恢复报告.csv")) {
      written[Utf8Of(std::filesystem::relative(entry.path(), PathOf(root)).generic_u8string())] =
          Sha256OfFile(Utf8Of(entry.path()));
    }
  }
  return written;
}

// The SHA-256 of each file listed by name in an image's manifest, by its tree path.
std::map<std::string, std::string> ManifestDigests(const std::string& image) {
  std::map<std::string, std::string> digests;
  for (const ManifestEntry& e : LoadManifest(image)) {
    if (e.state == "deleted" && e.path.find('*') == std::string::npos) digests[e.path + "/" + e.name] = e.sha256;
  }
  return digests;
}

class WinResultsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageBoxHook([this](const std::string&, const std::string& text) { boxes.push_back(text); });
  }
  void TearDown() override {
    window.reset();
    SetMessageBoxHook(nullptr);
  }
  void Open(const char* image, int32_t mode = ModeDeletedFiles) {
    fixture = std::make_unique<FixtureSession>(image, 'T', mode, false);
    ASSERT_TRUE(fixture->registered);
    window = std::make_unique<CQenloDlg>(fixture->session);
    ASSERT_TRUE(window->Create());
    ShowWindow(window->Hwnd(), SW_SHOW);
    SetWindowPos(window->Hwnd(), nullptr, 0, 0, 1280, 800, SWP_NOZORDER);
    PumpUntil(nullptr, 50);
  }
  const CTreeNode* Node(const std::string& caption) {
    return FindNode(window->Model().Tree().GetDriveNode(), caption);
  }
  int Row(const std::string& name) {
    const auto& rows = window->Model().Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }
  void ClickTreeBox(const std::string& caption) {
    const CTreeNode* node = Node(caption);
    ASSERT_NE(node, nullptr) << caption;
    HTREEITEM item = window->ItemOfNode(node);
    ClickAt(window->Tree(), windriver::TreeBoxPoint(window->Tree(), item));
  }
  void Select(const std::string& caption) {
    const CTreeNode* node = Node(caption);
    ASSERT_NE(node, nullptr) << caption;
    HTREEITEM item = window->ItemOfNode(node);
    ClickAt(window->Tree(), windriver::TreeNamePoint(window->Tree(), item));
    ASSERT_EQ(window->Model().CurrentNode(), node) << "a click on the name selects " << caption;
  }
  void ClickRowBox(const std::string& name) {
    const int row = Row(name);
    ASSERT_GE(row, 0) << name;
    ClickAt(window->List(), windriver::ListBoxPoint(window->List(), row));
  }
  void ClickRow(const std::string& name, bool twice = false) {
    const int row = Row(name);
    ASSERT_GE(row, 0) << name;
    ClickAt(window->List(), windriver::ListNamePoint(window->List(), row), twice);
  }
  bool RowTicked(const std::string& name) {
    const int row = Row(name);
    return row >= 0 && window->Model().Rows()[static_cast<size_t>(row)].checked;
  }
  // The find dialog as the user fills it in: the text typed, then 确定.
  void Find(const std::string& text) {
    window->runFindDialog = [text](CQenloDlg& owner) {
      CFindDlg find(owner);
      ASSERT_TRUE(find.Create(owner.Hwnd()));
      SetWindowTextW(find.Edit(), WideOf(text).c_str());
      SendMessageW(GetDlgItem(find.Hwnd(), IDOK), BM_CLICK, 0, 0);
      EXPECT_TRUE(find.Ended());
    };
    SendMessageW(window->FindButton(), BM_CLICK, 0, 0);
  }
  // 开始恢复 into a new folder of its own; the run's report.
  const RecoveryReport& RecoverToANewFolder() {
    const std::string target = MakeTempFolder();
    window->chooseFolder = [target](HWND, const std::string&) { return target; };
    window->openFolder = [](const std::string&) { return true; };
    SendMessageW(window->RecoverButton(), BM_CLICK, 0, 0);
    return window->LastReport();
  }

  std::vector<std::string> boxes;
  std::unique_ptr<FixtureSession> fixture;
  std::unique_ptr<CQenloDlg> window;
};

// Tick a folder, untick one of its files, search and tick two matches,
// recover: exactly those files are written, each byte for byte.
TEST_F(WinResultsWindow, WritesExactlyWhatWasTickedByteForByte) {
  Open("ntfs-sample.img");
  ClickTreeBox("pics");
  EXPECT_EQ(window->TreeItemBox(Node("pics")), 1);
  EXPECT_EQ(window->TreeItemBox(Node("删除的文件")), 2) << "a folder partly ticked shows it";
  Select("pics");
  EXPECT_TRUE(RowTicked("p2.bmp"));
  ClickRowBox("p2.bmp");
  EXPECT_FALSE(RowTicked("p2.bmp"));
  EXPECT_EQ(window->TreeItemBox(Node("pics")), 2);
  Find(".txt");
  ASSERT_TRUE(window->Model().ListsSearch());
  EXPECT_NE(window->ListCellText(Row("deep.txt"), kFolderColumn), "") << "a match says which folder holds it";
  ClickRowBox("report.txt");
  ClickRowBox("a.txt");

  const RecoveryReport& report = RecoverToANewFolder();
  const std::map<std::string, std::string> written = WrittenBelow(report.rootPath);
  const std::map<std::string, std::string> digests = ManifestDigests("ntfs-sample.img");
  const std::set<std::string> ticked{"删除的文件/pics/p1.bmp",      "删除的文件/pics/jfif.jpg",
                                     "删除的文件/pics/exif.jpg",    "删除的文件/pics/deflated.zip",
                                     "删除的文件/pics/book.xlsx",   "删除的文件/pics/slides.pptx",
                                     "删除的文件/docs/report.txt", "删除的文件/old/a.txt"};
  std::set<std::string> names;
  for (const auto& [path, digest] : written) {
    names.insert(path);
    ASSERT_EQ(digests.count(path), 1u) << path;
    EXPECT_EQ(digest, digests.at(path)) << path << " is written as it was";
  }
  EXPECT_EQ(names, ticked);
  EXPECT_EQ(report.written, ticked.size());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("恢复完成", 0), 0u) << boxes[0];
}

// Every file of the drive, in the mode that also searches free space: what
// the manifest lists, each file written once.
TEST_F(WinResultsWindow, TheWholeDriveInUniversalModeMatchesTheManifest) {
  const FixtureCase& c = kFixtureCases[1];  // NTFS in universal mode: deleted and carved files
  Open(c.image, c.mode);
  ClickTreeBox("T盘");
  const RecoveryReport& report = RecoverToANewFolder();
  EXPECT_EQ(report.failed, 0u);
  EXPECT_EQ(report.written, ExpectRecoveredAsManifest(report.rootPath, c));
}

// A search with no match says so and keeps the list; one with matches lists
// them under a heading; nothing ticked is said before a folder is asked.
TEST_F(WinResultsWindow, SearchesAndWhatIsSaidOfThem) {
  Open("ntfs-sample.img");
  Select("docs");
  const size_t before = window->Model().Rows().size();
  Find("no-such-file");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "没有找到文件");
  EXPECT_EQ(window->Model().Rows().size(), before);
  EXPECT_FALSE(IsWindowVisible(window->ListHeading()));
  Find("deep");
  EXPECT_EQ(window->Model().Rows().size(), 1u);
  EXPECT_TRUE(IsWindowVisible(window->ListHeading()));
  bool asked = false;
  window->chooseFolder = [&](HWND, const std::string&) {
    asked = true;
    return std::string();
  };
  SendMessageW(window->RecoverButton(), BM_CLICK, 0, 0);
  EXPECT_FALSE(asked);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].rfind("没有选中要恢复的文件", 0), 0u) << boxes[1];
}

// A target that fills up stops the recovery; the box says so and what was
// written, and the file cut short is not left behind as if whole.
TEST_F(WinResultsWindow, AFullTargetStopsTheRecoveryAndSaysSo) {
  Open("ntfs-sample.img");
  ClickTreeBox("T盘");
  std::string opened;
  SetMessageBoxHookChoice(1);  // "打开文件夹"
  {
    FillingTarget small(30000);
    const std::string target = MakeTempFolder();
    window->chooseFolder = [target](HWND, const std::string&) { return target; };
    window->openFolder = [&](const std::string& folder) {
      opened = folder;
      return true;
    };
    SendMessageW(window->RecoverButton(), BM_CLICK, 0, 0);
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("恢复已停止: 目标盘空间不足", 0), 0u) << boxes[0];
  const RecoveryReport& report = window->LastReport();
  EXPECT_NE(boxes[0].find("已恢复 " + std::to_string(report.written) + " 个文件"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(PathOf(report.files.back().path))) << "the file cut short is gone";
  EXPECT_EQ(opened, report.rootPath);
}

// The preview follows the row clicked: a picture decoded by the system's
// codecs, a text as text, anything else in hex, where only the rows in sight are drawn.
TEST_F(WinResultsWindow, PreviewsPicturesTextAndBytes) {
  Open("ntfs-sample.img");
  Select("pics");
  for (const char* name : {"p1.bmp", "jfif.jpg", "exif.jpg"}) {
    ClickRow(name);
    ASSERT_FALSE(window->TabCaptions().empty());
    EXPECT_EQ(window->TabCaptions().front(), PreviewPageCaption(PreviewPage::Picture)) << name;
    EXPECT_TRUE(window->PicturePage().HasPicture()) << name;
    EXPECT_TRUE(IsWindowVisible(window->PicturePage().Hwnd())) << name;
  }
  Select("docs");
  ClickRow("data.bin");
  EXPECT_EQ(window->TabCaptions().front(), PreviewPageCaption(PreviewPage::Hex));
  EXPECT_EQ(window->HexPage().Length(), 150000u);
  UpdateWindow(window->HexPage().Hwnd());
  RedrawWindow(window->HexPage().Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const auto [first, drawn] = window->HexPage().PaintedRows();
  EXPECT_EQ(first, 0u);
  EXPECT_GT(drawn, 0u);
  EXPECT_LT(drawn, 200u) << "only the rows in sight are drawn, not all " << 150000 / 16;
  // Another folder: the preview of a file no longer listed would mislead.
  Select("old");
  EXPECT_EQ(window->HexPage().Length(), 0u);
}

TEST_F(WinResultsWindow, ATextFileShowsAsText) {
  Open("fat32-conditions.img");
  Select("FILES");
  ClickRow("Notes.txt");
  EXPECT_EQ(window->TabCaptions(), (std::vector<std::string>{"文字", "十六进制显示"}));
  wchar_t start[32] = L"";
  GetWindowTextW(window->TextPage(), start, 23);
  EXPECT_EQ(Utf8Of(start), "notes block 00000000 .");
}

// A double-click on a picture shows it large; asked from there, the file is
// saved where the save dialog says.
TEST_F(WinResultsWindow, ADoubleClickOpensAPictureAndSavesItOnRequest) {
  Open("ntfs-sample.img");
  Select("pics");
  std::string shown;
  window->openLargePreview = [&](CQenloDlg&, const std::string& name) {
    shown = name;
    return true;
  };
  const std::string target = MakeTempFolder() + "/photo.jpg";
  window->chooseSaveFile = [&](HWND, const std::string&) { return target; };
  ClickRow("exif.jpg", true);
  EXPECT_EQ(shown, "exif.jpg");
  EXPECT_EQ(Sha256OfFile(target), ManifestDigests("ntfs-sample.img").at("删除的文件/pics/exif.jpg"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("已恢复到: ", 0), 0u) << boxes[0];
}

// The list sorts by the heading clicked, and the other way on a second click.
TEST_F(WinResultsWindow, SortsByTheHeadingClicked) {
  Open("ntfs-sample.img");
  Select("pics");
  window->SortByColumn(kSizeColumn);
  const auto& rows = window->Model().Rows();
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_LE(rows[i - 1].size, rows[i].size);
  window->SortByColumn(kSizeColumn);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i - 1].size, rows[i].size);
  EXPECT_EQ(window->ListCellText(0, kNameColumn), rows[0].name);
}

// Where nothing was found the window says why once it is up, and offers to
// choose again; closing with files ticked and not written asks first.
TEST(WinResultsWindowAlone, NothingFoundAndClosingQuestions) {
  std::vector<std::string> boxes;
  SetMessageBoxHook([&](const std::string&, const std::string& text) { boxes.push_back(text); });
  ScanSession session;
  session.selectedDrive = 'B';
  session.recoveryMode = ModeDeletedFiles;
  session.fileSystem = "NTFS";
  session.resultSource = SourceNtfs;
  {
    SetMessageBoxHookChoice(1);  // "重新选择"
    CQenloDlg window(session);
    ASSERT_TRUE(window.Create());
    PumpUntil([&] { return window.Ended(); }, 2000);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("没有找到文件。", 0), 0u) << boxes[0];
    EXPECT_TRUE(window.StartOverWanted());
  }
  SetMessageBoxHook(nullptr);
}

TEST_F(WinResultsWindow, ClosingWithTickedFilesAsksFirst) {
  Open("ntfs-sample.img");
  ClickTreeBox("docs");
  SetMessageBoxHookChoice(0);
  SendMessageW(window->Hwnd(), WM_CLOSE, 0, 0);
  ASSERT_EQ(boxes.size(), 1u);
  const ClosingQuestion question = window->ClosingQuestionNow();
  EXPECT_EQ(boxes[0], question.text);
  EXPECT_EQ(window->Ended(), ClosingAnswerOf(question, 0) != ClosingAnswer::Stay);
}

// The whole program as a user goes through it: a mode, the image's drive,
// the scan, the results; in both modes, and with the scan cancelled.
class WinWizard : public ::testing::TestWithParam<int32_t> {};

TEST_P(WinWizard, GoesFromModeToResults) {
  std::vector<std::string> boxes;
  SetMessageBoxHook([&](const std::string&, const std::string& text) { boxes.push_back(text); });
  std::string error;
  ASSERT_TRUE(RegisterImage(FixturePath("ntfs-sample.img") + "=T", &error)) << error;
  ScanSession session;
  size_t listed = 0;
  {
    CQenloApp app(session);
    app.onModeDialog = [&](CSelOneDlg& mode) {
      ChooseMode(mode, GetParam() == ModeUniversal ? 1 : 0);
    };
    app.onDriveDialog = [&](CSelectDlg& drive) {
      EXPECT_EQ(drive.LetterOfRow(ListView_GetNextItem(drive.DriveList(), -1, LVNI_SELECTED)), 'T')
          << "the image given is selected";
      SendMessageW(drive.NextButton(), BM_CLICK, 0, 0);
    };
    app.onResultsWindow = [&](CQenloDlg& results) {
      listed = FoundFileCount(session);
      EXPECT_NE(results.TreeItemText(results.Model().Tree().GetDriveNode()).find("T盘 ("), std::string::npos);
      results.End(kIdCancel);
    };
    const WizardOutcome outcome = app.InitInstance();
    EXPECT_TRUE(outcome.resultsWindowRan);
  }
  EXPECT_EQ(session.recoveryMode, GetParam());
  EXPECT_GT(listed, 0u);
  EXPECT_EQ(session.freeSpaceSearched, GetParam() == ModeUniversal);
  ForgetDrive('T');
  SetMessageBoxHook(nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothModes, WinWizard, ::testing::Values(ModeDeletedFiles, ModeUniversal));

// Cancelled at once: the box says the scan stopped; with files found the
// user sees them, with none the program ends.
TEST(WinWizardCancelled, SaysSoAndShowsWhatWasFound) {
  std::vector<std::pair<std::string, std::string>> boxes;
  SetMessageBoxHook([&](const std::string& caption, const std::string& text) { boxes.push_back({caption, text}); });
  std::string error;
  ASSERT_TRUE(RegisterImage(FixturePath("ntfs-sample.img") + "=T", &error)) << error;
  ScanSession session;
  bool resultsShown = false;
  {
    CQenloApp app(session);
    app.onModeDialog = [](CSelOneDlg& mode) { ChooseMode(mode, 1); };
    app.onDriveDialog = [](CSelectDlg& drive) { SendMessageW(drive.NextButton(), BM_CLICK, 0, 0); };
    app.onProgressDialog = [](CProgressDlg& progress) { SendMessageW(progress.CancelButton(), BM_CLICK, 0, 0); };
    app.onResultsWindow = [&](CQenloDlg& results) {
      resultsShown = true;
      results.End(kIdCancel);
    };
    app.InitInstance();
  }
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front().first, "扫描终止");
  EXPECT_EQ(resultsShown, FoundFileCount(session) != 0) << "what was found is shown, nothing when nothing was";
  ForgetDrive('T');
  SetMessageBoxHook(nullptr);
}

}  // namespace
