/*
 * Drives the recovery wizard's dialogs with Qt Test clicks and keys, and checks what they write
 * into a shared ScanSession. The WizardTest fixture sends every message box into its boxes list
 * through the message-box hook, points XDG_DATA_HOME at a fresh folder, and forgets each drive
 * letter a test registered. Single-step tests build CSelOneDlg, CSelectDlg or CProgressDlg
 * directly. Whole-run tests queue WhenModal handlers for each step, call CQenloApp::InitInstance
 * and read its WizardOutcome. Event-filter watchers hook the progress dialog when it is first
 * shown, so a scan can be cancelled or measured from inside its own modal loop.
 */
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QProgressBar>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <gtest/gtest.h>

#include "ModalDriver.h"
#include "app/SavedScan.h"
#include "app/ScanProgressTexts.h"
#include "app/ScanSession.h"
#include "platform/Drives.h"
#include "scan/SignatureScan.h"
#include "scan/ScanThread.h"
#include "support/FakeProgress.h"
#include "support/Fixtures.h"
#include "support/Sha256.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgressDlg.h"
#include "ui/QenloApp.h"
#include "ui/QenloDlg.h"
#include "ui/SelOneDlg.h"
#include "ui/SelectDlg.h"

namespace {

// Message boxes are recorded instead of shown.
class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each box becomes a caption-and-text pair instead of a window. Tests count boxes.size() to
    // see how many were raised, and tests that raise several clear the list between steps.
    SetMessageBoxHook([this](const QString& caption, const QString& text) { boxes.push_back({caption, text}); });
    // No scan saved by another test is offered to go on with.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(MakeTempFolder()));
  }
  // The hook is removed first because its lambda captures this, and the boxes vector dies with the
  // fixture.
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    // Forgets exactly the letters recorded in letters, so the next test starts without leftover
    // drives.
    for (char letter : letters) ForgetDrive(letter);
  }
  // Maps a fixture image to a letter through RegisterImage's "path=letter" form, e.g.
  // ".../ntfs-sample.img=S". An ASSERT inside a void helper returns only from the helper.
  void Register(const std::string& image, char letter) {
    std::string error;
    ASSERT_TRUE(RegisterImage(FixturePath(image) + "=" + std::string(1, letter), &error)) << error;
    // Recorded only after registration succeeds, because the ASSERT above returns before this line
    // on failure.
    letters.push_back(letter);
  }
  std::vector<std::pair<QString, QString>> boxes;
  // Kept in registration order. Some tests read front() for the first drive and back() for the
  // last one added.
  std::vector<char> letters;
  // Every dialog a test builds shares this session and writes the chosen mode and drive into it.
  ScanSession session;
};

// Closing the results answers the question before it with 退出.
void LeaveWithoutSaving(CQenloDlg* results) {
  // Asks the results window which buttons its closing question would show right now, then has the
  // hook pick the index of 退出 among them.
  const std::vector<std::string> buttons = results->ClosingQuestionNow().buttons;
  SetMessageBoxHookChoice(static_cast<size_t>(std::find(buttons.begin(), buttons.end(), "退出") - buttons.begin()));
}

// A point 120 pixels in and halfway down row item, taking rows as 108 pixels tall: item 0 gives y
// 54, item 1 gives y 162.
QPoint InItem(int item) { return QPoint(120, item * 108 + 54); }

// A double-click as a user makes it: the first click, then the second.
void DoubleClick(QTreeWidget* list, QTreeWidgetItem* item) {
  // x is fixed at 10 and only y follows the item's row, so both clicks land near the left edge of
  // that row.
  const QPoint at(10, list->visualItemRect(item).center().y());
  // The plain click comes first, so the list sees the press and release of a user's first click
  // before the double-click event.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The box after a cancelled scan: Enter and Escape show what was found;
// only a click on "结束" ends the program and drops it.
TEST(StoppedScanBox, EnterAndEscapeKeepWhatWasFound) {
  // Both keys run against a freshly built box. The casts to int let the two Qt::Key values share
  // one initializer list, and each is cast back for keyClick.
  for (const int key : {static_cast<int>(Qt::Key_Return), static_cast<int>(Qt::Key_Escape)}) {
    QMessageBox box(QMessageBox::NoIcon, "扫描终止", "已经找到 3 个文件。", QMessageBox::Ok);
    // With the last argument true, both Enter and Escape are expected to land on the returned show
    // button.
    QPushButton* show = SetUpMessageBoxWithButton(&box, QString::fromUtf8("显示已找到的文件"), QString::fromUtf8("结束"), true);
    box.show();
    QTest::keyClick(&box, static_cast<Qt::Key>(key));
    EXPECT_EQ(box.clickedButton(), show) << key;
  }
  // A box whose OK loses nothing keeps OK as its default.
  QMessageBox done(QMessageBox::NoIcon, "", "恢复完成", QMessageBox::Ok);
  // With false and no second label, the added button must not take Enter away from OK.
  SetUpMessageBoxWithButton(&done, QString::fromUtf8("打开文件夹"), QString(), false);
  done.show();
  QTest::keyClick(&done, Qt::Key_Return);
  EXPECT_EQ(done.clickedButton(), done.button(QMessageBox::Ok));
}

TEST_F(WizardTest, ModeDialogChoosesByClickAndKeys) {
  CSelOneDlg dlg(session);
  dlg.show();
  QWidget* list = dlg.ModeList()->viewport();
  EXPECT_EQ(session.recoveryMode, ModeNone);
  dlg.NextButton()->click();
  // Next with no mode raises exactly one box and leaves the dialog open.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].second, QString::fromUtf8("请先选择最适合的恢复模式"));
  EXPECT_TRUE(dlg.isVisible()) << "stays open without a mode";

  // InItem(1) hits the second row, which sets the universal mode.
  QTest::mouseClick(list, Qt::LeftButton, {}, InItem(1));
  EXPECT_EQ(session.recoveryMode, ModeUniversal);
  // y 300 lies past the rows that InItem(0) and InItem(1) reach, which end at 216.
  QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(120, 300));
  EXPECT_EQ(session.recoveryMode, ModeUniversal) << "a click below the items keeps the mode";
  // Keys go to the list widget itself, while the mouse clicks went to its viewport.
  QTest::keyClick(dlg.ModeList(), Qt::Key_Up);
  EXPECT_EQ(session.recoveryMode, ModeDeletedFiles) << "up with no selection selects the first";
  QTest::keyClick(dlg.ModeList(), Qt::Key_Down);
  EXPECT_EQ(session.recoveryMode, ModeUniversal);
  // Once a mode is set, Next closes the dialog with kIdOk.
  dlg.NextButton()->click();
  EXPECT_EQ(dlg.result(), kIdOk);
  EXPECT_FALSE(dlg.isVisible());
}

