// Every window fits the screen it opens on: run on the default screen, and
// by ctest on 1024x768 and on 1280x900 at 2x scaling. Nothing lies off the
// window, on another control, or off the screen; the file list shows every
// column.

#include <QHeaderView>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

#include "app/ScanSession.h"
#include "platform/Drives.h"
#include "support/Fixtures.h"
#include "support/FixtureSession.h"
#include "ui/FileListModel.h"
#include "ui/FindDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgressDlg.h"
#include "ui/QenloDlg.h"
#include "ui/SelOneDlg.h"
#include "ui/SelectDlg.h"

namespace {

std::string Text(const QRect& r) {
  std::ostringstream out;
  out << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
  return out.str();
}

// The window as shown: within the screen's free area, its controls inside
// it, none on another.
void ExpectFitsTheScreen(QWidget* window) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  const std::string name = window->objectName().toStdString();
  const QRect room = window->screen()->availableGeometry();
  EXPECT_TRUE(room.contains(window->frameGeometry()))
      << name << " " << Text(window->frameGeometry()) << " off the screen " << Text(room);
  std::vector<QWidget*> placed;
  for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!control->isVisible()) continue;
    const std::string what = name + "/" + control->objectName().toStdString();
    EXPECT_FALSE(control->geometry().isEmpty()) << what;
    EXPECT_TRUE(window->rect().contains(control->geometry()))
        << what << " " << Text(control->geometry()) << " outside " << Text(window->rect());
    for (QWidget* other : placed) {
      EXPECT_FALSE(control->geometry().intersects(other->geometry()))
          << what << " " << Text(control->geometry()) << " on " << other->objectName().toStdString() << " "
          << Text(other->geometry());
    }
    placed.push_back(control);
  }
}

class ScreenFit : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageBoxHook([](const QString&, const QString&) {});
    std::cout << "screen " << Text(QGuiApplication::primaryScreen()->availableGeometry()) << " at "
              << QGuiApplication::primaryScreen()->devicePixelRatio() << "x\n";
  }
  void TearDown() override { SetMessageBoxHook(nullptr); }
};

TEST_F(ScreenFit, TheWizardStepsFit) {
  FixtureSession fixture("ntfs-sample.img", 'T', ModeDeletedFiles, false);
  ASSERT_TRUE(fixture.registered);
  // A disk whose table was wiped: its partitions found, with long device texts.
  std::string error;
  std::vector<char> letters;
  ASSERT_TRUE(RegisterImage(FixturePath("disk-wiped.img"), &error, nullptr, &letters)) << error;
  ScanSession session;
  {
    CSelOneDlg mode(session);
    ExpectFitsTheScreen(&mode);
  }
  {
    CSelectDlg drive(session);
    ExpectFitsTheScreen(&drive);
    // A device's end (which partition, found or outside the table) shows, cut in its middle if need be.
    QTreeWidget* list = drive.DriveList();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const QString device = list->topLevelItem(i)->text(3);
      const QString shown = list->fontMetrics().elidedText(device, list->textElideMode(), list->columnWidth(3) - 12);
      EXPECT_TRUE(shown.endsWith(device.right(std::min<qsizetype>(device.size(), 8))))
          << device.toStdString() << " shows as " << shown.toStdString();
    }
  }
  for (char letter : letters) ForgetDrive(letter);
  session.selectedDrive = 'T';
  session.recoveryMode = ModeDeletedFiles;
  CProgressDlg progress(session);
  ExpectFitsTheScreen(&progress);
}

TEST_F(ScreenFit, TheResultsWindowFitsWithEveryColumnInView) {
  FixtureSession fixture("ntfs-sample.img", 'T', ModeUniversal, false);
  ASSERT_TRUE(fixture.registered);
  CQenloDlg window(fixture.session);
  ExpectFitsTheScreen(&window);
  QTreeView* list = window.FileList();
  int columns = 0;
  for (int c = 0; c < list->header()->count(); ++c) {
    columns += list->header()->isSectionHidden(c) ? 0 : list->header()->sectionSize(c);
  }
  EXPECT_LE(columns, list->viewport()->width()) << "the list's columns are wider than the list";
  // Sizes, times and conditions are never cut; so are the matches of a search with their folders.
  const auto expectShortColumnsWhole = [&](const char* what) {
    for (int c : {kSizeColumn, kTimeColumn, kConditionColumn}) {
      for (int r = 0; r < window.FileListModel()->rowCount(); ++r) {
        const QString text = window.FileListModel()->index(r, c).data().toString();
        EXPECT_GE(list->header()->sectionSize(c), list->fontMetrics().horizontalAdvance(text))
            << what << ": column " << c << " cuts " << text.toStdString();
      }
    }
  };
  expectShortColumnsWhole("a folder");
  window.FindAndList("");
  expectShortColumnsWhole("a search");
  CFindDlg find(window);
  ExpectFitsTheScreen(&find);
}

}  // namespace
