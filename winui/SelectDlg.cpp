/*
 * Shows the drives from ListDrives, as MakeDriveRows orders them, in a report list view, one row
 * per drive with four columns. Each row keeps its drive letter in the item's lParam, so a selected
 * row leads back to its letter without reading the cell text. "下一步" and a double-click both go
 * through Choose, which hands the letter to ChooseDrive and ends the window with kIdOk unless
 * ChooseDrive returns a refusal. Adding an image and backing up to one both refill the list and
 * then select the new letter with SelectOnly. The three std::function members default to the
 * system's dialogs and to DoModal, so tests can answer in their place.
 */
#include "winui/SelectDlg.h"

#include <commctrl.h>

#include <algorithm>

#include "app/DriveRows.h"
#include "app/DriveStep.h"
#include "app/ImagingJob.h"
#include "app/Wizard.h"
#include "platform/Drives.h"
#include "winui/BackupDlg.h"
#include "winui/WideText.h"
#include "winui/MessageBoxes.h"

namespace {
// Indexes in the order OnCreate inserts the columns; OnSize reads and sets widths by them.
enum Column { kLetter, kFileSystem, kSize, kDevice };


}  // namespace

// The size is in dialog units, which CWinDialog turns into pixels once its font is measured.
CSelectDlg::CSelectDlg(ScanSession& session) : CWinDialog(490, 346), m_session(session) {
  chooseImageFile = [](HWND owner) {
    // Disk images and containers first, as the other desktop program offers them.
    return ChooseFileToOpen(owner, L"选择映像文件",
                            L"磁盘映像 (*.img;*.dd;*.raw;*.bin;*.iso;*.001;*.e01;*.vhd;*.vhdx;*.vmdk;*.qcow2;*.gz)\0"
                            L"*.img;*.dd;*.raw;*.bin;*.iso;*.001;*.e01;*.vhd;*.vhdx;*.vmdk;*.qcow2;*.gz\0"
                            L"所有文件 (*.*)\0*.*\0");
  };
  // The suggested name only fills the dialog's name field; OnBackup adds the image suffix to
  // whatever path comes back.
  chooseBackupFile = [](HWND owner, const std::string& suggested) {
    return ChooseFileToSave(owner, L"备份到映像文件", suggested, L"磁盘映像 (*.img)\0*.img\0");
  };
  // The int that DoModal returns is passed on, but BackUp reads the copy's Outcome instead.
  runBackupWindow = [](CWinDialog& copy, HWND owner) { return copy.DoModal(owner); };

}

void CSelectDlg::OnCreate() {
  // The point is in 96-dpi pixels and marks the start of the text's baseline, because Paint scales
  // it with Px and draws with TA_BASELINE.
  AddPaintedText(30, 112, u"2.请选择要恢复的盘符点下一步按键");
  // Made at a placeholder size; Create calls OnSize right after OnCreate, and OnSize gives the
  // list its real place.
  m_list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 100, 100, Hwnd(),
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kDriveListId)), GetModuleHandleW(nullptr),
                           nullptr);
  SendMessageW(m_list, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), TRUE);
  ListView_SetExtendedListViewStyle(m_list, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
  const struct {
    const wchar_t* heading;
    int width;
  } columns[] = {{L"盘符", 80}, {L"文件系统", 150}, {L"大小", 100}, {L"设备", 300}};
  for (int c = 0; c < 4; ++c) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<wchar_t*>(columns[c].heading);
    column.cx = columns[c].width;
    ListView_InsertColumn(m_list, c, &column);
  }
  FillRows();
  // FirstImageLetter gives 0 when no image is listed, and then no row is selected.
  if (const char first = FirstImageLetter(ListDrives())) SelectOnly(first);
  // Back and Next have fixed places in dialog units; the two image buttons get only a size here,
  // and OnSize puts them above the list's right edge.
  m_back = AddButton(kBackButtonId, u"上一步", RECT{DluX(160), DluY(14), DluX(160 + 50), DluY(14 + 30)});
  m_next = AddButton(kNextButtonId, u"下一步", RECT{DluX(215), DluY(14), DluX(215 + 50), DluY(14 + 30)});
  m_addImage = AddButton(kAddImageButtonId, u"添加映像文件...", RECT{0, 0, Px(130), Px(26)});
  m_backup = AddButton(kBackupButtonId, u"先备份到映像文件...", RECT{0, 0, Px(150), Px(26)});
  // The list has the keyboard: the drive selected shows as such, and the arrows move it.
  SetFocus(m_list);
}