TEST_F(WizardTest, ModeDialogDoubleClickAndClose) {
  {
    CSelOneDlg dlg(session);
    dlg.show();
    // With nothing selected, Down selects the first row, just as Up does in the test above.
    QTest::keyClick(dlg.ModeList(), Qt::Key_Down);
    EXPECT_EQ(session.recoveryMode, ModeDeletedFiles) << "the first down selects the first mode";
    QTest::keyClick(dlg.ModeList(), Qt::Key_Down);
    EXPECT_EQ(session.recoveryMode, ModeUniversal);
    // A double-click at y 300, below the rows, still accepts the dialog because a mode is already
    // set.
    QTest::mouseDClick(dlg.ModeList()->viewport(), Qt::LeftButton, {}, QPoint(120, 300));
    EXPECT_EQ(dlg.result(), kIdOk) << "a double-click anywhere goes on";
  }
  {
    CSelOneDlg dlg(session);
    // Building a second dialog on the same session resets recoveryMode to ModeNone.
    EXPECT_EQ(session.recoveryMode, ModeNone) << "a new dialog starts without a mode";
    dlg.show();
    // Escape rejects the dialog, which reports kIdCancel.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), kIdCancel);
  }
}

TEST_F(WizardTest, ModeParagraphsAreDrawnWithTheirColours) {
  CSelOneDlg dlg(session);
  dlg.show();
  // grab() renders the viewport, so the colours are checked as actually drawn.
  const QImage shot = dlg.ModeList()->viewport()->grab().toImage();
  int blue = 0, dark = 0;
  // Only the top 216 pixel rows are counted, which is two items of 108 pixels as InItem lays them
  // out.
  for (int y = 0; y < 216; ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      // A pixel counts as blue when blue is above 200 and red and green are under 140. RGB(100,
      // 100, 230) qualifies: 230 > 200 and 100 < 140.
      blue += c.blue() > 200 && c.red() < 140 && c.green() < 140;
      // Dark means all three channels are under 60.
      dark += c.red() < 60 && c.green() < 60 && c.blue() < 60;
    }
  }
  EXPECT_GT(blue, 200) << "the star lines in RGB(100, 100, 230)";
  EXPECT_GT(dark, 100) << "the headings in black";
}

TEST_F(WizardTest, DriveDialogChoosesTheFirstSelectedRow) {
  // Both images are registered before the dialog is built, so both appear as rows.
  Register("ntfs-sample.img", 'S');
  Register("fat32-sample.img", 'T');
  CSelectDlg dlg(session);
  dlg.show();
  // Started with images, the first of them is selected for the user, not the system's drive.
  ASSERT_EQ(dlg.DriveList()->selectedItems().size(), 1);
  EXPECT_EQ(dlg.DriveList()->selectedItems()[0]->text(0), "S:");
  // Clearing the selection makes Next refuse with exactly one box.
  dlg.DriveList()->clearSelection();
  dlg.NextButton()->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].second, QString::fromUtf8("请先选择要扫描的分区!"));
  // Rows are found by the letter text in column 0. Column 1 holds the file system and column 2 the
  // size.
  QTreeWidgetItem *s = nullptr, *t = nullptr;
  for (int i = 0; i < dlg.DriveList()->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = dlg.DriveList()->topLevelItem(i);
    if (item->text(0) == "S:") s = item;
    if (item->text(0) == "T:") t = item;
  }
  ASSERT_TRUE(s && t);
  EXPECT_EQ(s->text(1), "NTFS");
  EXPECT_EQ(t->text(1), "FAT32");
  EXPECT_TRUE(t->text(2).endsWith("M")) << "a 34 MiB image, in mebibytes";
  // S must sit directly above T in the list.
  EXPECT_EQ(dlg.DriveList()->indexOfTopLevelItem(s) + 1, dlg.DriveList()->indexOfTopLevelItem(t));
  // T is selected before S, so the choice cannot follow the order of selection. With both
  // selected, the dialog must take S, the first in list order.
  t->setSelected(true);
  s->setSelected(true);
  dlg.NextButton()->click();
  EXPECT_EQ(dlg.result(), kIdOk);
  EXPECT_EQ(session.selectedDrive, 'S') << "the first selected row in list order";
}

