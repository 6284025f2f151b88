// Goes through the Windows program's wizard and results window on an image
// as a user would, saving a picture of each step: the screenshots of the
// Windows guide. Run under Wine on a display with a window manager.
//   marovi_win_screenshots.exe OUTPUT_FOLDER IMAGE

#include <windows.h>
#include <commctrl.h>
#include <wincodec.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "WinDriver.h"
#include "app/ScanSession.h"
#include "platform/Drives.h"
#include "winui/FindDlg.h"
#include "winui/MessageBoxes.h"
#include "winui/ProgressDlg.h"
#include "winui/QenloApp.h"
#include "winui/QenloDlg.h"
#include "winui/SelOneDlg.h"
#include "winui/SelectDlg.h"
#include "winui/WideText.h"

namespace {
std::wstring g_folder;

// The window as the screen shows it, frame and all, as a PNG through the system's encoder.
void Save(HWND window, const wchar_t* name) {
  // Repaints the window, its frame and every child at once, then runs messages for 300 ms so the
  // paint is on the screen before it is read.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  windriver::PumpUntil(nullptr, 300);
  RECT windowRect{};
  GetWindowRect(window, &windowRect);
  // A maximized window's frame lies past the screen's edges: only what the screen shows.
  const RECT screenRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT frame{};
  // A window wholly off the screen leaves an empty rectangle, so width and height come out zero.
  IntersectRect(&frame, &windowRect, &screenRect);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the section top-down, so its first row is the top of the window, the
  // order WritePixels takes rows in.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  // At 4 bytes a pixel a row is width*4 bytes. For an 800x600 frame the stride is 3200 and the
  // buffer 1,920,000 bytes.
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // Copies from the screen, not the window, so the frame and anything lying over it are pictured
  // too.
  BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
  // The bitmap is put out of the memory DC before it is read and deleted.
  SelectObject(memory, old);
  const std::wstring path = g_folder + L"\\" + name;
  bool saved = false;
  IWICImagingFactory* factory = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                 reinterpret_cast<void**>(&factory)))) {
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frameEncode = nullptr;
    // The fourth byte of each pixel is ignored, so the alpha BitBlt leaves is never read.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    // The chain stops at the first failed call and saved stays false. Each object made so far is
    // released below by its null check.
    if (SUCCEEDED(factory->CreateStream(&stream)) && SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frameEncode, nullptr)) && SUCCEEDED(frameEncode->Initialize(nullptr)) &&
        SUCCEEDED(frameEncode->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) &&
        SUCCEEDED(frameEncode->SetPixelFormat(&format)) &&
        SUCCEEDED(frameEncode->WritePixels(static_cast<UINT>(height), static_cast<UINT>(width) * 4,
                                           static_cast<UINT>(width) * 4 * static_cast<UINT>(height),
                                           static_cast<BYTE*>(bits))) &&
        SUCCEEDED(frameEncode->Commit()) && SUCCEEDED(encoder->Commit())) {
      saved = true;
    }
    if (frameEncode) frameEncode->Release();
    if (encoder) encoder->Release();
    if (stream) stream->Release();
    factory->Release();
  }
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // A failed save is only printed; the run goes on to the next step.
  std::printf("%s %s\n", saved ? "saved" : "FAILED", Utf8Of(path.c_str()).c_str());
}

// The box a recovery ends with, pictured while it waits for its answer.
void CALLBACK SaveTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
  // A thread timer fires inside the modal loop of the recovery's box. It keeps firing every 200 ms
  // until that box exists and is visible.
  HWND box = FindWindowW(L"MaroviDialog", L"Marovi");
  if (box == nullptr || !IsWindowVisible(box)) return;
  // The timer is killed before Save because Save runs messages, and the timer firing again would
  // picture the box twice.
  KillTimer(nullptr, timer);
  Save(box, L"9-recovered.png");
  // Answering the box lets the recovery and its button click return.
  SendMessageW(box, WM_COMMAND, IDOK, 0);
}

// Walks the model's tree from the drive node depth-first on an explicit stack and returns the tree
// control's item for the first caption that matches, or nullptr. Among siblings the later child is
// popped first.
HTREEITEM ItemOf(CQenloDlg& results, const std::string& caption) {
  std::vector<const CTreeNode*> pending{results.Model().Tree().GetDriveNode()};
  while (!pending.empty()) {
    const CTreeNode* node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    if (node->caption == caption) return results.ItemOfNode(node);
    for (const auto& child : node->children) pending.push_back(child.get());
  }
  return nullptr;
}

// A model row's index is taken as the list's row index. Nothing is clicked if no row has the name.
void ClickRow(CQenloDlg& results, const std::string& name) {
  const auto& rows = results.Model().Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].name != name) continue;
    windriver::ClickAt(results.List(), windriver::ListNamePoint(results.List(), static_cast<int>(i)));
    return;
  }
}

// While hooked, message boxes are printed instead of shown, so the run never waits on one.
void PrintBox(const std::string& caption, const std::string& text) {
  std::printf("message box [%s] %s\n", caption.c_str(), text.c_str());
}
}  // namespace

