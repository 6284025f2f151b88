/*
 * Tests the helpers that format the results list and the results model built from a scan session.
 * The helpers cover sizes, times, icons by extension and names made fit to write on disk, and
 * parameterized tables drive them case by case. The ResultsModelTest fixture fills a ScanSession
 * with directories and found files, and each test builds a CResultsModel from it. The model builds
 * the folder tree, lists the rows of the selected node, searches and sorts names, and carries
 * check boxes up and down the tree into the session's per-file checked flags. Building a model
 * empties the session's directories map, so a second model in one test needs the map filled again.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "support/ParamNames.h"

#include "app/FileRows.h"
#include "app/PathNames.h"
#include "app/ResultsModel.h"
#include "support/FixtureSession.h"

namespace {

// One row of the size table: a byte count and the exact text FormatSize must give for it.
struct SizeCase {
  uint64_t size;
  const char* text;
};

// Shows the case by its description in test output.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.size; }

class FormatSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FormatSizeTest, Table) { EXPECT_EQ(FormatSize(GetParam().size), GetParam().text); }

// 1024 stays in bytes and 1025 turns to KB, so each unit starts just above 1024 of the one before.
// There is no unit above G: 3.5 TiB reads 3584.0G. UINT64_MAX / 2^30 is about 17179869183.99,
// shown as 17179869183.9G, so the last digit is cut off rather than rounded.
INSTANTIATE_TEST_SUITE_P(Table, FormatSizeTest,
                         ::testing::Values(SizeCase{0, "0byte"}, SizeCase{1024, "1024byte"},
                                           SizeCase{1025, "1.0KB"}, SizeCase{1048576, "1024.0KB"},
                                           SizeCase{1048577, "1.0M"}, SizeCase{2040109, "1.9M"},
                                           SizeCase{1ULL << 30, "1024.0M"}, SizeCase{5ULL << 30, "5.0G"},
                                           SizeCase{(3ULL << 40) + (1ULL << 39), "3584.0G"},
                                           SizeCase{UINT64_MAX, "17179869183.9G"}), NameFromIndex());

// The extension is matched without regard to case, and only the last one counts
// ("archive.tar.ZIP"). Png and jpeg share the jpg icon, and 7z and rar share the archive icon.
TEST(FileRows, ImageByExtension) {
  EXPECT_EQ(ImageForName("Photo.JPG"), kImageJpg);
  EXPECT_EQ(ImageForName("archive.tar.ZIP"), kImageArchive);
  EXPECT_EQ(ImageForName("x.rar"), kImageArchive);
  EXPECT_EQ(ImageForName("pic.bmp"), kImageBmp);
  // A deleted picture found by its name shows the icon its carved twin does.
  EXPECT_EQ(ImageForName("photo.jpeg"), kImageJpg);
  EXPECT_EQ(ImageForName("screen.png"), kImageJpg);
  EXPECT_EQ(ImageForName("backup.7z"), kImageArchive);
  EXPECT_EQ(ImageForName("readme"), kImageOther);
  // A bare name equal to an extension is expected to match that extension.
  EXPECT_EQ(ImageForName("zip"), kImageArchive);
}

// Both 0 and 0xFFFFFFFF leave the column empty. The value is a FILETIME in 100 ns steps since
// 1601, and the date and time are joined by two spaces.
TEST(FileRows, TimeColumn) {
  EXPECT_EQ(TimeColumnText(0), "");
  EXPECT_EQ(TimeColumnText(0xFFFFFFFF), "");
  // 2024-03-15 10:30:00 as a FILETIME.
  EXPECT_EQ(TimeColumnText(133549722000000000ULL), "2024-03-15  10:30");
  // FormatTime itself does not blank out-of-range values; it falls back to zero-filled text.
  EXPECT_EQ(FormatTime(~0ULL), "0000-00-00  00:00");
}

// Separators and NUL become '_'. "." and ".." become underscores of the same length, so neither
// can name the current or parent folder. An empty name becomes "_", and non-ASCII bytes pass
// through unchanged.
TEST(PathNames, HostileNamesStayInTheirFolder) {
  EXPECT_EQ(SafePathName("a/b\\c"), "a_b_c");
  // The explicit length keeps the embedded NUL; a plain literal would end the string at it.
  EXPECT_EQ(SafePathName(std::string("nul\0x", 5)), "nul_x");
  EXPECT_EQ(SafePathName("."), "_");
  EXPECT_EQ(SafePathName(".."), "__");
  EXPECT_EQ(SafePathName(""), "_");
  EXPECT_EQ(SafePathName("照片.jpg"), "照片.jpg");
  // The number goes before the last extension, or at the end when there is none.
  EXPECT_EQ(NumberedName("a.txt", 2), "a (2).txt");
  EXPECT_EQ(NumberedName("README", 3), "README (3)");
}

struct WindowsNameCase {
  // The name on disk and the name it is written under.
  const char* name;
  const char* written;
};

// Each case is checked against the Windows rules, and the same Posix check runs with every case.
class WindowsNames : public ::testing::TestWithParam<WindowsNameCase> {};

// Windows rules replace ':', wildcards, quotes, angle brackets, pipes, control characters, and
// trailing dots and spaces. Reserved device names, in any case and with or without an extension,
// get a leading '_'. Near misses such as lpt0 and console are kept.
TEST_P(WindowsNames, NothingTheWindowsFileSystemsRefuseOrReinterpret) {
  EXPECT_EQ(SafePathNameFor(GetParam().name, PathNameRules::Windows), GetParam().written);
  EXPECT_EQ(SafePathNameFor("a:b", PathNameRules::Posix), "a:b") << "only Windows reads ':' as a stream";
}

void PrintTo(const WindowsNameCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Table, WindowsNames,
                         ::testing::Values(WindowsNameCase{"report.txt:hidden", "report.txt_hidden"},
                                           WindowsNameCase{"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"},
                                           WindowsNameCase{"tab\there", "tab_here"},
                                           WindowsNameCase{"trailing. . ", "trailing____"},
                                           WindowsNameCase{"CON", "_CON"},
                                           WindowsNameCase{"nul.txt", "_nul.txt"},
                                           WindowsNameCase{"Com7.log", "_Com7.log"},
                                           WindowsNameCase{"lpt0", "lpt0"},
                                           WindowsNameCase{"console.txt", "console.txt"},
                                           WindowsNameCase{"..", "__"},
                                           WindowsNameCase{"照片.jpg", "照片.jpg"}));

// The fixture builds two branches. One holds the directories whose parent is the root id 5. The
// other holds the placeholder, whose parent 0 is its own key.
class ResultsModelTest : public ::testing::Test {
 protected:
  ResultsModelTest() {
    s.selectedDrive = 'E';
    s.recoveryMode = ModeDeletedFiles;
    // 5 (root) > 20 "A" > 30 "B" > 40 "D"; 17 "C" under the root; placeholder dir1 (key 0).
    s.directories[20] = {1, 5, "A", 1};
    s.directories[17] = {1, 5, "C", 1};
    s.directories[30] = {1, 20, "B", 1};
    s.directories[40] = {1, 30, "D", 1};
    s.directories[0] = {0, 0, "dir1", 1};
    AddFile(100, 40, "d1.txt");
    AddFile(101, 40, "d2.txt");
    AddFile(102, 20, "a.TXT");
    AddFile(103, 0, "lost.bin");
    AddFile(104, 5, "top.doc");
  }
  // Bits 48 and up of parentRef are set, so the model must match folders by the low bits alone;
  // the file-listing tests rely on this. Size equals id, which keeps sizes distinct.
  void AddFile(uint64_t id, uint64_t parent, const char* name, FoundKind kind = FoundKind::Ntfs) {
    FoundFile f;
    f.id = id;
    f.parentRef = parent | (3ULL << 48);
    f.name = name;
    f.size = id;
    f.kind = kind;
    s.foundFiles.push_back(f);
  }
  // Looks a node up by its '/'-joined captions and records a failure naming the path when it is
  // absent.
  CTreeNode* Node(CResultsModel& m, const char* path) {
    CTreeNode* n = m.Tree().FindByPath(path);
    EXPECT_NE(n, nullptr) << path;
    return n;
  }
  // Names in the model's current row order, so tests can compare both content and sorting.
  std::vector<std::string> RowNames(const CResultsModel& m) {
    std::vector<std::string> names;
    for (const FileRow& r : m.Rows()) names.push_back(r.name);
    return names;
  }
  ScanSession s;
};

// The drive caption is the letter followed by 盘. In deleted-files mode the drive holds only the
// deleted and found nodes.
TEST_F(ResultsModelTest, TreeHasFixedNodesAndDirectoriesInIdOrder) {
  CResultsModel m(s);
  CTreeNode* drive = m.Tree().GetDriveNode();
  EXPECT_EQ(drive->caption, "E盘");
  ASSERT_EQ(drive->children.size(), 2u) << "no by-type node in a deleted-files NTFS session";
  CTreeNode* deleted = m.Tree().GetDeletedNode();
  ASSERT_EQ(deleted->children.size(), 2u);
  EXPECT_EQ(deleted->children[0]->caption, "C") << "id 17 before id 20";
  EXPECT_EQ(deleted->children[1]->caption, "A");
  EXPECT_EQ(CFolderTree::PathOf(Node(m, "删除的文件/A/B/D")), "删除的文件/A/B/D");
  EXPECT_TRUE(s.directories.empty()) << "the map is emptied once the tree is built";
}

// dir1 is its own parent (key 0, parent 0), yet it appears once and holds no child, so the
// self-reference does not recurse.
TEST_F(ResultsModelTest, PlaceholderOfReferenceZeroAppearsOnce) {
  CResultsModel m(s);
  CTreeNode* found = m.Tree().GetFoundNode();
  ASSERT_EQ(found->children.size(), 1u);
  EXPECT_EQ(found->children[0]->caption, "dir1");
  EXPECT_TRUE(found->children[0]->children.empty());
}

TEST_F(ResultsModelTest, ByTypeNodeInUniversalMode) {
  s.recoveryMode = ModeUniversal;
  s.directories[5] = {0, 0xFFFFFFFF, "ppt", 1};
  AddFile(0, 5, "ppt7.pptx", FoundKind::Carved);
  CResultsModel m(s);
  CTreeNode* ppt = Node(m, "按类型分类的文件/ppt");
  EXPECT_TRUE(ppt->children.empty()) << "a type folder does not take the root's directories";
  EXPECT_EQ(RowNames(m), (std::vector<std::string>{"top.doc"})) << "carved files stay out of 删除的文件";
  m.SelectNode(ppt);
  EXPECT_EQ(RowNames(m), (std::vector<std::string>{"ppt7.pptx"}));
}

// A folder that holds only folders lists nothing of the folder selected
// before it, and says why its list is empty.
TEST_F(ResultsModelTest, FoldersOfOnlyFoldersListNothingAndSayWhy) {
  // D lists only its own files. The found node and the drive hold folders alone, so each of them
  // clears the list and gives the reason text.
  CResultsModel m(s);
  m.SelectNode(Node(m, "删除的文件/A/B/D"));
  EXPECT_EQ(RowNames(m), (std::vector<std::string>{"d1.txt", "d2.txt"}));
  EXPECT_EQ(m.EmptyListText(), "");
  for (CTreeNode* node : {m.Tree().GetFoundNode(), m.Tree().GetDriveNode()}) {
    m.SelectNode(node);
    EXPECT_TRUE(RowNames(m).empty());
    EXPECT_EQ(m.EmptyListText(), "此文件夹中只有文件夹, 文件在其下的文件夹中。");
  }
  m.SelectNode(Node(m, "找到的文件/dir1"));
  EXPECT_EQ(RowNames(m), (std::vector<std::string>{"lost.bin"}));
}

// The window opens on a folder that lists files: 删除的文件 when it holds
// some itself, else the first folder below it that does.
TEST_F(ResultsModelTest, OpensOnTheFirstFolderThatListsFiles) {
  {
    // top.doc has parent 5, so the deleted node lists a file itself and is chosen.
    CResultsModel m(s);
    EXPECT_EQ(m.FirstNodeWithFiles(), m.Tree().GetDeletedNode()) << "top.doc lies in it";
  }
  // top.doc was added last. The map is refilled because the first model emptied it.
  s.foundFiles.pop_back();  // top.doc
  s.directories[20] = {1, 5, "A", 1};
  s.directories[17] = {1, 5, "C", 1};
  s.directories[30] = {1, 20, "B", 1};
  s.directories[40] = {1, 30, "D", 1};
  s.directories[0] = {0, 0, "dir1", 1};
  CResultsModel m(s);
  EXPECT_EQ(m.FirstNodeWithFiles(), Node(m, "删除的文件/A")) << "C lists nothing, A lists a.TXT";
}

// Checking D marks D and each ancestor up to the drive, and sets the flag of the files directly in
// D (entries 0 and 1). Rows()[0] is top.doc, shown because the deleted node is selected.
TEST_F(ResultsModelTest, CheckingADeepNodeChecksItsAncestorsAndItsFiles) {
  CResultsModel m(s);
  CTreeNode* d = Node(m, "删除的文件/A/B/D");
  m.ClickNodeCheckBox(d);
  for (const char* path : {"删除的文件/A/B/D", "删除的文件/A/B", "删除的文件/A", "删除的文件"}) {
    EXPECT_TRUE(Node(m, path)->checked) << path;
  }
  EXPECT_TRUE(m.Tree().GetDriveNode()->checked);
  EXPECT_FALSE(Node(m, "删除的文件/C")->checked);
  EXPECT_EQ(s.foundFiles[0].checked, 1);
  EXPECT_EQ(s.foundFiles[1].checked, 1);
  EXPECT_EQ(s.foundFiles[2].checked, 0) << "ancestors' files keep their flags";
  EXPECT_FALSE(m.Rows()[0].checked) << "rows of another node are untouched";

  // With C checked, the deleted node still has a checked child when D is unchecked, so only B and
  // A, whose only checked child was on D's path, lose their marks.
  m.ClickNodeCheckBox(Node(m, "删除的文件/C"));
  m.ClickNodeCheckBox(d);  // unchecking D unchecks B and A, but 删除的文件 keeps C
  EXPECT_FALSE(Node(m, "删除的文件/A/B")->checked);
  EXPECT_FALSE(Node(m, "删除的文件/A")->checked);
  EXPECT_TRUE(Node(m, "删除的文件")->checked);
  EXPECT_EQ(s.foundFiles[0].checked, 0);
}

// Checking A marks every node below it and every file in A, B and D (entries 0 to 2). top.doc, in
// the parent folder, keeps 0.
TEST_F(ResultsModelTest, CheckingANodeChecksItsSubtreeAndTheShownRows) {
  CResultsModel m(s);
  m.SelectNode(Node(m, "删除的文件/A"));
  m.ClickNodeCheckBox(Node(m, "删除的文件/A"));
  EXPECT_TRUE(Node(m, "删除的文件/A/B/D")->checked);
  EXPECT_TRUE(m.Rows()[0].checked);
  for (size_t i : {0, 1, 2}) EXPECT_EQ(s.foundFiles[i].checked, 1) << i;
  EXPECT_EQ(s.foundFiles[4].checked, 0);
}

// Row 1 of D is d2.txt, entry 1. Its check box marks D and every ancestor up to the drive.
// Unchecking it clears only the file flag.
TEST_F(ResultsModelTest, CheckingARowChecksItsNodeUpwards) {
  CResultsModel m(s);
  m.SelectNode(Node(m, "删除的文件/A/B/D"));
  m.ClickRowCheckBox(1);
  EXPECT_EQ(s.foundFiles[1].checked, 1);
  EXPECT_EQ(s.foundFiles[0].checked, 0);
  EXPECT_TRUE(Node(m, "删除的文件/A/B/D")->checked);
  EXPECT_TRUE(m.Tree().GetDriveNode()->checked);
  m.ClickRowCheckBox(1);
  EXPECT_EQ(s.foundFiles[1].checked, 0);
  EXPECT_TRUE(Node(m, "删除的文件/A/B/D")->checked) << "unchecking the last row leaves the node checked";
}

// "TXT" matches both .txt and .TXT. The matches come in foundFiles order, and .txt rows get the
// generic icon.
TEST_F(ResultsModelTest, FindIgnoresCaseAndListsAllForEmptyText) {
  CResultsModel m(s);
  EXPECT_EQ(m.FindFiles("TXT"), 3u);
  EXPECT_EQ(RowNames(m), (std::vector<std::string>{"d1.txt", "d2.txt", "a.TXT"}));
  EXPECT_EQ(m.Rows()[0].image, kImageOther);
  EXPECT_TRUE(m.ListsSearch());
  EXPECT_EQ(m.FindFiles(""), 5u);
  EXPECT_EQ(m.FindFiles("nothing"), 0u);
  EXPECT_EQ(m.Rows().size(), 5u) << "a search without a match keeps the list it found before";
  // Whatever read the volume, every listed file is searched.
  s.resultSource = SourceOther;
  EXPECT_EQ(m.FindFiles(""), 5u);
}

// Each match carries the caption path of its folder. Sorting by folder puts "删除的文件/A" before
// ".../A/B/D". Sorting by type orders .bin, then .doc, then .txt.
TEST_F(ResultsModelTest, MatchesCarryTheirFolderAndSortByIt) {
  CResultsModel m(s);
  ASSERT_EQ(m.FindFiles("txt"), 3u);
  std::vector<std::string> folders;
  for (const FileRow& row : m.Rows()) folders.push_back(row.folder);
  EXPECT_EQ(folders, (std::vector<std::string>{"删除的文件/A/B/D", "删除的文件/A/B/D", "删除的文件/A"}));
  m.SortRows(RowSort::Folder, true);
  EXPECT_EQ(m.Rows().front().name, "a.TXT");
  ASSERT_EQ(m.FindFiles(""), 5u);
  m.SortRows(RowSort::Type, true);
  EXPECT_EQ(RowNames(m).front(), "lost.bin");
  EXPECT_EQ(RowNames(m)[1], "top.doc");
}

// The search for "top" lists top.doc while C is still selected. Clicking the row sets entry 4 and
// checks C, not top.doc's own folder.
TEST_F(ResultsModelTest, FoundRowCheckBoxFollowsItsRecord) {
  CResultsModel m(s);
  m.SelectNode(Node(m, "删除的文件/C"));
  m.FindFiles("top");
  m.ClickRowCheckBox(0);
  EXPECT_EQ(s.foundFiles[4].checked, 1);
  EXPECT_TRUE(Node(m, "删除的文件/C")->checked) << "the node selected before the search";
}

// what names the case in test output. image is the fixture file, name is the file to find, and
// icon and preview are what its row must show.
struct NamedKindCase {
  const char* what;
  const char* image;
  const char* name;
  int icon;
  PreviewKind preview;
};
void PrintTo(const NamedKindCase& c, std::ostream* os) { *os << c.what; }
class NamedFileKind : public ::testing::TestWithParam<NamedKindCase> {};

// A deleted file found by its name, on NTFS or FAT, shows the icon and the
// preview of its kind, as its carved twin does.
TEST_P(NamedFileKind, ShowsAsItsCarvedTwin) {
  // seen makes the test fail when no row has the name, so it cannot pass by matching nothing.
  FixtureSession fx(GetParam().image, 'N');
  ASSERT_TRUE(fx.model);
  bool seen = false;
  for (const CTreeNode* node : fx.model->Tree().AllNodes()) {
    for (const FileRow& row : fx.model->RowsOfNode(node)) {
      if (row.name != GetParam().name) continue;
      seen = true;
      EXPECT_EQ(row.image, GetParam().icon);
      EXPECT_EQ(row.preview, GetParam().preview);
    }
  }
  EXPECT_TRUE(seen) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NamedFileKind,
    ::testing::Values(NamedKindCase{"png_on_ntfs", "ntfs-streams.img", "picture.png", kImageJpg, PreviewKind::Picture},
                      NamedKindCase{"jpg_on_fat", "fat16.img", "Empty picture number 01.jpg", kImageJpg,
                                    PreviewKind::Picture}),
    NameFromWhat());

}  // namespace
