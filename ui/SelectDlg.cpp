/*
 * Builds the drive-choice step: a table of the drives ListDrives reports, with buttons to add a
 * disk image as a drive and to copy a drive to an image first. Each row keeps its drive letter as
 * item data in the letter column; every action reads it back from there, and after an image is
 * added FillRows rebuilds all rows and SelectOnly marks the new one. Choosing a drive goes through
 * ChooseDrive on the session and ends the dialog with kIdOk only when no refusal comes back; the
 * back button ends it with kIdBack. A backup runs on its own thread while RunBackupWithProgress
 * polls it from a local event loop.
 */
#include "ui/SelectDlg.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "app/BackupRun.h"
#include "app/ReasonTexts.h"
#include "app/DriveStep.h"
#include "app/FileRows.h"
#include "app/ImagingJob.h"
#include "app/ScanSession.h"
#include "app/Wizard.h"
#include "ui/Artwork.h"
#include "ui/MessageBoxes.h"
#include "ui/Palette.h"

namespace {
// Column indexes of the table; kLetter also holds each row's drive letter as Qt::UserRole data.
enum Column { kLetter, kFileSystem, kSize, kDevice };

}  // namespace

QString CSelectDlg::SuggestedBackupPath(char letter) {
  return QDir(QDir::homePath()).filePath(QString::fromStdString(SuggestedBackupName(letter)));
}

// The copy runs on a thread of its own; this loop only shows its figures.
// Everything of the progress window is gone when it returns, so nothing of
// it can come back over the box that follows.
ImagingOutcome CSelectDlg::RunBackupWithProgress(CImagingJob& job) {
  // The bar counts per mille, 0 to 1000, the range BackupPermille gives.
  QProgressDialog progress(QString::fromUtf8("正在备份到映像文件......"), QString::fromUtf8("停止"), 0, 1000, this);
  progress.setWindowTitle(QString::fromUtf8("先备份到映像文件"));
  progress.setWindowModality(Qt::WindowModal);
  // Shown at once; with autoClose and autoReset off, reaching 1000 neither hides nor resets it
  // while the loop still runs.
  progress.setMinimumDuration(0);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  CBackupRun run(job);
  QEventLoop loop;
  QTimer timer;
  // Every 100 ms the run is polled; Stop on cancel only asks the copy to end, and the loop quits
  // once Done reports that it has.
  connect(&timer, &QTimer::timeout, &loop, [&] {
    if (run.Done()) {
      timer.stop();
      loop.quit();
      return;
    }
    const ImagingProgress p = run.Latest();
    progress.setLabelText(QString::fromStdString(BackupProgressText(p)));
    progress.setValue(BackupPermille(p));
    if (progress.wasCanceled()) run.Stop();
  });
  timer.start(100);
  loop.exec();
  // Stopped and disconnected before the captured locals go out of scope, so no late tick can reach
  // them.
  timer.stop();
  timer.disconnect();
  // The outcome is taken after the loop, whether the copy finished, failed or was stopped.
  const ImagingOutcome outcome = run.Finish();
  progress.hide();
  return outcome;
}

