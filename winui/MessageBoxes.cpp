/*
 * Shows the Windows program's message boxes and questions, all passing first through a
 * process-wide hook. While the hook is set, it receives caption and text, nothing is shown, and
 * questions answer with HookChoice clamped to the buttons given. Otherwise plain messages use
 * MessageBoxW and questions a CButtonBox sized to its text. Ask is the shared path of the three
 * question functions, which differ only in button order and in the default and escape indices.
 */
#include "winui/MessageBoxes.h"

#include <algorithm>

#include "winui/WideText.h"
#include "winui/WinDialog.h"

namespace {
MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

size_t& HookChoice() {
  static size_t choice = 0;
  return choice;
}

// An empty caption becomes "Marovi".
std::string TitleOr(const std::string& caption) { return caption.empty() ? "Marovi" : caption; }

// A box like the system's, but with buttons of its own captions, which the
// system's box cannot have on every Windows this runs on.
class CButtonBox : public CWinDialog {
 public:
  CButtonBox(const std::string& text, const std::vector<std::string>& buttons, const std::string& caption,
             size_t defaultButton, size_t escapeButton)
      : CWinDialog(200, 60),
        m_text(WideOf(text)),
        m_buttons(buttons),
        m_caption(WideOf(caption)),
        m_default(defaultButton),
        m_escape(escapeButton) {}

 protected:
  void OnCreate() override {
    SetWindowTextW(Hwnd(), m_caption.c_str());
    // The style is replaced after creation; SWP_FRAMECHANGED at the end makes the new frame take
    // effect.
    SetWindowLongPtrW(Hwnd(), GWL_STYLE, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN);
    HDC dc = GetDC(Hwnd());
    HGDIOBJ old = SelectObject(dc, Font());
    RECT text{0, 0, Px(420), 0};
    // DT_CALCRECT measures the wrapped text within 420 pixels without drawing, leaving its size in
    // text.right and text.bottom.
    DrawTextW(dc, m_text.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(Hwnd(), dc);
    const int margin = Px(20), buttonWidth = Px(100), buttonHeight = Px(28), gap = Px(10);
    // n buttons with gaps only between them, e.g. three give 3 * 110 - 10 = 320 before Px scaling.
    const int buttonsWidth = static_cast<int>(m_buttons.size()) * (buttonWidth + gap) - gap;
    const int width = std::max<int>(text.right, buttonsWidth) + 2 * margin;
    const int height = text.bottom + 3 * margin + buttonHeight;
    HWND label = CreateWindowExW(0, L"STATIC", m_text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, margin,
                                 margin, text.right, text.bottom, Hwnd(), nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), TRUE);
    // Buttons are right-aligned under the text.
    int x = width - margin - buttonsWidth;
    for (size_t i = 0; i < m_buttons.size(); ++i, x += buttonWidth + gap) {
      HWND button = AddButton(kFirstButton + static_cast<int>(i), Utf8ToUtf16(m_buttons[i]),
                              RECT{x, text.bottom + 2 * margin, x + buttonWidth, text.bottom + 2 * margin + buttonHeight});
      if (i == m_default) {
        SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        SetFocus(button);
      }
    }
    RECT frame{0, 0, width, height};
    // Turns the wanted client size into the window size with this frame.
    AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, 0);
    // Over the middle of the screen's work area, as the system's boxes stand.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    SetWindowPos(Hwnd(), HWND_TOP, work.left + (work.right - work.left - w) / 2, work.top + (work.bottom - work.top - h) / 2,
                 w, h, SWP_FRAMECHANGED);
  }
  void OnCommand(int id, int code, HWND control) override {
    // Enter arrives as IDOK and Escape or closing as IDCANCEL; both are mapped to a button index,
    // which becomes the dialog's result.
    if (id == IDOK) id = kFirstButton + static_cast<int>(m_default);
    if (id == IDCANCEL) id = kFirstButton + static_cast<int>(m_escape);
    if (id >= kFirstButton && id < kFirstButton + static_cast<int>(m_buttons.size())) {
      End(id - kFirstButton);
      return;
    }
    CWinDialog::OnCommand(id, code, control);
  }

 private:
  static constexpr int kFirstButton = 100;
  std::wstring m_text;
  std::vector<std::string> m_buttons;
  std::wstring m_caption;
  size_t m_default, m_escape;
};

size_t Ask(HWND owner, const std::string& text, const std::vector<std::string>& buttons, const std::string& caption,
           size_t defaultButton, size_t escapeButton) {
  const std::string title = TitleOr(caption);
  if (Hook()) {
    Hook()(title, text);
    // The hooked answer is clamped to the last button, and is 0 when there are no buttons.
    return std::min(HookChoice(), buttons.empty() ? 0 : buttons.size() - 1);
  }
  if (buttons.empty()) return 0;
  CButtonBox box(text, buttons, title, defaultButton, escapeButton);
  const int chosen = box.DoModal(owner);
  // A result outside the buttons counts as the escape button.
  return chosen >= 0 && static_cast<size_t>(chosen) < buttons.size() ? static_cast<size_t>(chosen) : escapeButton;
}
}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
  Hook() = std::move(hook);
  // Setting a hook resets the answer to the first button.
  HookChoice() = 0;
}

void SetMessageBoxHookChoice(size_t button) { HookChoice() = button; }

void ShowMessageBox(HWND owner, const std::string& text, const std::string& caption) {
  const std::string title = TitleOr(caption);
  if (Hook()) {
    Hook()(title, text);
    return;
  }
  MessageBoxW(owner, WideOf(text).c_str(), WideOf(title).c_str(), MB_OK);
}

size_t AskWithButtons(HWND owner, const std::string& text, const std::vector<std::string>& buttons,
                      const std::string& caption) {
  // The first button is the default and the last is what Escape chooses.
  return Ask(owner, text, buttons, caption, 0, buttons.empty() ? 0 : buttons.size() - 1);
}

bool ShowMessageBoxWithButton(HWND owner, const std::string& text, const std::string& buttonCaption,
                              const std::string& okCaption, const std::string& caption, bool keepByDefault) {
  const std::string ok = okCaption.empty() ? "确定" : okCaption;
  // Kept by default: Enter and Escape both choose the other button.
  if (keepByDefault) return Ask(owner, text, {buttonCaption, ok}, caption, 0, 0) == 0;
  // OK comes first and is what Enter and Escape choose, so only a press on the other button
  // returns true.
  return Ask(owner, text, {ok, buttonCaption}, caption, 0, 0) == 1;
}

// No is the default: a stray Enter does not say yes.
bool AskYesNo(HWND owner, const std::string& text) { return Ask(owner, text, {"是", "否"}, std::string(), 1, 1) == 0; }