void CSelectDlg::OnSize(int width, int height) {
  // There is nothing to lay out until OnCreate has made the list.
  if (m_list == nullptr) return;
  const int left = DluX(17), top = DluY(81);
  // Margins are 17 DLU at the sides, 81 DLU above and 16 DLU below, and the list is never narrower
  // or shorter than 100 pixels.
  MoveWindow(m_list, left, top, std::max(100, width - 2 * left), std::max(100, height - top - DluY(16)), TRUE);
  // The device takes what the other columns leave.
  const int used = ListView_GetColumnWidth(m_list, kLetter) + ListView_GetColumnWidth(m_list, kFileSystem) +
                   ListView_GetColumnWidth(m_list, kSize);
  // Example: width 800 and left 30 leave 740; the other columns use 80+150+100 = 330, so the
  // device column gets max(150, 740-330-24) = 386.
  ListView_SetColumnWidth(m_list, kDevice, std::max(150, width - 2 * left - used - 24));
  // The add-image button lines up with the list's right edge, 30 pixels above its top; the backup
  // button sits 8 pixels to its left.
  if (m_addImage != nullptr) MoveWindow(m_addImage, width - left - Px(130), top - Px(30), Px(130), Px(26), TRUE);
  if (m_backup != nullptr) MoveWindow(m_backup, width - left - Px(130 + 8 + 150), top - Px(30), Px(150), Px(26), TRUE);
}

void CSelectDlg::FillRows() {
  // A full rebuild drops the selection, so every caller that refills the list selects a letter
  // again with SelectOnly.
  ListView_DeleteAllItems(m_list);
  int row = 0;
  for (const DriveRow& drive : MakeDriveRows(ListDrives())) {
    std::wstring cells[4] = {WideOf(drive.letterText),
                             WideOf(FileSystemColumnText(drive)),
                             WideOf(drive.sizeText), WideOf(drive.devicePath)};
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = cells[0].data();
    // Going through unsigned char keeps a letter above 127 from turning into a negative LPARAM;
    // LetterOfRow casts it back to char.
    item.lParam = static_cast<LPARAM>(static_cast<unsigned char>(drive.letter));
    // The other cells are set on the index the list reports for the new item, not on row.
    const int at = ListView_InsertItem(m_list, &item);
    for (int c = 1; c < 4; ++c) ListView_SetItemText(m_list, at, c, cells[c].data());
    ++row;
  }
}

char CSelectDlg::LetterOfRow(int row) const {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  // A row that is not in the list gives 0, which callers read as no letter.
  if (!ListView_GetItem(m_list, &item)) return 0;
  return static_cast<char>(item.lParam);
}

std::string CSelectDlg::CellText(int row, int column) const {
  // The list copies at most 511 characters plus the terminator.
  wchar_t text[512] = L"";
  ListView_GetItemText(m_list, row, column, text, 512);
  return Utf8Of(text);
}

void CSelectDlg::SelectOnly(char letter) {
  const int rows = ListView_GetItemCount(m_list);
  for (int row = 0; row < rows; ++row) {
    // Each row is set or cleared, so afterwards only rows with this letter are selected and
    // focused; a letter that matches no row clears them all.
    const bool chosen = LetterOfRow(row) == letter;
    const UINT state = chosen ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    ListView_SetItemState(m_list, row, state, LVIS_SELECTED | LVIS_FOCUSED);
    if (chosen) ListView_EnsureVisible(m_list, row, FALSE);
  }
}

