// The Windows program's windows, created for real under Windows or Wine and
// driven by their messages as a user's clicks send them.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/ScanSession.h"
#include "app/SavedScan.h"
#include "app/Wizard.h"
#include "uimodel/MarkupText.h"
#include "winui/GdiMarkupDevice.h"
#include "winui/MessageBoxes.h"
#include "winui/SelOneDlg.h"
#include "winui/ProgressDlg.h"
#include "winui/SelectDlg.h"
#include "platform/Drives.h"
#include "support/Fixtures.h"
#include "support/Sha256.h"

namespace {

class WindowsViews : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageBoxHook([this](const std::string& caption, const std::string& text) { boxes.push_back({caption, text}); });
  }
  void TearDown() override { SetMessageBoxHook(nullptr); }
  std::vector<std::pair<std::string, std::string>> boxes;
  ScanSession session;
};

// A click as the mouse sends it: down, then up, at a point of the window's client area.
void Click(HWND window, int x, int y) {
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// The middle of a rich list's item, where a click lands on it.
POINT InItem(CRichListWnd& list, int item) {
  list.Model().Layout();
  const MarkupRect& r = list.Model().Items()[static_cast<size_t>(item)].rect;
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The mark-up renderer measures and breaks lines with GDI's own fonts: a bold
// run is wider than the same text plain, and a narrow box takes more lines.
TEST(GdiMarkupDevice, MeasuresAndBreaksWithGdiFonts) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
  HGDIOBJ old = SelectObject(dc, font);
  {
    CGdiMarkupDevice device(dc);
    MarkupRect plain{0, 0, 1000, 0};
    DrawMarkupText(&device, u"recover every file", &plain, kDtCalcRect);
    MarkupRect bold{0, 0, 1000, 0};
    DrawMarkupText(&device, u"<b>recover every file</b>", &bold, kDtCalcRect);
    EXPECT_GT(plain.right, 0);
    EXPECT_GT(bold.right, plain.right);
    MarkupRect narrow{0, 0, plain.right / 2, 0};
    DrawMarkupText(&device, u"recover every file", &narrow, kDtWordBreak | kDtCalcRect);
    EXPECT_GT(narrow.bottom, plain.bottom) << "a narrow box breaks the line";
  }
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}

// The mode step: its two paragraphs, "下一步" with nothing chosen says so,
// a click chooses a mode and a double-click goes on with it.
TEST_F(WindowsViews, ModeStepChoosesByClickAndDoubleClick) {
  CSelOneDlg dlg(session);
  ASSERT_TRUE(dlg.Create());
  ShowWindow(dlg.Hwnd(), SW_SHOW);
  CRichListWnd& list = dlg.ModeList();
  ASSERT_EQ(list.Model().Items().size(), 2u);
  EXPECT_EQ(session.recoveryMode, ModeNone);
  SendMessageW(dlg.NextButton(), BM_CLICK, 0, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].second, "请先选择最适合的恢复模式");
  EXPECT_FALSE(dlg.Ended());

  POINT universal = InItem(list, 1);
  Click(list.Hwnd(), universal.x, universal.y);
  EXPECT_EQ(session.recoveryMode, ModeUniversal);
  POINT deleted = InItem(list, 0);
  Click(list.Hwnd(), deleted.x, deleted.y);
  SendMessageW(list.Hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(deleted.x, deleted.y));
  EXPECT_TRUE(dlg.Ended());
  EXPECT_EQ(dlg.Result(), kIdOk);
  EXPECT_EQ(session.recoveryMode, ModeDeletedFiles);
}