// A volume whose boot sector is gone is RAW, as Windows says, with what the scan will read it through.
TEST_F(WizardTest, ARawVolumeSaysWhatWasFoundInIt) {
  Register("ntfs-raw.img", 'R');
  Register("raw-carve.img", 'S');
  CSelectDlg dlg(session);
  std::map<QString, QString> shown;
  // The dialog is never shown here: its rows are read straight after construction.
  for (int i = 0; i < dlg.DriveList()->topLevelItemCount(); ++i) {
    shown[dlg.DriveList()->topLevelItem(i)->text(0)] = dlg.DriveList()->topLevelItem(i)->text(1);
  }
  EXPECT_EQ(shown["R:"], QString::fromUtf8("RAW (NTFS 备份引导扇区)"));
  EXPECT_EQ(shown["S:"], "RAW");
}

TEST_F(WizardTest, DriveThatCannotBeOpenedIsReportedAndTheDialogStays) {
  // The image is copied, registered, then deleted. The letter is listed, but opening it fails with
  // the system's no-such-file error.
  const std::string copy = MakeTempFolder() + "/gone.img";
  std::filesystem::copy_file(FixturePath("raw-carve.img"), copy);
  std::string error;
  ASSERT_TRUE(RegisterImage(copy + "=R", &error));
  letters.push_back('R');
  std::filesystem::remove(copy);
  CSelectDlg dlg(session);
  dlg.show();
  QTreeWidgetItem* r = nullptr;
  for (int i = 0; i < dlg.DriveList()->topLevelItemCount(); ++i) {
    if (dlg.DriveList()->topLevelItem(i)->text(0) == "R:") r = dlg.DriveList()->topLevelItem(i);
  }
  ASSERT_TRUE(r);
  // A double-click tries to go on with R, which forces the dialog to open the missing file.
  DoubleClick(dlg.DriveList(), r);
  ASSERT_EQ(boxes.size(), 1u);
  // Exactly one box, starting with R's name and carrying the system's reason.
  EXPECT_TRUE(boxes[0].second.startsWith(QString::fromUtf8("无法打开R盘: "))) << boxes[0].second.toStdString();
  EXPECT_TRUE(boxes[0].second.contains(QString::fromUtf8("没有那个文件或目录"))) << "the system's reason";
  EXPECT_TRUE(dlg.isVisible());
  // The dialog stays open and selectedDrive stays 0, so no drive reaches the session.
  EXPECT_EQ(session.selectedDrive, 0);
}

TEST_F(WizardTest, DriveDialogAddsAnImageFile) {
  CSelectDlg dlg(session);
  dlg.show();
  const QString path = QString::fromStdString(FixturePath("ntfs-sample.img"));
  // chooseImageFile is replaced so the button receives the fixture path without opening a file
  // dialog.
  dlg.chooseImageFile = [&](QWidget*) { return path; };
  dlg.AddImageButton()->click();
  QTreeWidgetItem* added = nullptr;
  for (int i = 0; i < dlg.DriveList()->topLevelItemCount(); ++i) {
    // The newly added row is the one left selected. Its column 3 holds the image path.
    if (dlg.DriveList()->topLevelItem(i)->isSelected()) added = dlg.DriveList()->topLevelItem(i);
  }
  ASSERT_TRUE(added);
  EXPECT_EQ(added->text(3), path);
  // The dialog picks the letter itself, so it is read from column 0 and recorded for TearDown.
  letters.push_back(added->text(0).at(0).toLatin1());
  // The chosen row stays legible: its text has a colour of its own against the highlight.
  dlg.DriveList()->setFocus();
  const QImage shot = dlg.DriveList()->viewport()->grab().toImage();
  const QRect row = dlg.DriveList()->visualItemRect(added);
  // The background colour is sampled 3 pixels in from the row's right edge.
  const QColor background = shot.pixelColor(row.right() - 3, row.center().y());
  int unlike = 0;
  // Scans x from 40 to 160 pixels into the row and y over all but 2 pixels at the top and bottom.
  // It counts pixels whose lightness differs from the background by more than 100 of 255.
  for (int x = row.left() + 40; x < row.left() + 160 && x < shot.width(); ++x) {
    for (int y = row.top() + 2; y < row.bottom() - 2; ++y) {
      const QColor c = shot.pixelColor(x, y);
      unlike += std::abs(c.lightness() - background.lightness()) > 100;
    }
  }
  EXPECT_GT(unlike, 20) << "the selected row's text must show against its background";
  dlg.NextButton()->click();
  EXPECT_EQ(dlg.result(), kIdOk);
  // Next stores the letter the dialog assigned to the image.
  EXPECT_EQ(session.selectedDrive, letters.back());
}

