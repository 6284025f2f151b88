/*
 * Base class of the wizard windows. Create registers the window class once, makes the font and
 * background brush, and measures the font for dialog units and DPI. It then shrinks the design by
 * m_fit when the work area is too small and centres the window. After AttachOwner, ForwardToOwner
 * routes each message to Handle, which gives OnMessage the first look before the built-in
 * painting, colour, size, command and close handling. DoModal runs its own message loop until End
 * sets m_ended. DluX, DluY and Px give their intended values only after Create has measured the
 * font.
 */
#include "winui/WinDialog.h"

#include "winui/WindowProc.h"

#include <commctrl.h>

#include <algorithm>

#include "app/Wizard.h"

const wchar_t* const kWindowCaption = L"Marovi数据恢复软件v1.6";

namespace {
const wchar_t* const kDialogClass = L"MaroviDialog";

// Reinterprets UTF-16 as wchar_t, which is 16 bits on Windows; the pointer is valid only while
// text lives.
LPCWSTR Wide(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

// Called for a matching font: it sets the flag and returns 0 to stop the enumeration.
int CALLBACK NoteFontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// Looks for the face name in any character set; true when at least one font of that face is found.
bool FontInstalled(const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &wanted, &NoteFontFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

// The system's UI font for Chinese, falling back to SimSun, then to a free
// Chinese font where neither is installed (Wine); GDI would otherwise put a
// font without Chinese glyphs in its place.
HFONT MakeUiFont() {
  // Nine points at the screen's scale: the program is aware of each monitor's DPI and scales itself.
  HDC screen = GetDC(nullptr);
  // A negative height asks for the character height rather than the cell height; at 96 dpi it is
  // -MulDiv(9,96,72) = -12, and at 144 dpi it is -18.
  const int height = -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  // Faces are tried in this order, and the first one that is installed and creates a font wins.
  for (const wchar_t* face : {L"Microsoft YaHei UI", L"Microsoft YaHei", L"SimSun", L"WenQuanYi Micro Hei"}) {
    if (!FontInstalled(face)) continue;
    HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, face);
    if (font != nullptr) return font;
  }
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}
}  // namespace

void InitWindowsViews() {
  // Registers the class once per process; later calls return at once.
  static bool done = false;
  if (done) return;
  done = true;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSEXW dialog{};
  dialog.cbSize = sizeof dialog;
  dialog.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  // The procedure finds the object in the window's user data, so messages sent before AttachOwner
  // get the default handling.
  dialog.lpfnWndProc = &ForwardToOwner<CWinDialog>;
  dialog.hInstance = GetModuleHandleW(nullptr);
  dialog.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The program's own icon, where the program carries one.
  dialog.hIcon = LoadIconW(dialog.hInstance, MAKEINTRESOURCEW(1));
  dialog.hIconSm = static_cast<HICON>(LoadImageW(dialog.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  dialog.lpszClassName = kDialogClass;
  RegisterClassExW(&dialog);
}

CWinDialog::CWinDialog(int widthDlu, int heightDlu) : m_widthDlu(widthDlu), m_heightDlu(heightDlu) {}

// DestroyOwnedWindow clears the user data before destroying, so messages sent while the window
// goes do not reach this object in its destructor.
CWinDialog::~CWinDialog() {
  DestroyOwnedWindow(m_hwnd);
  if (m_font != nullptr) DeleteObject(m_font);
  if (m_background != nullptr) DeleteObject(m_background);
}

// A horizontal dialog unit is baseX/4 pixels, scaled by m_fit: with baseX 7, 17 DLU gives
// MulDiv(17,7,4) = 30 pixels, or 24 at m_fit 0.8.
int CWinDialog::DluX(int x) const { return static_cast<int>(MulDiv(x, m_baseX, 4) * m_fit); }
// A vertical dialog unit is baseY/8 pixels, scaled by m_fit.
int CWinDialog::DluY(int y) const { return static_cast<int>(MulDiv(y, m_baseY, 8) * m_fit); }
// Scales 96-dpi pixels to the screen: at 144 dpi, 130 becomes 195.
int CWinDialog::Px(int pixels) const { return static_cast<int>(MulDiv(pixels, m_dpi, 96) * m_fit); }

bool CWinDialog::Create(HWND owner) {
  InitWindowsViews();
  m_font = MakeUiFont();
  m_background = CreateSolidBrush(kBackgroundColour);
  // Dialog units as Windows reckons them from the font: average width and height.
  if (HDC screen = GetDC(nullptr)) {
    HGDIOBJ old = SelectObject(screen, m_font);
    TEXTMETRICW metrics{};
    SIZE size{};
    GetTextMetricsW(screen, &metrics);
    GetTextExtentPoint32W(screen, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &size);
    // Average width over 52 letters, rounded: a width of 364 gives 364/26 = 14, then (14+1)/2 = 7.
    m_baseX = static_cast<int>((size.cx / 26 + 1) / 2);
    m_baseY = static_cast<int>(metrics.tmHeight);
    m_dpi = GetDeviceCaps(screen, LOGPIXELSY);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
  }
  // The client size in pixels, which AdjustWindowRectEx then grows by the caption and borders.
  RECT frame{0, 0, DluX(m_widthDlu), DluY(m_heightDlu)};
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  // No larger than the screen's work area (a small screen, large scaling),
  // centred on it: its design shrinks with it, so that every control shows.
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The smaller of the two ratios decides: a 1280×720 work area and a 1000×800 frame give
  // min(1.28, 0.9) = 0.9, so the design is drawn at 90 per cent.
  const double room = std::min(static_cast<double>(work.right - work.left) / (frame.right - frame.left),
                               static_cast<double>(work.bottom - work.top) / (frame.bottom - frame.top));
  if (room < 1.0) {
    m_fit = room;
    frame = RECT{0, 0, DluX(m_widthDlu), DluY(m_heightDlu)};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
  }
  // The caption and borders added back are not shrunk, so the frame is clamped to the work area
  // once more.
  const int width = std::min<int>(frame.right - frame.left, work.right - work.left);
  const int height = std::min<int>(frame.bottom - frame.top, work.bottom - work.top);
  m_hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kDialogClass, kWindowCaption, style,
                           work.left + (work.right - work.left - width) / 2, work.top + (work.bottom - work.top - height) / 2,
                           width, height, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (m_hwnd == nullptr) return false;
  // From here on, messages reach Handle. WM_SIZE during CreateWindowExW got only the default
  // handling, so OnSize is called once by hand after OnCreate adds the controls.
  AttachOwner(m_hwnd, this);
  OnCreate();
  RECT client{};
  GetClientRect(m_hwnd, &client);
  OnSize(client.right, client.bottom);
  return true;
}

int CWinDialog::DoModal(HWND owner) {
  // A window made already (to be watched before it runs) runs as it is.
  if (m_hwnd == nullptr && !Create(owner)) return kIdCancel;
  // Disabling the owner keeps its input away while this window runs.
  if (owner != nullptr) EnableWindow(owner, FALSE);
  ShowWindow(m_hwnd, ShowCommand());
  MSG message{};
  // The loop also stops on WM_QUIT or on an error from GetMessageW. IsDialogMessageW gives Tab
  // navigation among the controls and turns Escape into IDCANCEL.
  while (!m_ended && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(m_hwnd, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // The owner is enabled again before this window hides, so activation can go back to the owner.
  if (owner != nullptr) EnableWindow(owner, TRUE);
  ShowWindow(m_hwnd, SW_HIDE);
  return m_result;
}

void CWinDialog::End(int result) {
  m_result = result;
  m_ended = true;
  // Wakes the modal loop, which waits for a message.
  if (m_hwnd != nullptr) PostMessageW(m_hwnd, WM_NULL, 0, 0);
}

// Stored only here; Paint draws every line on each WM_PAINT.
void CWinDialog::AddPaintedText(int x, int y, const std::u16string& text) { m_texts.push_back({x, y, text}); }

// The rectangle is in client pixels, which callers reckon with DluX, DluY or Px.
HWND CWinDialog::AddButton(int id, const std::u16string& caption, const RECT& at) {
  HWND button = CreateWindowExW(0, L"BUTTON", Wide(caption), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                at.left, at.top, at.right - at.left, at.bottom - at.top, m_hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
  return button;
}

void CWinDialog::OnCommand(int id, int /*code*/, HWND /*control*/) {
  // Subclasses pass on the ids they do not handle, so IDCANCEL from Escape or from the close box
  // ends the window with kIdCancel.
  if (id == IDCANCEL) End(kIdCancel);
}

LRESULT CWinDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The subclass gets each message before the base class handles it.
  if (OnMessage(message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(m_hwnd, &client);
      // Returning 1 tells Windows the background is erased.
      FillRect(reinterpret_cast<HDC>(wParam), &client, m_background);
      return 1;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      // Buttons and static controls take the dialog's brush and a transparent text background, so
      // they share its colour.
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<LRESULT>(m_background);
    case WM_SIZE:
      OnSize(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_CLOSE:
      // Closing counts as Cancel and goes through OnCommand, so a subclass can handle it there.
      OnCommand(IDCANCEL, 0, nullptr);
      return 0;
    default:
      return DefWindowProcW(m_hwnd, message, wParam, lParam);
  }
}

void CWinDialog::Paint() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(m_hwnd, &paint);
  // Drawn over a clean background, even where the system did not erase it: text drawn twice would thicken.
  FillRect(dc, &paint.rcPaint, m_background);
  HGDIOBJ old = SelectObject(dc, m_font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kInstructionColour);
  // The points given are where the lines stand, as in the other desktop program.
  SetTextAlign(dc, TA_BASELINE | TA_LEFT);
  for (const PaintedText& line : m_texts) {
    // x and y are scaled to the screen like every other design pixel, and y is the baseline.
    TextOutW(dc, Px(line.x), Px(line.y), Wide(line.text), static_cast<int>(line.text.size()));
  }
  SelectObject(dc, old);
  EndPaint(m_hwnd, &paint);
}

HWND MakeChild(DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, HWND parent, int id, HFONT font) {
  // Made at a placeholder size of 10×10; the caller moves it into place.
  HWND child = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return child;
}
