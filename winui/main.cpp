// The Windows desktop program: the recovery wizard and the results window.

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <string>

#include "app/ReasonTexts.h"
#include "app/ScanSession.h"
#include "platform/Drives.h"
#include "winui/MessageBoxes.h"
#include "winui/QenloApp.h"
#include "winui/WideText.h"

namespace {
const char* const kUsage =
    "用法: marovi.exe [--image 映像文件[=盘符]]...\n"
    "  --image 映像文件[=盘符]  把磁盘映像当作一个盘来扫描 (只读)";

// Images given on the command line, offered as drives; false with a box when one cannot be used.
bool RegisterImagesOfCommandLine(int* exitCode) {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr) return true;
  bool ok = true;
  for (int i = 1; i < count && ok; ++i) {
    const std::string arg = Utf8Of(args[i]);
    std::string image;
    if (arg == "--image" && i + 1 < count) {
      image = Utf8Of(args[++i]);
    } else if (arg.rfind("--image=", 0) == 0) {
      image = arg.substr(8);
    } else {
      const bool help = arg == "--help" || arg == "-h" || arg == "/?";
      ShowMessageBox(nullptr, help ? kUsage : "未知的参数: " + arg + "\n\n" + kUsage);
      *exitCode = help ? 0 : 2;
      ok = false;
      break;
    }
    std::string error;
    if (!RegisterImage(image, &error)) {
      ShowMessageBox(nullptr, "无法使用映像文件: " + ReasonInChinese(error));
      *exitCode = 2;
      ok = false;
    }
  }
  LocalFree(args);
  return ok;
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The folder dialog and the picture codecs are COM's.
  OleInitialize(nullptr);
  int exitCode = 0;
  if (RegisterImagesOfCommandLine(&exitCode)) {
    CQenloApp program(TheSession());
    program.InitInstance();
  }
  OleUninitialize();
  return exitCode;
}