// A drive backed up to an image file first: the copy is the drive's bytes,
// its map lies beside it, and the image is listed and chosen as a drive.
TEST_F(WizardTest, ADriveIsBackedUpToAnImageAndListed) {
  CSelectDlg dlg(session);
  dlg.show();
  // The FAT32 fixture is added first to serve as the drive being backed up.
  const std::string source = FixturePath("fat32-sample.img");
  dlg.chooseImageFile = [&](QWidget*) { return QString::fromStdString(source); };
  dlg.AddImageButton()->click();
  QTreeWidgetItem* drive = nullptr;
  for (int i = 0; i < dlg.DriveList()->topLevelItemCount(); ++i) {
    if (dlg.DriveList()->topLevelItem(i)->isSelected()) drive = dlg.DriveList()->topLevelItem(i);
  }
  ASSERT_TRUE(drive);
  letters.push_back(drive->text(0).at(0).toLatin1());
  // A name typed without an ending is given the image's.
  const std::string copy = MakeTempFolder() + "/backup.img";
  QString offered;
  // Records the name the dialog suggests, then answers with the copy path minus its last four
  // characters, ".img", so the dialog has to add the ending itself.
  dlg.chooseBackupFile = [&](QWidget*, const QString& suggested) {
    offered = suggested;
    return QString::fromStdString(copy.substr(0, copy.size() - 4));
  };
  // While the box is up the program goes on answering: nothing of the copy's
  // progress window comes back over it.
  std::vector<QString> shownWithTheBox;
  // This hook waits 400 ms with events running, then lists every other visible top-level window.
  // Any window found there means something came back over the box.
  SetMessageBoxHook([&](const QString& caption, const QString& text) {
    boxes.push_back({caption, text});
    QTest::qWait(400);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && w != &dlg) shownWithTheBox.push_back(w->metaObject()->className());
    }
  });
  dlg.BackupButton()->click();
  EXPECT_TRUE(offered.endsWith(".img")) << offered.toStdString();
  // The message after << is streamed only when the expectation fails, which is when the vector is
  // not empty, so front() is never read on an empty vector.
  EXPECT_TRUE(shownWithTheBox.empty()) << shownWithTheBox.front().toStdString();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].second.startsWith(QString::fromUtf8("备份完成"))) << boxes[0].second.toStdString();
  // The copy must hash the same as the source, and a .map file must lie beside it.
  EXPECT_EQ(Sha256OfFile(copy), Sha256OfFile(source));
  EXPECT_TRUE(std::filesystem::exists(copy + ".map"));
  QTreeWidgetItem* listed = nullptr;
  for (int i = 0; i < dlg.DriveList()->topLevelItemCount(); ++i) {
    if (dlg.DriveList()->topLevelItem(i)->isSelected()) listed = dlg.DriveList()->topLevelItem(i);
  }
  ASSERT_TRUE(listed);
  // The backup is listed as a new selected drive whose path is the copy.
  EXPECT_EQ(listed->text(3), QString::fromStdString(copy));
  letters.push_back(listed->text(0).at(0).toLatin1());
  // The same backup again finds nothing left to copy and lists the image once.
  const char sourceLetter = letters.front();
  // Leaves exactly one row selected: the one whose UserRole data is the letter. BackupButton then
  // sees only that drive.
  auto selectOnly = [&](char letter) {
    for (int i = 0; i < dlg.DriveList()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = dlg.DriveList()->topLevelItem(i);
      item->setSelected(item->data(0, Qt::UserRole).toChar() == QChar(letter));
    }
  };
  selectOnly(sourceLetter);
  // The row count before the second backup, to show the same image is not listed twice.
  const int rows = dlg.DriveList()->topLevelItemCount();
  boxes.clear();
  dlg.BackupButton()->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].second.startsWith(QString::fromUtf8("备份完成"))) << boxes[0].second.toStdString();
  EXPECT_EQ(dlg.DriveList()->topLevelItemCount(), rows);
  // The copy onto the drive's own image is refused, and nothing is written.
  dlg.chooseBackupFile = [&](QWidget*, const QString&) { return QString::fromStdString(source); };
  selectOnly(sourceLetter);
  boxes.clear();
  dlg.BackupButton()->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].second.startsWith(QString::fromUtf8("无法备份"))) << boxes[0].second.toStdString();
  // No .map file appears beside the source, which shows nothing was written there.
  EXPECT_FALSE(std::filesystem::exists(source + ".map"));
}