CSelectDlg::CSelectDlg(ScanSession& session, QWidget* parent)
    : CResizeDialog(parent, 490, 346, true), m_session(session) {
  setObjectName("CSelectDlg");
  AddPaintedText(30, 112, QString::fromUtf8("2.请选择要恢复的盘符点下一步按键"));

  m_list = new QTreeWidget(this);
  m_list->setObjectName("driveList");
  m_list->setGeometry(DluX(17), DluY(81), DluX(457), DluY(249));
  m_list->setRootIsDecorated(false);
  // Several rows may be selected, but the next and backup buttons act on the first selected row in
  // list order.
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setIconSize(QSize(32, 32));
  m_list->setAllColumnsShowFocus(true);
  // A style sheet for the grid takes the items out of the palette's hands: the
  // selected row gets its colours here, or its text would vanish into the highlight.
  m_list->setStyleSheet(
      "QTreeWidget::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; color: black; }"
      "QTreeWidget::item:selected { background: #3875d7; color: white; }"
      "QTreeWidget::item:selected:!active { background: #cfe0f7; color: black; }");
  // Where drives have no letters of their own, the device path tells them apart.
  m_list->setHeaderLabels({QString::fromUtf8("盘符"), QString::fromUtf8("文件系统"), QString::fromUtf8("大小"),
                           QString::fromUtf8("设备")});
  m_list->header()->setSectionsMovable(true);
  // The device takes what is left: its end (the partition, found or outside the partitions) matters most.
  m_list->setColumnWidth(kLetter, 80);
  m_list->setColumnWidth(kFileSystem, 90);
  m_list->setColumnWidth(kSize, 100);
  m_list->header()->setStretchLastSection(true);
  m_list->setTextElideMode(Qt::ElideMiddle);
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) { OnDoubleClick(item); });
  FillRows();
  SelectFirstImage();

  m_next = MakeMarkupButton(this, "next", QRect(DluX(215), DluY(14), DluX(50), DluY(48)), Palette::kNextCaption,
                            Artwork::NextButton());
  connect(m_next, &QPushButton::clicked, this, [this] { OnNext(); });
  m_back = MakeMarkupButton(this, "back", QRect(DluX(160), DluY(14), DluX(50), DluY(48)), Palette::kBackCaption,
                            Artwork::BackButton());
  connect(m_back, &QPushButton::clicked, this, [this] { done(kIdBack); });

  m_addImage = new QPushButton(QString::fromUtf8("添加映像文件..."), this);
  m_addImage->setObjectName("addImage");
  m_addImage->setAutoDefault(true);
  // Right-aligned with the list: DluX(474) is 711, so the button spans 581 to 711, 30 pixels above
  // the list's top at DluY(81) = 131; the backup button sits 8 pixels to its left, from 423.
  m_addImage->setGeometry(DluX(474) - 130, DluY(81) - 30, 130, 26);
  chooseImageFile = [](QWidget* owner) {
    return QFileDialog::getOpenFileName(owner, QString::fromUtf8("选择映像文件"), QString(), ImageFileFilter());
  };
  connect(m_addImage, &QPushButton::clicked, this, [this] {
    const QString path = chooseImageFile(this);
    if (!path.isEmpty()) AddImage(path);
  });

  m_backup = new QPushButton(QString::fromUtf8("先备份到映像文件..."), this);
  m_backup->setObjectName("backup");
  m_backup->setAutoDefault(true);
  m_backup->setGeometry(DluX(474) - 130 - 8 - 150, DluY(81) - 30, 150, 26);
  m_backup->setToolTip(QString::fromUtf8("盘有坏扇区或读得很慢时, 先把它完整复制到另一个盘上的映像文件, 再扫描映像文件: "
                                         "这个盘只读一次。"));
  // The file dialog does not confirm overwriting; the chosen name then passes through
  // WithImageSuffix.
  chooseBackupFile = [](QWidget* owner, const QString& suggested) {
    return QFileDialog::getSaveFileName(owner, QString::fromUtf8("备份到映像文件"), suggested,
                                        QString::fromUtf8("磁盘映像 (*.img)"), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
  };
  connect(m_backup, &QPushButton::clicked, this, [this] {
    // Only the first selected row is backed up; the return after it ends the loop even when no
    // path comes back.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = m_list->topLevelItem(i);
      if (!item->isSelected()) continue;
      const char letter = static_cast<char>(item->data(kLetter, Qt::UserRole).toChar().unicode());
      const QString path =
          QString::fromStdString(WithImageSuffix(chooseBackupFile(this, SuggestedBackupPath(letter)).toStdString()));
      if (!path.isEmpty()) BackUp(letter, path);
      return;
    }
    // Reached only when no row is selected.
    ShowMessageBox(this, QString::fromUtf8("请先选择要备份的盘!"));
  });

  // Half the change: on a small screen they keep clear of the logo.
  AddResizeRule(m_next, {0.5, 0, 0.5, 0});
  AddResizeRule(m_back, {0.5, 0, 0.5, 0});
  AddResizeRule(m_list, {0, 0, 1, 1});
  AddResizeRule(m_addImage, {1, 0, 1, 0});
  AddResizeRule(m_backup, {1, 0, 1, 0});
}