bool CSelectDlg::AddImage(const std::string& path) {
  const AddedImage added = AddImageFile(path);
  // An empty list of letters means the image was refused, and refusal holds the text for the box.
  if (added.letters.empty()) {
    ShowMessageBox(Hwnd(), added.refusal);
    return false;
  }
  FillRows();
  SelectOnly(added.letters.front());
  return true;
}

bool CSelectDlg::Choose(char letter) {
  // An empty string means the session took the drive; any other text is shown and the dialog stays
  // open.
  const std::string refusal = ChooseDrive(m_session, letter);
  if (!refusal.empty()) {
    ShowMessageBox(Hwnd(), refusal);
    return false;
  }
  End(kIdOk);
  return true;
}

void CSelectDlg::OnBackup() {
  // Searching from -1 finds the first selected row, or gives -1 when no row is selected.
  const int row = ListView_GetNextItem(m_list, -1, LVNI_SELECTED);
  if (row < 0) {
    ShowMessageBox(Hwnd(), "请先选择要备份的盘!");
    return;
  }
  const char letter = LetterOfRow(row);
  const std::string path = WithImageSuffix(chooseBackupFile(Hwnd(), SuggestedBackupName(letter)));
  // An empty path means the save dialog was cancelled, and nothing is copied.
  if (!path.empty()) BackUp(letter, path);
}

bool CSelectDlg::BackUp(char letter, const std::string& imagePath) {
  ImagingRequest request;
  request.letter = letter;
  request.imagePath = imagePath;
  CImagingJob job;
  std::string error;
  // When Prepare fails, the reason is shown and no copy window opens.
  if (!job.Prepare(request, &error)) {
    ShowMessageBox(Hwnd(), BackupRefusalText(error));
    return false;
  }
  ImagingOutcome outcome;
  {
    CBackupDlg copy(job);
    runBackupWindow(copy, Hwnd());
    outcome = copy.Outcome();
  }
  ShowMessageBox(Hwnd(), BackupOutcomeText(job, outcome));
  if (outcome != ImagingOutcome::Finished) return false;
  // An image copied on from an earlier run may be listed already.
  if (const char listed = ListedImageLetter(request.imagePath)) {
    FillRows();
    SelectOnly(listed);
    return true;
  }
  // Otherwise the new image is registered, listed and selected; a refusal from AddImage makes
  // BackUp return false.
  return AddImage(imagePath);
}

void CSelectDlg::OnNext() {
  const int row = ListView_GetNextItem(m_list, -1, LVNI_SELECTED);
  if (row < 0) {
    ShowMessageBox(Hwnd(), "请先选择要扫描的分区!");
    return;
  }
  Choose(LetterOfRow(row));
}

// Handles the four buttons' ids; any other id, such as the IDCANCEL that Escape or the close box
// sends, goes to the base class, which ends with kIdCancel.
void CSelectDlg::OnCommand(int id, int code, HWND control) {
  switch (id) {
    case kNextButtonId:
      OnNext();
      return;
    case kBackButtonId:
      End(kIdBack);
      return;
    case kBackupButtonId:
      OnBackup();
      return;
    case kAddImageButtonId: {
      const std::string path = chooseImageFile(Hwnd());
      if (!path.empty()) AddImage(path);
      return;
    }
    default:
      CWinDialog::OnCommand(id, code, control);
  }
}

// Takes only NM_DBLCLK from the drive list and returns false for everything else, so the base
// class's handling still runs.
bool CSelectDlg::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM lParam, LRESULT* result) {
  if (message != WM_NOTIFY) return false;
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header->hwndFrom != m_list || header->code != NM_DBLCLK) return false;
  // A double-click on a row chooses it; on the empty space below, nothing.
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
  // A double-click on the empty space below the rows reports iItem -1.
  if (activate->iItem >= 0) Choose(LetterOfRow(activate->iItem));
  *result = 0;
  return true;
}