TEST_F(WizardTest, AFileThatIsNoDiskImageIsRefused) {
  CSelectDlg dlg(session);
  const int before = dlg.DriveList()->topLevelItemCount();
  const std::string photo = MakeTempFolder() + "/photo.jpg";
  std::filesystem::copy_file(FixturePath("ntfs-sample.img"), photo + ".tmp");
  // A file of 1000 bytes of something that is no file system: what a photo picked by mistake looks like.
  std::filesystem::resize_file(photo + ".tmp", 1000);
  std::filesystem::rename(photo + ".tmp", photo);
  // AddImage is called directly. It returns false, raises one box and adds no row.
  EXPECT_FALSE(dlg.AddImage(QString::fromStdString(photo)));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].second.startsWith(QString::fromUtf8("不是磁盘映像"))) << boxes[0].second.toStdString();
  EXPECT_EQ(dlg.DriveList()->topLevelItemCount(), before) << "nothing is added";
  // The picker's filter must include the E01 and vhdx patterns.
  EXPECT_TRUE(CSelectDlg::ImageFileFilter().contains("*.E01"));
  EXPECT_TRUE(CSelectDlg::ImageFileFilter().contains("*.vhdx"));
}

TEST(QtDialogs, SpeakChinese) {
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
  // Cancel is compared exactly; Yes and the file dialog's label only need to contain the expected
  // characters.
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("取消"));
  EXPECT_TRUE(buttons.button(QDialogButtonBox::Yes)->text().contains(QString::fromUtf8("是")));
  EXPECT_TRUE(QCoreApplication::translate("QFileDialog", "Look in:").contains(QString::fromUtf8("查找")))
      << QCoreApplication::translate("QFileDialog", "Look in:").toStdString();
}

TEST_F(WizardTest, EnterPressesTheFocusedButton) {
  CSelectDlg dlg(session);
  dlg.show();
  // Focus moves to Back before Enter, so Enter must press the focused button. WaitFor polls for up
  // to 2000 ms for the dialog to hide.
  dlg.BackButton()->setFocus();
  QTest::keyClick(dlg.BackButton(), Qt::Key_Return);
  EXPECT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 2000));
  EXPECT_EQ(dlg.result(), kIdBack);
}

// A whole-disk image gives a row for each partition, with its file system
// and size, and one for the space outside them.
TEST_F(WizardTest, DriveDialogListsEachPartitionOfADiskImage) {
  CSelectDlg dlg(session);
  dlg.show();
  const QString path = QString::fromStdString(FixturePath("disk-fs.img"));
  dlg.chooseImageFile = [&](QWidget*) { return path; };
  dlg.AddImageButton()->click();
  QStringList rows;
  for (int i = 0; i < dlg.DriveList()->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = dlg.DriveList()->topLevelItem(i);
    // Only rows whose path starts with the image path are kept. The rest of that path, e.g. " #5",
    // names the partition, and each row becomes "suffix filesystem size".
    if (!item->text(3).startsWith(path)) continue;
    rows << item->text(3).mid(path.size()) + " " + item->text(1) + " " + item->text(2);
    if (item->isSelected()) letters.push_back(item->text(0).at(0).toLatin1());
  }
  // Partitions 1, 5 and 6 of 24, 40 and 16 MiB, then the 16 MiB outside them. The double space
  // comes from that row's empty column 1.
  EXPECT_EQ(rows, QStringList({" #1 NTFS 24.0M", " #5 FAT32 40.0M", " #6 NTFS 16.0M",
                               QString::fromUtf8(" (分区以外的空间)  16.0M")}));
  // Exactly one of the image's rows is selected, and its letter is kept for TearDown.
  ASSERT_EQ(letters.size(), 1u) << "the first partition is selected";
}

TEST_F(WizardTest, ProgressDialogEndsWithOkWhenTheScanIsDone) {
  Register("ntfs-sample.img", 'T');
  session.selectedDrive = 'T';
  session.recoveryMode = ModeDeletedFiles;
  CProgressDlg dlg(session);
  // DoModal runs the deleted-files scan of T to the end and returns kIdOk.
  EXPECT_EQ(dlg.DoModal(), kIdOk);
  // The scan thread has already stopped by the time DoModal returns.
  EXPECT_FALSE(dlg.ScanRunning());
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("正在扫描T盘......"));
  // At the end the text reads 100.0% and the bar stands at its maximum.
  EXPECT_EQ(dlg.PercentText()->text(), "100.0%");
  EXPECT_EQ(dlg.ProgressBar()->value(), dlg.ProgressBar()->maximum());
  EXPECT_FALSE(session.foundFiles.empty());
  EXPECT_TRUE(dlg.ClockText()->text().startsWith(QString::fromUtf8("已用时间 ")));
}

// At the scan's first update, while the scan thread waits for it: Enter
// first, which must not end the dialog, then the cancel button.
void CancelAtFirstUpdate(CProgressDlg* dlg, bool* enterIgnored) {
  // The slot copies the shared_ptr holding its own connection, so it can disconnect itself and
  // runs only on the first valueChanged.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(dlg->ProgressBar(), &QProgressBar::valueChanged, dlg, [=] {
    QObject::disconnect(*connection);
    // Visibility is recorded right after Enter: still visible means Enter did not close the
    // dialog. Cancel is clicked only after that.
    QTest::keyClick(dlg, Qt::Key_Return);
    *enterIgnored = dlg->isVisible();
    dlg->CancelButton()->click();
  });
}