// A refused Prepare shows its reason and starts nothing; once started, the outcome message is
// shown whether the copy finished or not.
bool CSelectDlg::BackUp(char letter, const QString& imagePath) {
  ImagingRequest request;
  request.letter = letter;
  request.imagePath = imagePath.toStdString();
  CImagingJob job;
  std::string error;
  if (!job.Prepare(request, &error)) {
    ShowMessageBox(this, QString::fromStdString(BackupRefusalText(error)));
    return false;
  }
  const ImagingOutcome outcome = RunBackupWithProgress(job);
  ShowMessageBox(this, QString::fromStdString(BackupOutcomeText(job, outcome)));
  if (outcome != ImagingOutcome::Finished) return false;
  // An image copied on from an earlier run may be listed already.
  if (const char listed = ListedImageLetter(request.imagePath)) {
    // Rebuilding picks up the image already listed under that letter, which is then selected
    // alone.
    FillRows();
    SelectOnly(listed);
    return true;
  }
  return AddImage(imagePath);
}

void CSelectDlg::FillRows() {
  // Clearing drops the selection too, so callers select a row again afterwards.
  m_list->clear();
  // One icon is made and shared by all rows.
  const QIcon icon(Artwork::WhiteTransparent(Artwork::DriveIcon(32)));
  for (const DriveRow& row : MakeDriveRows(ListDrives())) {
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(kLetter, QString::fromStdString(row.letterText));
    item->setIcon(kLetter, icon);
    item->setText(kFileSystem, QString::fromStdString(FileSystemColumnText(row)));
    item->setToolTip(kFileSystem, item->text(kFileSystem));
    item->setText(kSize, QString::fromStdString(row.sizeText));
    item->setText(kDevice, QString::fromStdString(row.devicePath));
    item->setToolTip(kDevice, QString::fromStdString(row.devicePath));
    // Actions read the letter from this data, not from the displayed letter text.
    item->setData(kLetter, Qt::UserRole, QChar(row.letter));
  }
}

QString CSelectDlg::ImageFileFilter() {
  return QString::fromUtf8("磁盘映像 (*.img *.dd *.raw *.bin *.iso *.dmg *.001 *.e01 *.E01 *.vhd *.vhdx *.vmdk "
                           "*.qcow2 *.qcow *.gz);;所有文件 (*)");
}

bool CSelectDlg::AddImage(const QString& path) {
  const AddedImage added = AddImageFile(path.toStdString());
  // An image that yields no letters is refused with AddImageFile's reason; otherwise the table is
  // rebuilt and the first letter the image gave is selected.
  if (added.letters.empty()) {
    ShowMessageBox(this, QString::fromStdString(added.refusal));
    return false;
  }
  FillRows();
  SelectOnly(added.letters.front());
  return true;
}

void CSelectDlg::SelectOnly(char letter) {
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = m_list->topLevelItem(i);
    const bool chosen = item->data(kLetter, Qt::UserRole).toChar() == QChar(letter);
    item->setSelected(chosen);
    if (chosen) {
      // NoUpdate makes the row current without the selection model changing the selection set just
      // above.
      m_list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
      m_list->scrollToItem(item);
    }
  }
}

void CSelectDlg::SelectFirstImage() {
  // A zero letter from FirstImageLetter means no image, and then nothing is selected.
  if (const char first = FirstImageLetter(ListDrives())) SelectOnly(first);
}

bool CSelectDlg::Choose(char letter) {
  // An empty refusal means the drive was accepted; any other text is shown and the dialog stays
  // open for another choice.
  const std::string refusal = ChooseDrive(m_session, letter);
  if (!refusal.empty()) {
    ShowMessageBox(this, QString::fromStdString(refusal));
    return false;
  }
  done(kIdOk);
  return true;
}

void CSelectDlg::OnNext() {
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = m_list->topLevelItem(i);
    if (item->isSelected()) {
      Choose(static_cast<char>(item->data(kLetter, Qt::UserRole).toChar().unicode()));
      return;
    }
  }
  ShowMessageBox(this, QString::fromUtf8("请先选择要扫描的分区!"));
}

void CSelectDlg::OnDoubleClick(QTreeWidgetItem* item) {
  // A null item does nothing.
  if (item) Choose(static_cast<char>(item->data(kLetter, Qt::UserRole).toChar().unicode()));
}