// The keyboard moves through the modes; "下一步" takes the one selected; the
// window's × ends the step as cancelled.
TEST_F(WindowsViews, ModeStepByKeysAndClose) {
  {
    CSelOneDlg dlg(session);
    ASSERT_TRUE(dlg.Create());
    SendMessageW(dlg.ModeList().Hwnd(), WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(dlg.ModeList().Hwnd(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(session.recoveryMode, ModeUniversal);
    SendMessageW(dlg.NextButton(), BM_CLICK, 0, 0);
    EXPECT_EQ(dlg.Result(), kIdOk);
  }
  CSelOneDlg closed(session);
  ASSERT_TRUE(closed.Create());
  SendMessageW(closed.Hwnd(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(closed.Ended());
  EXPECT_EQ(closed.Result(), kIdCancel);
  EXPECT_TRUE(boxes.empty());
}

// The drive step: the image given is listed and selected; nothing selected
// is said; a file that is no disk image is refused; "下一步" opens the drive
// chosen; "上一步" goes back.
TEST_F(WindowsViews, DriveStepListsChoosesAndRefuses) {
  std::string error;
  ASSERT_TRUE(RegisterImage(FixturePath("ntfs-sample.img") + "=T", &error)) << error;
  ASSERT_TRUE(RegisterImage(FixturePath("ntfs-raw.img") + "=R", &error)) << error;
  {
    CSelectDlg dlg(session);
    ASSERT_TRUE(dlg.Create());
    ShowWindow(dlg.Hwnd(), SW_SHOW);
    int t = -1, r = -1;
    for (int row = 0; row < ListView_GetItemCount(dlg.DriveList()); ++row) {
      if (dlg.LetterOfRow(row) == 'T') t = row;
      if (dlg.LetterOfRow(row) == 'R') r = row;
    }
    ASSERT_GE(t, 0);
    ASSERT_GE(r, 0);
    EXPECT_EQ(dlg.CellText(t, 0), "T:");
    EXPECT_EQ(dlg.CellText(t, 1), "NTFS");
    EXPECT_EQ(dlg.CellText(r, 1), "RAW (NTFS 备份引导扇区)");
    // The first image given is selected for the user.
    EXPECT_EQ(ListView_GetNextItem(dlg.DriveList(), -1, LVNI_SELECTED), r);
    ListView_SetItemState(dlg.DriveList(), -1, 0, LVIS_SELECTED);
    SendMessageW(dlg.NextButton(), BM_CLICK, 0, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second, "请先选择要扫描的分区!");
    // A picture picked by mistake.
    const std::string photo = MakeTempFolder() + "/photo.jpg";
    std::ofstream(photo, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0", 4) << std::string(1000, 'x');
    dlg.chooseImageFile = [&](HWND) { return photo; };
    SendMessageW(dlg.AddImageButton(), BM_CLICK, 0, 0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].second.rfind("不是磁盘映像", 0), 0u) << boxes[1].second;
    ListView_SetItemState(dlg.DriveList(), t, LVIS_SELECTED, LVIS_SELECTED);
    SendMessageW(dlg.NextButton(), BM_CLICK, 0, 0);
    EXPECT_TRUE(dlg.Ended());
    EXPECT_EQ(dlg.Result(), kIdOk);
    EXPECT_EQ(session.selectedDrive, 'T');
    EXPECT_TRUE(session.device != nullptr);
  }
  CSelectDlg back(session);
  ASSERT_TRUE(back.Create());
  SendMessageW(back.BackButton(), BM_CLICK, 0, 0);
  EXPECT_EQ(back.Result(), kIdBack);
  ForgetDrive('T');
  ForgetDrive('R');
}

// "先备份到映像文件...": the drive copied whole to the file chosen (a name
// without an ending gets ".img"), its map beside it, the image listed and
// selected; the copy onto the drive's own image is refused, writing nothing.
TEST_F(WindowsViews, DriveStepBacksUpADriveAndListsTheImage) {
  std::string error;
  const std::string source = FixturePath("fat32-sample.img");
  ASSERT_TRUE(RegisterImage(source + "=T", &error)) << error;
  CSelectDlg dlg(session);
  ASSERT_TRUE(dlg.Create());
  const std::string copy = MakeTempFolder() + "/backup.img";
  std::string offered;
  dlg.chooseBackupFile = [&](HWND, const std::string& suggested) {
    offered = suggested;
    return copy.substr(0, copy.size() - 4);
  };
  bool windowShown = false;
  dlg.runBackupWindow = [&](CWinDialog& window, HWND owner) {
    const int result = window.DoModal(owner);
    windowShown = true;
    return result;
  };
  SendMessageW(dlg.BackupButton(), BM_CLICK, 0, 0);
  EXPECT_TRUE(windowShown);
  EXPECT_EQ(offered.size() > 4 ? offered.substr(offered.size() - 4) : offered, ".img");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].second.rfind("备份完成", 0), 0u) << boxes[0].second;
  EXPECT_EQ(Sha256OfFile(copy), Sha256OfFile(source));
  EXPECT_TRUE(std::filesystem::exists(PathOf(copy + ".map")));
  const int listed = ListView_GetNextItem(dlg.DriveList(), -1, LVNI_SELECTED);
  ASSERT_GE(listed, 0);
  EXPECT_EQ(dlg.CellText(listed, 3), copy);
  const char copyLetter = dlg.LetterOfRow(listed);

  for (int row = 0; row < ListView_GetItemCount(dlg.DriveList()); ++row) {
    ListView_SetItemState(dlg.DriveList(), row, dlg.LetterOfRow(row) == 'T' ? LVIS_SELECTED : 0, LVIS_SELECTED);
  }
  dlg.chooseBackupFile = [&](HWND, const std::string&) { return source; };
  boxes.clear();
  SendMessageW(dlg.BackupButton(), BM_CLICK, 0, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].second.rfind("无法备份", 0), 0u) << boxes[0].second;
  EXPECT_FALSE(std::filesystem::exists(PathOf(source + ".map")));
  ForgetDrive(copyLetter);
  ForgetDrive('T');
}

// Runs the window's messages until it ends, or for a while at most.
bool RunUntilEnded(const CWinDialog& dlg, DWORD milliseconds) {
  const DWORD until = GetTickCount() + milliseconds;
  while (!dlg.Ended() && GetTickCount() < until) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(5);
  }
  return dlg.Ended();
}

// The progress step: the scan runs on its own thread, its updates shown by
// the window, which ends with kIdOk when the scan is done; a cancel ends it
// at once and the thread is joined when the window goes.
TEST_F(WindowsViews, ProgressStepScansToTheEndOrIsCancelled) {
  std::string error;
  ASSERT_TRUE(RegisterImage(FixturePath("ntfs-sample.img") + "=T", &error)) << error;
  for (const bool cancel : {false, true}) {
    ScanSession scan;
    scan.selectedDrive = 'T';
    scan.recoveryMode = ModeUniversal;
    ASSERT_TRUE(OpenSelectedDrive(scan, &error)) << error;
    {
      CProgressDlg dlg(scan);
      ASSERT_TRUE(dlg.Create());
      ShowWindow(dlg.Hwnd(), SW_SHOW);
      if (cancel) SendMessageW(dlg.CancelButton(), BM_CLICK, 0, 0);
      ASSERT_TRUE(RunUntilEnded(dlg, 60000)) << "the scan did not end";
      EXPECT_EQ(dlg.Result(), cancel ? kIdCancel : kIdOk);
      if (!cancel) {
        EXPECT_GT(FoundFileCount(scan), 0u);
        EXPECT_EQ(dlg.FoundText().rfind("找到", 0), 0u) << dlg.FoundText();
        EXPECT_GT(SendMessageW(dlg.ProgressBar(), PBM_GETPOS, 0, 0), 0) << "the bar moved";
      }
    }
  }
  ForgetDrive('T');
}

}  // namespace