TEST_F(WizardTest, CancelledScanEndsAtOnceAndItsThreadIsJoined) {
  Register("raw-carve.img", 'T');
  session.selectedDrive = 'T';
  session.recoveryMode = ModeUniversal;
  CProgressDlg dlg(session);
  bool enterIgnored = false;
  CancelAtFirstUpdate(&dlg, &enterIgnored);
  // After the cancel, DoModal returns kIdCancel.
  EXPECT_EQ(dlg.DoModal(), kIdCancel);
  EXPECT_TRUE(enterIgnored) << "Enter is ignored while the scan runs";
  EXPECT_FALSE(dlg.ScanRunning()) << "joined before DoModal returns";
  // LateMessage holds a caption-and-text pair. For this cancelled universal scan it must be the
  // stopped-scan caption with kScanStoppedText.
  ASSERT_TRUE(dlg.LateMessage().has_value()) << "the stopped signature scan says so";
  EXPECT_EQ(dlg.LateMessage()->first, QString::fromUtf8("扫描终止"));
  EXPECT_EQ(dlg.LateMessage()->second, QString::fromUtf8(kScanStoppedText)) << "the box says what happened";
}

// Watches for the progress dialog being shown and cancels it at its first update.
class CancelProgressWhenShown : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      // The filter is application-wide, so dynamic_cast skips every widget that is not a progress
      // dialog, and armed limits the hook to the first one shown.
      if (auto* dlg = dynamic_cast<CProgressDlg*>(watched); dlg && !armed) {
        armed = true;
        CancelAtFirstUpdate(dlg, &enterIgnored);
      }
    }
    // Always returns false, so the Show event still reaches the dialog.
    return false;
  }
  bool armed = false;
  bool enterIgnored = false;
};

void ChooseMode(int item) {
  WhenModal<CSelOneDlg>([item](CSelOneDlg* d) {
    // Queued for the next CSelOneDlg run modally: a click on row item, then Next.
    QTest::mouseClick(d->ModeList()->viewport(), Qt::LeftButton, {}, InItem(item));
    d->NextButton()->click();
  });
}

void ChooseDrive(const QString& letterText) {
  WhenModal<CSelectDlg>([letterText](CSelectDlg* d) {
    for (int i = 0; i < d->DriveList()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = d->DriveList()->topLevelItem(i);
      // Double-clicks the row whose column 0 matches, e.g. "T:", which accepts the drive dialog.
      if (item->text(0) == letterText) {
        DoubleClick(d->DriveList(), item);
        return;
      }
    }
    // If no row matches, the dialog is rejected, so the run ends at this step.
    d->reject();
  });
}

TEST_F(WizardTest, CancellingTheModeDialogEndsTheProgram) {
  CQenloApp app(session);
  // Closing the mode dialog ends InitInstance before the drive and results steps.
  WhenModal<CSelOneDlg>([](CSelOneDlg* d) { d->close(); });
  const WizardOutcome outcome = app.InitInstance();
  EXPECT_FALSE(outcome.driveDialogRan);
  EXPECT_FALSE(outcome.resultsWindowRan);
}

TEST_F(WizardTest, CancellingTheDriveDialogEndsTheProgram) {
  CQenloApp app(session);
  ChooseMode(0);
  // Rejecting the drive step ends the run before the progress dialog opens.
  WhenModal<CSelectDlg>([](CSelectDlg* d) { d->reject(); });
  const WizardOutcome outcome = app.InitInstance();
  EXPECT_TRUE(outcome.driveDialogRan);
  EXPECT_FALSE(outcome.progressDialogRan);
  EXPECT_FALSE(outcome.resultsWindowRan);
}

TEST_F(WizardTest, CancellingTheScanNeverOpensTheResults) {
  Register("ntfs-sample.img", 'T');
  CQenloApp app(session);
  CancelProgressWhenShown watcher;
  // Installed on the application, so it sees the progress dialog's Show event wherever
  // InitInstance creates that dialog.
  qApp->installEventFilter(&watcher);
  ChooseMode(0);
  ChooseDrive("T:");
  const WizardOutcome outcome = app.InitInstance();
  qApp->removeEventFilter(&watcher);
  // armed shows the progress dialog was shown and hooked, and the results window never ran.
  EXPECT_TRUE(watcher.armed);
  EXPECT_TRUE(outcome.progressDialogRan);
  EXPECT_FALSE(outcome.resultsWindowRan);
}

// Watches the progress bar of the first progress dialog shown: each value
// it takes goes to OnValue until that answers true.
class ProgressBarWatcher : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dlg = dynamic_cast<CProgressDlg*>(watched);
    if (event->type() != QEvent::Show || !dlg || armed) return false;
    armed = true;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(dlg->ProgressBar(), &QProgressBar::valueChanged, dlg, [this, dlg, connection](int value) {
      if (OnValue(dlg, value)) QObject::disconnect(*connection);
    });
    return false;
  }
  // Called with each new bar value. Returning true stops the watching.
  virtual bool OnValue(CProgressDlg* dlg, int value) = 0;
  bool armed = false;
};

// Cancels the scan at the first update after it has found a file.
class CancelWhenFound : public ProgressBarWatcher {
 public:
  bool OnValue(CProgressDlg* dlg, int) override {
    const QString found = dlg->FoundText()->text().trimmed();
    // Found text that is empty or reports zero files means nothing has been found yet, so watching
    // goes on.
    if (found.isEmpty() || found == QString::fromUtf8("找到0个文件")) return false;
    // Cancel is clicked once, and true stops any further clicks.
    dlg->CancelButton()->click();
    return true;
  }
};

