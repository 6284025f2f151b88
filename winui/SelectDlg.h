#pragma once
// The second wizard step of the Windows program: the fixed and removable
// drives, and the images added, with their file system, size and device.
// A double-click or "下一步" on a row chooses the drive; "上一步" goes back.

#include <functional>
#include <string>

#include "winui/WinDialog.h"

struct ScanSession;

class CSelectDlg : public CWinDialog {
 public:
  enum : int {
    kDriveListId = 1000,
    kNextButtonId = 1001,
    kBackButtonId = 1002,
    kAddImageButtonId = 1003,
    kBackupButtonId = 1004
  };

  explicit CSelectDlg(ScanSession& session);

  HWND DriveList() const { return m_list; }
  HWND NextButton() const { return m_next; }
  HWND BackButton() const { return m_back; }
  HWND AddImageButton() const { return m_addImage; }
  HWND BackupButton() const { return m_backup; }
  // The letter of a row of the list.
  char LetterOfRow(int row) const;
  // The text of a cell of the list.
  std::string CellText(int row, int column) const;
  // Registers an image file as a drive and lists it, selected; false with a
  // box when it cannot be read or is no disk image ("不是磁盘映像").
  bool AddImage(const std::string& path);
  // Where "添加映像文件..." asks for a file; tests answer instead of a user.
  std::function<std::string(HWND owner)> chooseImageFile;
  // Where "先备份到映像文件..." asks for the image to write, offering a name.
  std::function<std::string(HWND owner, const std::string& suggested)> chooseBackupFile;
  // Copies a drive to an image file with the copy's window, then lists the
  // image, selected, once it is whole; false when it did not finish.
  bool BackUp(char letter, const std::string& imagePath);
  // Runs the copy's window; tests watch it instead.
  std::function<int(CWinDialog& copy, HWND owner)> runBackupWindow;

 protected:
  void OnCreate() override;
  void OnCommand(int id, int code, HWND control) override;
  void OnSize(int width, int height) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void FillRows();
  void SelectOnly(char letter);
  void OnNext();
  bool Choose(char letter);
  void OnBackup();

  ScanSession& m_session;
  HWND m_list = nullptr;
  HWND m_next = nullptr;
  HWND m_back = nullptr;
  HWND m_addImage = nullptr;
  HWND m_backup = nullptr;
};