int main(int argc, char** argv) {
  // Bad usage and an image that cannot be registered both end with exit code 2.
  if (argc != 3) {
    std::fprintf(stderr, "usage: marovi_win_screenshots OUTPUT_FOLDER IMAGE\n");
    return 2;
  }
  // CoCreateInstance in Save needs COM set up on this thread.
  OleInitialize(nullptr);
  g_folder = WideOf(argv[1]);
  std::string error;
  // The image is listed as drive T.
  if (!RegisterImage(std::string(argv[2]) + "=T", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  SetMessageBoxHook(PrintBox);
  // The hooks are set before InitInstance, which calls each one as its window comes up.
  CQenloApp program(TheSession());
  program.onModeDialog = [](CSelOneDlg& mode) {
    ShowWindow(mode.Hwnd(), SW_SHOW);
    CRichListWnd& list = mode.ModeList();
    list.Model().Layout();
    // Item 1 is the second of the modes. Layout runs first so its rectangle is current.
    const MarkupRect& r = list.Model().Items()[1].rect;
    windriver::ClickAt(list.Hwnd(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    Save(mode.Hwnd(), L"1-mode.png");
    SendMessageW(mode.NextButton(), BM_CLICK, 0, 0);
  };
  program.onDriveDialog = [](CSelectDlg& drive) {
    ShowWindow(drive.Hwnd(), SW_SHOW);
    // Focus on the list so the selected row is drawn highlighted.
    SetFocus(drive.DriveList());
    Save(drive.Hwnd(), L"2-drive.png");
    SendMessageW(drive.NextButton(), BM_CLICK, 0, 0);
  };
  program.onProgressDialog = [](CProgressDlg& progress) {
    ShowWindow(progress.Hwnd(), SW_SHOW);
    // The scan waits while its updates are shown: the picture is of a scan under way.
    windriver::PumpUntil([&] { return SendMessageW(progress.ProgressBar(), PBM_GETPOS, 0, 0) > 30 || progress.Ended(); },
                         20000);
    Save(progress.Hwnd(), L"3-progress.png");
  };
  program.onResultsWindow = [](CQenloDlg& results) {
    ShowWindow(results.Hwnd(), SW_SHOWMAXIMIZED);
    windriver::PumpUntil([&] { return results.Model().Conditions().Finished(); }, 5000);
    // 400 ms more of messages so the finished window is drawn.
    windriver::PumpUntil(nullptr, 400);
    TreeView_SelectItem(results.Tree(), ItemOf(results, "pics"));
    ClickRow(results, "jfif.jpg");
    Save(results.Hwnd(), L"4-results-picture.png");
    ClickRow(results, "deflated.zip");
    Save(results.Hwnd(), L"5-results-zip.png");
    HTREEITEM docs = ItemOf(results, "docs");
    TreeView_SelectItem(results.Tree(), docs);
    // Ticks the check box of "docs", the folder the recovery below works on.
    windriver::ClickAt(results.Tree(), windriver::TreeBoxPoint(results.Tree(), docs));
    ClickRow(results, "data.bin");
    Save(results.Hwnd(), L"6-results-hex.png");
    // Replaces how the find window is run: it is created, filled with "txt", pictured and then
    // confirmed. It must be set before the Find button is clicked.
    results.runFindDialog = [](CQenloDlg& owner) {
      CFindDlg find(owner);
      find.Create(owner.Hwnd());
      ShowWindow(find.Hwnd(), SW_SHOW);
      SetWindowTextW(find.Edit(), L"txt");
      Save(find.Hwnd(), L"7-find.png");
      SendMessageW(GetDlgItem(find.Hwnd(), IDOK), BM_CLICK, 0, 0);
    };
    SendMessageW(results.FindButton(), BM_CLICK, 0, 0);
    Save(results.Hwnd(), L"8-results-find.png");
    // A recovery of the ticked folder, and the real box at its end.
    const std::filesystem::path target = std::filesystem::temp_directory_path() / "marovi-screenshots-recovery";
    // The target folder starts empty, and chooseFolder returns it without asking.
    std::filesystem::remove_all(target);
    std::filesystem::create_directories(target);
    results.chooseFolder = [target](HWND, const std::string&) { return Utf8Of(target.c_str()); };
    // The hook is off so the real box is shown for SaveTheBox to picture.
    SetMessageBoxHook(nullptr);
    SetTimer(nullptr, 0, 200, &SaveTheBox);
    SendMessageW(results.RecoverButton(), BM_CLICK, 0, 0);
    // The hook is back before the closing question.
    SetMessageBoxHook(PrintBox);
    std::filesystem::remove_all(target);
    // Closing asks what would be lost; the answer here is to close.
    const std::vector<std::string> buttons = results.ClosingQuestionNow().buttons;
    // The index of the button labelled "退出"; if no button has that label, the index equals
    // buttons.size().
    SetMessageBoxHookChoice(static_cast<size_t>(std::find(buttons.begin(), buttons.end(), "退出") - buttons.begin()));
    results.AskAndClose();
  };
  program.InitInstance();
  OleUninitialize();
  return 0;
}