// The first place the progress bar is set to past its start, in percent of its range.
class FirstProgress : public ProgressBarWatcher {
 public:
  bool OnValue(CProgressDlg* dlg, int value) override {
    const QProgressBar* bar = dlg->ProgressBar();
    // Skips values at the minimum and bars whose range is empty or inverted. This also keeps the
    // division below from dividing by zero.
    if (value <= bar->minimum() || bar->maximum() <= bar->minimum()) return false;
    // Widened to int64_t before multiplying by 100 so large ranges cannot overflow. For example,
    // value 450 in range 0..1000 gives 45.
    percent = static_cast<int>(int64_t{value - bar->minimum()} * 100 / (bar->maximum() - bar->minimum()));
    return true;
  }
  // Stays -1 until a value past the start arrives.
  int percent = -1;
};

TEST_F(WizardTest, ACancelledScanOffersToShowWhatItFound) {
  Register("raw-carve.img", 'T');
  CQenloApp app(session);
  CancelWhenFound watcher;
  qApp->installEventFilter(&watcher);
  ChooseMode(1);
  ChooseDrive("T:");
  // The universal scan of the carving image is cancelled once a file is found, and the stopped box
  // is answered by showing the files.
  SetMessageBoxHookAnswer(true);  // "显示已找到的文件"
  int rows = -1;
  WhenModal<CQenloDlg>([&](CQenloDlg* results) {
    // rowCount is read while the results window is still modal, before it is rejected.
    rows = results->FileListModel()->rowCount();
    LeaveWithoutSaving(results);
    results->reject();
  });
  const WizardOutcome outcome = app.InitInstance();
  qApp->removeEventFilter(&watcher);
  ASSERT_TRUE(watcher.armed);
  EXPECT_TRUE(outcome.resultsWindowRan);
  // The first recorded box is the stopped-scan box. Its text starts with kScanStoppedText and then
  // gives the count found.
  ASSERT_GE(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, QString::fromUtf8("扫描终止"));
  EXPECT_TRUE(boxes[0].second.startsWith(QString::fromUtf8(kScanStoppedText))) << boxes[0].second.toStdString();
  EXPECT_TRUE(boxes[0].second.contains(QString::fromUtf8("已经找到"))) << boxes[0].second.toStdString();
  EXPECT_GT(rows, 0) << "the results window lists what was found before the cancel";
}

// A scan cancelled part-way: closing its results offers to save them, and
// the next scan of the drive offers to go on where it stopped, ending with
// every file the scan never cancelled finds.
TEST_F(WizardTest, ACancelledScanIsOfferedToBeSavedAndGoneOnWith) {
  // Saving scans needs SQLite in the build; without it the test is skipped.
  if (!CanSaveScans()) GTEST_SKIP() << "this build has no SQLite";
  // Carving fixtures end to end, old bytes around every file: long enough to be cancelled part-way.
  const std::string image = MakeTempFolder() + "/card.img";
  {
    std::ofstream out(image, std::ios::binary);
    // Concatenates media, docs and media, each copied whole through rdbuf, into one larger image.
    for (const char* part : {"media-carve.img", "docs-carve.img", "media-carve.img"}) {
      std::ifstream in(FixturePath(part), std::ios::binary);
      out << in.rdbuf();
    }
  }
  std::string error;
  // Registered directly rather than through Register, because this image lives in a temp folder,
  // not among the fixtures.
  ASSERT_TRUE(RegisterImage(image + "=T", &error)) << error;
  letters.push_back('T');
  // The path chooseScanFile returns when the closing question is answered yes.
  const std::string saved = MakeTempFolder() + "/cut.scan";
  {
    CQenloApp app(session);
    CancelWhenFound watcher;
    qApp->installEventFilter(&watcher);
    ChooseMode(1);
    ChooseDrive("T:");
    SetMessageBoxHookAnswer(true);  // show what was found, and save it on closing
    WhenModal<CQenloDlg>([&](CQenloDlg* results) {
      // reject() raises the closing question. With the hook answering true, the scan is saved to
      // this path.
      results->chooseScanFile = [&](QWidget*) { return QString::fromStdString(saved); };
      results->reject();
    });
    app.InitInstance();
    qApp->removeEventFilter(&watcher);
    ASSERT_TRUE(watcher.armed);
  }
  // True when the text of any recorded box contains the given phrase.
  const auto asked = [&](const char* text) {
    return std::any_of(boxes.begin(), boxes.end(), [&](const auto& box) { return box.second.contains(QString::fromUtf8(text)); });
  };
  EXPECT_TRUE(asked("扫描结果也还没有保存"));
  EXPECT_TRUE(std::ifstream(saved).good()) << "saved where the user chose";
  // The autosave of the unfinished scan must exist for the second run to offer going on.
  ASSERT_TRUE(std::ifstream(ScanAutosavePath()).good()) << "the cut-off scan is kept to go on with";

  // The same drive scanned again: going on is offered, and taken.
  boxes.clear();
  // The session is emptied and its drive reset, so the second run starts from the same state as
  // the first.
  session.Clear();
  session.selectedDrive = 0;
  size_t found = 0;
  // Where the bar stands when the scan goes on: where the offer said it had got.
  FirstProgress first;
  {
    CQenloApp app(session);
    qApp->installEventFilter(&first);
    ChooseMode(1);
    ChooseDrive("T:");
    WhenModal<CQenloDlg>([&](CQenloDlg* results) {
      // found counts the resumed run's files. chooseScanFile returns no path, so nothing is saved
      // on closing.
      found = FoundFileCount(results->Model().Session());
      results->chooseScanFile = [](QWidget*) { return QString(); };
      results->reject();
    });
    app.InitInstance();
  }
  qApp->removeEventFilter(&first);
  EXPECT_TRUE(asked("没有完成")) << "going on is offered";
  // The offer says what going on keeps, and the bar goes on from where it said.
  QRegularExpressionMatch offer;
  // Keeps the last box that matches the offer. Its first capture is the percent of free space
  // already scanned.
  for (const auto& box : boxes) {
    const QRegularExpressionMatch m =
        QRegularExpression(QString::fromUtf8("已扫描 (\\d+)% 的空闲空间, 找到了 \\d+ 个文件")).match(box.second);
    if (m.hasMatch()) offer = m;
  }
  ASSERT_TRUE(offer.hasMatch());
  ASSERT_GE(first.percent, 0) << "the resumed scan moved its bar";
  // The resumed bar's first percent must be within 2 of the offered percent.
  EXPECT_NEAR(first.percent, offer.captured(1).toInt(), 2);
  // A full scan of the same drive that is never cancelled gives the count the resumed run must
  // match.
  ScanSession whole;
  whole.selectedDrive = 'T';
  whole.recoveryMode = ModeUniversal;
  ASSERT_TRUE(OpenSelectedDrive(whole, &error)) << error;
  FakeProgress progress;
  // ScanThreadProc runs on this thread with FakeProgress, so it finishes before the next line.
  ScanThreadProc(progress, whole);
  EXPECT_EQ(found, FoundFileCount(whole));
  // Once the resumed scan has finished, the autosave is gone.
  EXPECT_FALSE(std::ifstream(ScanAutosavePath()).good()) << "a scan that ended leaves nothing to go on with";
}

