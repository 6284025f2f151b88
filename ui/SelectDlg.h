#pragma once
// The second wizard step: the fixed and removable drives with their file
// system and size. A double-click or "下一步" on a row chooses the drive.

#include <QTreeWidget>
#include <string>
#include <vector>

#include "app/DriveRows.h"
#include "app/ImagingJob.h"
#include "ui/MarkupButton.h"
#include "ui/ResizeDialog.h"

struct ScanSession;
class QPushButton;

class CSelectDlg : public CResizeDialog {
 public:
  explicit CSelectDlg(ScanSession& session, QWidget* parent = nullptr);

  QTreeWidget* DriveList() { return m_list; }
  CMarkupButton* NextButton() { return m_next; }
  // Back to the mode step.
  CMarkupButton* BackButton() { return m_back; }
  QPushButton* AddImageButton() { return m_addImage; }
  // Registers an image file as a drive and lists it; false with a message box
  // when it cannot be read or is no disk image ("不是磁盘映像").
  bool AddImage(const QString& path);
  // What the add-image dialog offers first: disk images and containers.
  static QString ImageFileFilter();
  // Where the add-image button asks for a file; tests answer instead of a user.
  std::function<QString(QWidget*)> chooseImageFile;
  // "先备份到映像文件...": the selected drive copied to an image file with
  // a map before anything else reads it, then listed as a drive of its own.
  QPushButton* BackupButton() { return m_backup; }
  // Where the backup button asks for the image file to write, offering a
  // name; tests answer instead.
  std::function<QString(QWidget*, const QString& suggested)> chooseBackupFile;
  // The name offered for the backup of a drive.
  static QString SuggestedBackupPath(char letter);
  // Copies the drive to the image, with progress and a stop button; false
  // with a message box when it cannot start or does not finish.
  bool BackUp(char letter, const QString& imagePath);

 private:
  ImagingOutcome RunBackupWithProgress(CImagingJob& job);
  void FillRows();
  // Selects the row of a letter, and it alone, and shows it.
  void SelectOnly(char letter);
  void SelectFirstImage();
  void OnNext();
  void OnDoubleClick(QTreeWidgetItem* item);
  bool Choose(char letter);

  ScanSession& m_session;
  QTreeWidget* m_list = nullptr;
  CMarkupButton* m_next = nullptr;
  CMarkupButton* m_back = nullptr;
  QPushButton* m_addImage = nullptr;
  QPushButton* m_backup = nullptr;
};
