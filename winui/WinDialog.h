#pragma once
// A step of the Windows program's wizard: a top-level window with the look
// of the program's own dialogs (the light blue client area, the numbered
// instruction line in green, the caption "Marovi数据恢复软件v1.6"), run
// modally. Tests create it without the modal loop and drive it by messages.

#include <windows.h>

#include <string>
#include <vector>

// A child window of a class, with the dialog's font.
HWND MakeChild(DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, HWND parent, int id, HFONT font);

class CWinDialog {
 public:
  // The size in dialog units of the program's font.
  CWinDialog(int widthDlu, int heightDlu);
  virtual ~CWinDialog();
  CWinDialog(const CWinDialog&) = delete;
  CWinDialog& operator=(const CWinDialog&) = delete;

  // Creates the window and its controls; false when Windows refuses.
  bool Create(HWND owner = nullptr);
  // Create, show, and run messages until the window ends: its result.
  int DoModal(HWND owner = nullptr);
  // Ends the window with a result (kIdOk, kIdCancel ...).
  void End(int result);
  bool Ended() const { return m_ended; }
  int Result() const { return m_result; }
  HWND Hwnd() const { return m_hwnd; }
  HFONT Font() const { return m_font; }
  HBRUSH BackgroundBrush() const { return m_background; }
  int DluX(int x) const;
  // Pixels of a 96-dots-per-inch design at the screen's scale, shrunk with
  // the window where the screen is too small for its design.
  int Px(int pixels) const;
  // A message of the window, from its window procedure.
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  int DluY(int y) const;

 protected:
  // A line painted in the instruction colour at a point of the client area.
  void AddPaintedText(int x, int y, const std::u16string& text);
  // A push button with a caption, at a rectangle of pixels.
  HWND AddButton(int id, const std::u16string& caption, const RECT& at);
  virtual void OnCreate() {}
  // How DoModal shows the window.
  virtual int ShowCommand() const { return SW_SHOW; }
  virtual void OnCommand(int id, int code, HWND control);
  virtual void OnSize(int /*width*/, int /*height*/) {}
  // Any other message; true when handled, with its result.
  virtual bool OnMessage(UINT /*message*/, WPARAM, LPARAM, LRESULT* /*result*/) { return false; }

 private:
  void Paint();

  struct PaintedText {
    int x, y;
    std::u16string text;
  };
  int m_widthDlu, m_heightDlu;
  HWND m_hwnd = nullptr;
  HFONT m_font = nullptr;
  HBRUSH m_background = nullptr;
  int m_baseX = 6, m_baseY = 13;  // the font's dialog base units
  int m_dpi = 96;
  double m_fit = 1.0;  // how much of its design the window has room for
  bool m_ended = false;
  int m_result = 0;
  std::vector<PaintedText> m_texts;
};

// The program's look, as every window of it shares it.
constexpr COLORREF kBackgroundColour = RGB(243, 249, 255);
constexpr COLORREF kInstructionColour = RGB(108, 145, 5);
extern const wchar_t* const kWindowCaption;
// Registers the common controls and the program's window classes; once.
void InitWindowsViews();