TEST_F(WizardTest, TheDriveStepGoesBackToTheModeStep) {
  Register("ntfs-sample.img", 'T');
  CQenloApp app(session);
  int modeRuns = 0;
  // Counts every run of the mode step. The first run picks row 0.
  WhenModal<CSelOneDlg>([&](CSelOneDlg* d) {
    ++modeRuns;
    QTest::mouseClick(d->ModeList()->viewport(), Qt::LeftButton, {}, InItem(0));
    d->NextButton()->click();
  });
  // The handlers for the repeated mode and drive steps are queued before Back is clicked, because
  // Back reopens those steps.
  WhenModal<CSelectDlg>([&](CSelectDlg* d) {
    // Back once; the mode step comes again, then the drive step is cancelled.
    WhenModal<CSelOneDlg>([&](CSelOneDlg* again) {
      ++modeRuns;
      QTest::mouseClick(again->ModeList()->viewport(), Qt::LeftButton, {}, InItem(1));
      again->NextButton()->click();
    });
    WhenModal<CSelectDlg>([](CSelectDlg* second) { second->reject(); });
    d->BackButton()->click();
  });
  const WizardOutcome outcome = app.InitInstance();
  // Two mode runs, the second choice stored, and the run ends before the progress dialog.
  EXPECT_EQ(modeRuns, 2);
  EXPECT_EQ(session.recoveryMode, ModeUniversal) << "the mode chosen the second time";
  EXPECT_FALSE(outcome.progressDialogRan);
}

TEST_F(WizardTest, WholeRunFromModeToResults) {
  Register("ntfs-sample.img", 'T');
  CQenloApp app(session);
  ChooseMode(1);
  ChooseDrive("T:");
  QStringList captions;
  bool wasMainWindow = false;
  WhenModal<CQenloDlg>([&](CQenloDlg* results) {
    // While the results window is modal, it must be the application's main window.
    wasMainWindow = CQenloApp::Current()->MainWindow() == results;
    QTreeWidgetItem* drive = results->Tree()->topLevelItem(0);
    // Each folder shows its count of files after its name.
    for (int i = 0; i < drive->childCount(); ++i) captions << drive->child(i)->text(0).section(" (", 0, 0);
    // close() raises the closing question, which is answered with 退出.
    LeaveWithoutSaving(results);
    results->close();
  });
  const WizardOutcome outcome = app.InitInstance();
  EXPECT_TRUE(outcome.resultsWindowRan);
  EXPECT_TRUE(wasMainWindow);
  EXPECT_EQ(session.recoveryMode, ModeUniversal);
  EXPECT_EQ(session.selectedDrive, 'T');
  // The drive's three top-level folders, in this order.
  EXPECT_EQ(captions, QStringList({QString::fromUtf8("删除的文件"), QString::fromUtf8("找到的文件"),
                                   QString::fromUtf8("按类型分类的文件")}));
}

}  // namespace
