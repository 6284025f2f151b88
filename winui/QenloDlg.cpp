/*
 * Shows the results of a scan: a tree of folders with check boxes, a virtual list of the current
 * folder's files or a search's matches, and a tabbed preview of the focused file, all read from
 * m_model. OnCreate builds the controls and the tree, selects the first folder with files, and
 * starts the background condition check. A 250 ms timer then polls that check until it finishes.
 * Ticks go through the model, and SyncChecks redraws every folder box and the list from the
 * model's states, so no control keeps check state of its own. Recovering, saving the scan and
 * closing ask the user through message boxes and through the choose and open hooks set in the
 * constructor.
 */
#include "winui/QenloDlg.h"

#include <commctrl.h>

#include <algorithm>
#include <mutex>

#include "app/ReasonTexts.h"
#include "app/FileListCells.h"
#include "app/Preview.h"
#include "app/SavedScan.h"
#include "app/Version.h"
#include "app/Wizard.h"
#include "app/WizardTexts.h"
#include "winui/FindDlg.h"
#include "winui/LargePreviewDlg.h"
#include "winui/MessageBoxes.h"
#include "winui/RecoveryProgressDlg.h"
#include "winui/WideText.h"

namespace {
// Timer for polling the background condition check; it is killed when the check finishes and again
// in the destructor.
constexpr UINT_PTR kConditionTimer = 2;
// Posted at the end of OnCreate, so TellIfNothingFound runs only once the window is showing.
constexpr UINT kTellNothingFoundMessage = WM_APP + 2;
// WM_SYSCOMMAND reserves the low four bits of an id, which OnMessage masks off; this id keeps them
// clear.
constexpr UINT kAboutCommand = 0x0010;  // in the system menu, below the system's own commands
// The panes' designed widths, in dialog units.
constexpr int kPanesWidthDlu = 456;
// Together with kPanesWidthDlu it sets the tree's designed share of the panes: 181 of 456 units,
// about two fifths.
constexpr int kTreeWidthDlu = 181;
constexpr int kListHeightDlu = 140;
// Also the gap that OnSplitterMouse treats as the bars' hit area.
constexpr int kBarWidth = 6;  // the splitters' bars, in pixels
// The state images of the check boxes: none, clear, ticked, partly ticked.
enum BoxImage { kNoBox, kClearBox, kTickedBox, kPartBox };

// What this build says of saving scans when it cannot.
const char* const kNoSavedScansText = "这个版本不能保存扫描结果 (没有 SQLite), 关闭窗口后要重新扫描。";

// Draws the four state images in BoxImage order into one image list, each image the size of a
// small icon. Each image is a window-coloured square, and every image except kNoBox has a flat
// check box drawn on it. The partly ticked box is a three-state button drawn checked. The caller
// owns the returned list; the destructor frees it.
HIMAGELIST MakeCheckBoxImages() {
  const int size = GetSystemMetrics(SM_CXSMICON);
  HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR32, 4, 0);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  for (int image = kNoBox; image <= kPartBox; ++image) {
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, size, size};
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    if (image != kNoBox) {
      RECT box{1, 1, size - 1, size - 1};
      UINT state = DFCS_BUTTONCHECK | DFCS_FLAT;
      if (image == kTickedBox) state |= DFCS_CHECKED;
      if (image == kPartBox) state = DFCS_BUTTON3STATE | DFCS_CHECKED | DFCS_FLAT;
      DrawFrameControl(dc, &box, DFC_BUTTON, state);
    }
    // The bitmap is taken out of the DC before the image list copies it, and it is deleted once it
    // has been added.
    SelectObject(dc, old);
    ImageList_Add(images, bitmap, nullptr);
    DeleteObject(bitmap);
  }
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return images;
}

// Maps the model's folder state to an image: 2 gives ticked, 1 gives partly ticked, and any other
// value gives a clear box.
int BoxOfState(int state) { return state == 2 ? kTickedBox : state == 1 ? kPartBox : kClearBox; }

// Uses the position of the message being handled, not where the cursor is now, in the window's
// client coordinates. The casts to short keep negative screen coordinates, such as those on a
// monitor to the left, negative.
POINT CursorIn(HWND window) {
  const DWORD at = GetMessagePos();
  POINT point{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
  ScreenToClient(window, &point);
  return point;
}

}  // namespace

// The choosers, the folder opener, the large preview and the find dialog are member callables, so
// any of them can be replaced before the window runs.
CQenloDlg::CQenloDlg(ScanSession& session) : CWinDialog(490, 346), m_model(session) {
  chooseFolder = [](HWND owner, const std::string& start) {
    return ChooseFolder(owner, L"选择保存恢复文件的文件夹", start);
  };
  chooseSaveFile = [](HWND owner, const std::string& name) {
    return ChooseFileToSave(owner, L"恢复此文件", name, L"所有文件 (*.*)\0*.*\0");
  };
  chooseScanFile = [](HWND owner) {
    return ChooseFileToSave(owner, L"保存扫描结果", "", L"扫描结果 (*.scan)\0*.scan\0");
  };
  openFolder = [](const std::string& folder) { return OpenFolderWindow(folder); };
  openLargePreview = [](CQenloDlg& owner, const std::string& name) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Most of the screen, never more than it.
    const int width = (work.right - work.left) * 4 / 5, height = (work.bottom - work.top) * 4 / 5;
    // The work area is turned into dialog units for CLargePreviewDlg. For example, a 1920-pixel
    // work area gives a width of 1536, and with DluX(4) at 8 pixels the preview is 1536*4/8 = 768
    // units wide. std::max(1, ...) keeps a zero unit from dividing by zero.
    CLargePreviewDlg large(owner.m_picture, name, MulDiv(width, 4, std::max(1, owner.DluX(4))),
                           MulDiv(height, 8, std::max(1, owner.DluY(8))));
    // True when the large preview ends with OK, which OpenRow takes as a request to recover the
    // file.
    return large.DoModal(owner.Hwnd()) == kIdOk;
  };
  runFindDialog = [](CQenloDlg& owner) {
    CFindDlg find(owner);
    find.DoModal(owner.Hwnd());
  };
}

CQenloDlg::~CQenloDlg() {
  // The timer is killed only while the window exists. The image list, the italic font and the
  // banner brush come from CreateControls and stay null if it never ran.
  if (Hwnd() != nullptr) KillTimer(Hwnd(), kConditionTimer);
  if (m_boxes != nullptr) ImageList_Destroy(m_boxes);
  if (m_italic != nullptr) DeleteObject(m_italic);
  if (m_bannerBrush != nullptr) DeleteObject(m_bannerBrush);
}

// Order matters: the tree items must exist before their counts and boxes are set, and the current
// node is settled before FillList, so the list shows that node's files.
void CQenloDlg::OnCreate() {
  AddPaintedText(30, 100, u"3.请选择要恢复的文件,单击图片文件可以预览内容,点鼠标右键可以恢复文件");
  CreateControls();
  BuildTreeItems();
  ShowTreeCounts();
  SyncChecks();
  // Only the drive and the deleted-files node start expanded; a node with no item gives null and
  // is skipped.
  if (HTREEITEM drive = ItemOfNode(m_model.Tree().GetDriveNode())) TreeView_Expand(m_tree, drive, TVE_EXPAND);
  if (HTREEITEM deleted = ItemOfNode(m_model.Tree().GetDeletedNode())) TreeView_Expand(m_tree, deleted, TVE_EXPAND);
  // The window opens where the results are: the type folders when only carved files were found.
  CTreeNode* first = m_model.FirstNodeWithFiles();
  if (first != m_model.CurrentNode() && first != nullptr) m_model.SelectNode(first);
  // Selecting the item fires TVN_SELCHANGEDW, but OnNotify ignores it because that node is already
  // the model's current one.
  if (HTREEITEM item = ItemOfNode(m_model.CurrentNode())) {
    TreeView_EnsureVisible(m_tree, item);
    TreeView_SelectItem(m_tree, item);
  }
  FillList();
  // Conditions are worked out behind the open window; the list fills them in as they come.
  m_model.Conditions().Start();
  // Every 250 ms, ShowConditions picks up whatever the check has found so far.
  SetTimer(Hwnd(), kConditionTimer, 250, nullptr);
  // FALSE gets the window's own copy of the system menu, which can be changed.
  HMENU system = GetSystemMenu(Hwnd(), FALSE);
  AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(system, MF_STRING, kAboutCommand, (L"关于" + std::wstring(kWindowCaption) + L"(&A)...").c_str());
  // After the window is up, so the user sees what the message is about.
  PostMessageW(Hwnd(), kTellNothingFoundMessage, 0, 0);
}

// Creates every child control; OnSize and LayoutPanes later move them into place, which replaces
// the buttons' rectangles given here.
void CQenloDlg::CreateControls() {
  HWND owner = Hwnd();
  // DrawBanner fills the banner with this brush; the destructor deletes it.
  m_bannerBrush = CreateSolidBrush(RGB(255, 255, 255));
  // Our own static banner where a web page of the publisher would be.
  // Drawn by the window: its lines centred both ways, as the banner of the other desktop program.
  m_banner = MakeChild(0, L"STATIC", WideOf(BannerText(m_model.Session())).c_str(), SS_OWNERDRAW | SS_NOTIFY, owner,
                       kBannerId, Font());
  m_tree = MakeChild(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                     WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, owner, kTreeId,
                     Font());
  // One image list gives the state images of both the tree and the list.
  m_boxes = MakeCheckBoxImages();
  TreeView_SetImageList(m_tree, m_boxes, TVSIL_STATE);
  m_heading = MakeChild(0, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, owner, kHeadingId, Font());
  ShowWindow(m_heading, SW_HIDE);
  m_list = MakeChild(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                     WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, owner, kListId, Font());
  // The list's own check boxes make it draw the state images; their states are the rows', given when asked.
  ListView_SetExtendedListViewStyle(m_list, LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP | LVS_EX_INFOTIP |
                                                LVS_EX_DOUBLEBUFFER | LVS_EX_CHECKBOXES);
  ListView_SetImageList(m_list, m_boxes, LVSIL_STATE);
  ListView_SetCallbackMask(m_list, LVIS_STATEIMAGEMASK);
  for (int c = 0; c < kFileListColumns; ++c) {
    const std::wstring heading = WideOf(FileListHeading(c));
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.fmt = c == kSizeColumn ? LVCFMT_RIGHT : LVCFMT_LEFT;
    column.pszText = const_cast<wchar_t*>(heading.c_str());
    column.cx = FileListColumnWidth(c);
    ListView_InsertColumn(m_list, c, &column);
  }
  // An italic copy of the dialog font, which OnListCustomDraw chooses cell by cell.
  LOGFONTW italic{};
  GetObjectW(Font(), sizeof italic, &italic);
  italic.lfItalic = TRUE;
  m_italic = CreateFontIndirectW(&italic);

  m_tabs = MakeChild(0, WC_TABCONTROLW, L"", WS_TABSTOP | WS_CLIPSIBLINGS, owner, kTabsId, Font());
  m_hex.Create(owner, kHexId);
  m_picture.Create(owner, kPictureId);
  m_text = MakeChild(WS_EX_CLIENTEDGE, L"EDIT", L"",
                     ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL, owner,
                     kTextId, Font());
  ShowWindow(m_text, SW_HIDE);
  // The pages lie over the tab control: they come first in the order windows are drawn.
  for (HWND page : {m_hex.Hwnd(), m_picture.Hwnd(), m_text}) {
    SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }

  m_hideOverwritten =
      MakeChild(0, L"BUTTON", L"隐藏已覆盖的文件", WS_TABSTOP | BS_AUTOCHECKBOX, owner, kHideOverwrittenId, Font());
  m_recover = AddButton(kRecoverId, u"开始恢复", RECT{0, 0, 10, 10});
  m_find = AddButton(kFindId, u"查找文件", RECT{0, 0, 10, 10});
  m_saveScan = AddButton(kSaveScanId, u"保存扫描结果", RECT{0, 0, 10, 10});
  // In a build that cannot save scans the button is disabled, and its tooltip says why.
  EnableWindow(m_saveScan, CanSaveScans());

  // Tooltips of the banner (how the volume was read, in full) and of the save button.
  m_tooltips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                               0, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Setting a maximum width makes the tips wrap at 600 pixels instead of running on as one line.
  SendMessageW(m_tooltips, TTM_SETMAXTIPWIDTH, 0, 600);
  const std::wstring bannerTip = WideOf(BannerDetailsText(m_model.Session()));
  const std::wstring saveTip = WideOf(CanSaveScans()
                                          ? "把扫描结果保存到文件, 以后在第一步 \"打开扫描结果...\" 就能看到, 不必再扫描"
                                          : kNoSavedScansText);
  // TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tooltip watch that
  // control's mouse messages itself.
  for (const auto& [control, tip] : {std::pair{m_banner, &bannerTip}, std::pair{m_saveScan, &saveTip}}) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(tip->c_str());
    SendMessageW(m_tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  // Starting splitter positions in pixels; MoveSplitters changes them and LayoutPanes clamps them
  // to the window.
  m_treeWidth = DluX(kTreeWidthDlu);
  m_listHeight = DluY(kListHeightDlu);
}

// The text is first measured with DT_CALCRECT in a copy of the box, then the box's top is lowered
// by half the spare height. For example, a 40-pixel box holding 24 pixels of text starts 8 pixels
// down. Text taller than the box starts at the top.
void CQenloDlg::DrawBanner(const DRAWITEMSTRUCT* draw) {
  RECT box = draw->rcItem;
  FillRect(draw->hDC, &box, m_bannerBrush);
  // A new frame brush is made for each paint and deleted right after.
  HBRUSH edge = CreateSolidBrush(RGB(0xC8, 0xDC, 0xA0));
  FrameRect(draw->hDC, &box, edge);
  DeleteObject(edge);
  const int length = GetWindowTextLengthW(m_banner);
  // The string has room for the terminator that GetWindowTextW writes, which is trimmed off
  // afterwards.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(m_banner, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  HGDIOBJ old = SelectObject(draw->hDC, Font());
  SetTextColor(draw->hDC, RGB(0x6C, 0x91, 0x05));
  SetBkMode(draw->hDC, TRANSPARENT);
  InflateRect(&box, -4, -2);
  RECT measured = box;
  DrawTextW(draw->hDC, text.c_str(), length, &measured, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  const int room = (box.bottom - box.top) - (measured.bottom - measured.top);
  if (room > 0) box.top += room / 2;
  DrawTextW(draw->hDC, text.c_str(), length, &box, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(draw->hDC, old);
}

void CQenloDlg::OnSize(int width, int /*height*/) {
  // Nothing is placed until the controls exist.
  if (m_list == nullptr) return;
  // Right-hand controls keep their distance from the right edge; the panes take what the window gains.
  const int grown = width - DluX(490);
  MoveWindow(m_banner, DluX(128), DluY(20), std::max(DluX(60), DluX(129) + grown / 2), DluY(26), TRUE);
  MoveWindow(m_recover, DluX(314) + grown, DluY(16), DluX(50), DluY(40), TRUE);
  MoveWindow(m_find, DluX(370) + grown, DluY(15), DluX(49), DluY(40), TRUE);
  MoveWindow(m_saveScan, DluX(425) + grown, DluY(22), DluX(60), DluY(15), TRUE);
  MoveWindow(m_hideOverwritten, DluX(390) + grown, DluY(60), DluX(86), DluY(11), TRUE);
  LayoutPanes();
}

// The tree sits on the left at full height, then comes the vertical bar. On the right are the
// optional heading and the list, then the horizontal bar, then the tab control, whose display area
// holds the pages. Minimums of 200 by 150 pixels keep the panes usable in a small window.
void CQenloDlg::LayoutPanes() {
  RECT client{};
  GetClientRect(Hwnd(), &client);
  const int left = DluX(21), top = DluY(73);
  const int width = std::max(200, static_cast<int>(client.right) - left - DluX(13));
  const int height = std::max(150, static_cast<int>(client.bottom) - top - DluY(18));
  // A window narrower than designed shares its width between tree and list as designed.
  const int fitted =
      width >= DluX(kPanesWidthDlu) ? m_treeWidth : std::min(m_treeWidth, width * kTreeWidthDlu / kPanesWidthDlu);
  // For example, a pane width of 600 below the designed width gives the tree at most 600*181/456 =
  // 238 pixels. The clamp then keeps the tree at least 60 wide and leaves the list at least 100.
  const int tree = std::clamp(fitted, 60, width - 100);
  const int right = left + tree + kBarWidth;
  const int rightWidth = width - tree - kBarWidth;
  // The list is at least 60 pixels high and leaves 80 for the tabs when the height allows it.
  const int list = std::clamp(m_listHeight, 60, std::max(60, height - 80));
  MoveWindow(m_tree, left, top, tree, height, TRUE);
  const bool heading = IsWindowVisible(m_heading) != FALSE;
  // The heading takes 10 units off the top of the list only while it is visible.
  const int headingHeight = heading ? DluY(10) : 0;
  MoveWindow(m_heading, right, top, rightWidth, headingHeight, TRUE);
  MoveWindow(m_list, right, top + headingHeight, rightWidth, list - headingHeight, TRUE);
  const int tabsTop = top + list + kBarWidth;
  MoveWindow(m_tabs, right, tabsTop, rightWidth, std::max(40, height - list - kBarWidth), TRUE);
  RECT page{0, 0, rightWidth, std::max(40, height - list - kBarWidth)};
  // FALSE turns the tab control's rectangle into its display area, relative to the control, which
  // is where the pages go.
  TabCtrl_AdjustRect(m_tabs, FALSE, &page);
  for (HWND pane : {m_hex.Hwnd(), m_picture.Hwnd(), m_text}) {
    MoveWindow(pane, right + page.left, tabsTop + page.top, page.right - page.left, page.bottom - page.top, TRUE);
  }
  // The column widths follow the list's new width.
  FitColumnsToList();
}

void CQenloDlg::MoveSplitters(int treeWidth, int listHeight) {
  m_treeWidth = treeWidth;
  m_listHeight = listHeight;
  LayoutPanes();
}

// Hit-tests the gaps between the panes in dialog client coordinates. The tree bar lies between the
// tree's right edge and the list's left edge, and the list bar is the kBarWidth pixels below the
// list. m_dragging is 0 when idle, 1 while the tree bar is dragged and 2 for the list bar. Mouse
// capture keeps moves coming while the mouse is outside the window. Returning false leaves the
// message to the dialog.
bool CQenloDlg::OnSplitterMouse(UINT message, LPARAM lParam) {
  const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  RECT tree{}, list{};
  GetWindowRect(m_tree, &tree);
  GetWindowRect(m_list, &list);
  // Screen rectangles are mapped into the dialog's client area, where the mouse coordinates are.
  MapWindowPoints(nullptr, Hwnd(), reinterpret_cast<POINT*>(&tree), 2);
  MapWindowPoints(nullptr, Hwnd(), reinterpret_cast<POINT*>(&list), 2);
  const bool onTreeBar = at.x >= tree.right && at.x < list.left && at.y >= tree.top && at.y < tree.bottom;
  const bool onListBar = at.x >= list.left && at.x < list.right && at.y >= list.bottom && at.y < list.bottom + kBarWidth;
  switch (message) {
    case WM_LBUTTONDOWN:
      if (!onTreeBar && !onListBar) return false;
      m_dragging = onTreeBar ? 1 : 2;
      SetCapture(Hwnd());
      return true;
    case WM_MOUSEMOVE:
      if (m_dragging == 1) MoveSplitters(std::max(60, static_cast<int>(at.x - tree.left)), m_listHeight);
      // The list height is measured from the tree's top, which the panes share, so the list's
      // bottom edge follows the mouse.
      if (m_dragging == 2) MoveSplitters(m_treeWidth, std::max(60, static_cast<int>(at.y - tree.top)));
      if (m_dragging != 0 || onTreeBar || onListBar) {
        // Shows a horizontal-resize cursor for the tree bar and a vertical-resize cursor for the
        // list bar, whether dragging or just hovering.
        SetCursor(LoadCursorW(nullptr, (m_dragging == 1 || (m_dragging == 0 && onTreeBar)) ? IDC_SIZEWE : IDC_SIZENS));
        return true;
      }
      return false;
    case WM_LBUTTONUP:
      if (m_dragging == 0) return false;
      m_dragging = 0;
      ReleaseCapture();
      return true;
    default:
      return false;
  }
}

// Gives null for a node that has no item, and callers use that to skip it.
HTREEITEM CQenloDlg::ItemOfNode(const CTreeNode* node) const {
  const auto it = m_items.find(node);
  return it == m_items.end() ? nullptr : it->second;
}

void CQenloDlg::BuildTreeItems() {
  // Iterative, so a deep tree cannot exhaust the stack.
  std::vector<std::pair<HTREEITEM, CTreeNode*>> pending{{TVI_ROOT, m_model.Tree().GetDriveNode()}};
  while (!pending.empty()) {
    // The stack holds parent items paired with nodes still to insert; a null node is skipped.
    auto [parent, node] = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    const std::wstring caption = WideOf(node->caption);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
    insert.item.pszText = const_cast<wchar_t*>(caption.c_str());
    // Each item keeps its node in lParam, and the notifications read it back from there.
    insert.item.lParam = reinterpret_cast<LPARAM>(node);
    insert.item.stateMask = TVIS_STATEIMAGEMASK;
    // The first box comes from the node's own flag; SyncChecks later replaces it with the model's
    // folder state.
    insert.item.state = INDEXTOSTATEIMAGEMASK(node->checked ? kTickedBox : kClearBox);
    HTREEITEM item = TreeView_InsertItem(m_tree, &insert);
    m_items[node] = item;
    // Children are pushed in reverse, so the first child is popped next and siblings come out in
    // order under TVI_LAST.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back({item, it->get()});
  }
}

// Reads the caption as the tree shows it now, counts included. It is empty for a node with no item
// or a failed read, and cut to 1023 characters.
std::string CQenloDlg::TreeItemText(const CTreeNode* node) const {
  wchar_t text[1024] = L"";
  TVITEMW item{};
  item.mask = TVIF_TEXT;
  item.hItem = ItemOfNode(node);
  item.pszText = text;
  item.cchTextMax = 1024;
  if (item.hItem == nullptr || !TreeView_GetItem(m_tree, &item)) return {};
  return Utf8Of(text);
}

int CQenloDlg::TreeItemBox(const CTreeNode* node) const {
  HTREEITEM item = ItemOfNode(node);
  if (item == nullptr) return 0;
  // The state image index sits in bits 12 to 15 of the item state. A ticked box gives 1, a partly
  // ticked one gives 2, and anything else gives 0.
  const UINT image = (TreeView_GetItemState(m_tree, item, TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK) >> 12;
  return image == kTickedBox ? 1 : image == kPartBox ? 2 : 0;
}

void CQenloDlg::ShowTreeCounts() {
  // Each folder says how many files it and its folders hold, so the user sees where the results are.
  const auto counts = m_model.SubtreeFileCounts();
  for (const auto& [node, item] : m_items) {
    const auto it = counts.find(node);
    // A node missing from the counts shows 0.
    const size_t count = it == counts.end() ? 0 : it->second;
    // For example, a folder captioned Photos with 12 files below it reads "Photos (12)".
    const std::wstring caption = WideOf(node->caption + " (" + std::to_string(count) + ")");
    TVITEMW change{};
    change.mask = TVIF_TEXT;
    change.hItem = item;
    change.pszText = const_cast<wchar_t*>(caption.c_str());
    TreeView_SetItem(m_tree, &change);
  }
}

void CQenloDlg::SyncChecks() {
  // Every folder's box shows the files below it, up to the drive.
  const auto states = m_model.FolderCheckStates();
  for (const auto& [node, item] : m_items) {
    const auto found = states.find(node);
    const int box = BoxOfState(found == states.end() ? 0 : found->second);
    TreeView_SetItemState(m_tree, item, INDEXTOSTATEIMAGEMASK(box), TVIS_STATEIMAGEMASK);
  }
  // The list's boxes are given on request, so redrawing the list is enough to update them.
  InvalidateRect(m_list, nullptr, FALSE);
}

void CQenloDlg::ClickTreeBox(const CTreeNode* node) {
  // A click on a full box clears everything below it; on a partial or an empty one it ticks everything.
  auto* folder = const_cast<CTreeNode*>(node);
  // A box reported as ticked (1) is cleared; any other state ticks the whole folder.
  SetFolderChecked(folder, TreeItemBox(node) != 1);
}

void CQenloDlg::SetFolderChecked(CTreeNode* node, bool checked) {
  m_model.SetNodeChecked(node, checked);
  SyncChecks();
}

void CQenloDlg::ClickRowBox(size_t row) {
  if (row >= m_model.Rows().size()) return;
  // The state before the click decides whether to warn: only a box being ticked can bring the
  // overwritten warning.
  const bool wanted = !m_model.Rows()[row].checked;
  m_model.ClickRowCheckBox(row);
  SyncChecks();
  if (wanted) WarnOfOverwritten(row);
}

void CQenloDlg::SelectTreeNode(const CTreeNode* node) {
  if (HTREEITEM item = ItemOfNode(node)) TreeView_SelectItem(m_tree, item);
}

void CQenloDlg::SelectRow(size_t row) {
  if (row >= m_model.Rows().size()) return;
  // The index -1 clears selection and focus from every row before the one row takes both.
  ListView_SetItemState(m_list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetItemState(m_list, static_cast<int>(row), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(m_list, static_cast<int>(row), FALSE);
}

void CQenloDlg::WarnOfOverwritten(size_t rowIndex) {
  // Once a window: a user who ticks such files on purpose is not asked again and again.
  if (m_warnedOfOverwritten || rowIndex >= m_model.Rows().size()) return;
  const FileRow& row = m_model.Rows()[rowIndex];
  // Only a row the condition check calls overwritten is warned about, and the warning quotes the
  // check's reason.
  if (m_model.Conditions().OfRow(row) != FileCondition::Overwritten) return;
  m_warnedOfOverwritten = true;
  ShowMessageBox(Hwnd(), OverwrittenWarningText(row.name, m_model.Conditions().WhyOfRow(row)));
}

// Rebuilds the virtual list from the model's rows. Only the row count is given here; text and
// boxes come later through LVN_GETDISPINFOW. The count is capped at INT32_MAX because the list
// counts in int. The preview is cleared, since its row may no longer be listed.
void CQenloDlg::FillList() {
  // Selection is cleared first, so an old row index cannot point into the new list.
  ListView_SetItemState(m_list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetItemCountEx(m_list, static_cast<int>(std::min<size_t>(m_model.Rows().size(), INT32_MAX)), 0);
  // A search's matches come from many folders: the folder column says which.
  ListView_SetColumnWidth(m_list, kFolderColumn, m_model.ListsSearch() ? FileListColumnWidth(kFolderColumn) : 0);
  ShowListHeading();
  FitColumnsToList();
  InvalidateRect(m_list, nullptr, TRUE);
  ClearPreview();
}

void CQenloDlg::ShowListHeading() {
  const bool search = m_model.ListsSearch();
  if (search) SetWindowTextW(m_heading, WideOf(SearchHeadingText(m_model.SearchText(), m_model.Rows().size())).c_str());
  // The panes are laid out again only when the heading's visibility flips, so a new search text
  // alone just redraws the heading.
  if ((IsWindowVisible(m_heading) != FALSE) != search) {
    ShowWindow(m_heading, search ? SW_SHOW : SW_HIDE);
    LayoutPanes();
    // Where the list stood before it moved shows the window's background again.
    InvalidateRect(Hwnd(), nullptr, TRUE);
  }
  InvalidateRect(m_heading, nullptr, TRUE);
}

// A list narrower than its columns' designed widths shrinks them in
// proportion, each no narrower than its heading or its widest short value.
void CQenloDlg::FitColumnsToList() {
  // Once the user has sized a column, fitting stops for good. m_fittingColumns keeps fitting from
  // starting again while widths are being set.
  if (m_columnsSetByUser || m_fittingColumns || m_list == nullptr) return;
  m_fittingColumns = true;
  RECT client{};
  GetClientRect(m_list, &client);
  // Room is always left for a vertical scroll bar, whether or not one shows.
  const int room = std::max(100, static_cast<int>(client.right) - GetSystemMetrics(SM_CXVSCROLL));
  const bool folderShown = m_model.ListsSearch();
  int designed = 0;
  // designed is the sum of the shown columns' designed widths; the hidden folder column counts as
  // nothing.
  for (int c = 0; c < kFileListColumns; ++c) designed += (c == kFolderColumn && !folderShown) ? 0 : FileListColumnWidth(c);
  int widths[kFileListColumns] = {};
  int least[kFileListColumns] = {};
  int total = 0;
  for (int c = 0; c < kFileListColumns; ++c) {
    if (c == kFolderColumn && !folderShown) continue;
    least[c] = ListView_GetStringWidth(m_list, WideOf(FileListHeading(c)).c_str()) + 16;
    if (const char* widest = WidestCellText(c)) {
      least[c] = std::max(least[c], ListView_GetStringWidth(m_list, WideOf(widest).c_str()) + 16);
    }
    // Columns shrink by room over designed but never grow past their designed width. For example,
    // with designed 800 and room 600, a 200-wide column becomes 200*600/800 = 150, unless its
    // heading or widest value needs more.
    widths[c] = std::max(least[c], FileListColumnWidth(c) * std::min(room, designed) / std::max(1, designed));
    total += widths[c];
  }
  // If the minimums still overflow, only the name column gives way, and never below its own
  // minimum.
  if (total > room) widths[kNameColumn] = std::max(least[kNameColumn], widths[kNameColumn] - (total - room));
  // The hidden folder column gets its untouched entry of 0 here, which keeps it hidden.
  for (int c = 0; c < kFileListColumns; ++c) ListView_SetColumnWidth(m_list, c, widths[c]);
  m_fittingColumns = false;
}

std::string CQenloDlg::ListCellText(int row, int column) const {
  // Gives the text the list itself reports, which for an owner-data list is asked of
  // OnListDisplayInfo. It is empty for a row out of range and cut to 1023 characters.
  if (row < 0 || static_cast<size_t>(row) >= m_model.Rows().size()) return {};
  wchar_t text[1024] = L"";
  ListView_GetItemText(m_list, row, column, text, 1024);
  return Utf8Of(text);
}

// Answers the virtual list's requests for a row's cell text and its check box image; requests for
// rows past the model's rows are left unanswered.
void CQenloDlg::OnListDisplayInfo(NMLVDISPINFOW* info) {
  LVITEMW& item = info->item;
  if (item.iItem < 0 || static_cast<size_t>(item.iItem) >= m_model.Rows().size()) return;
  const FileRow& row = m_model.Rows()[static_cast<size_t>(item.iItem)];
  if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0) {
    m_cell = WideOf(FileCellText(m_model, row, item.iSubItem));
    // The text is copied into the list's own buffer and cut to cchTextMax.
    lstrcpynW(item.pszText, m_cell.c_str(), item.cchTextMax);
  }
  if ((item.mask & LVIF_STATE) != 0 && item.iSubItem == 0) {
    // A list view counts its state images from one, where a tree view counts them from zero.
    item.state = INDEXTOSTATEIMAGEMASK((row.checked ? kTickedBox : kClearBox) + 1);
    item.stateMask |= LVIS_STATEIMAGEMASK;
  }
}

void CQenloDlg::OnListInfoTip(NMLVGETINFOTIPW* tip) {
  if (tip->iItem < 0 || static_cast<size_t>(tip->iItem) >= m_model.Rows().size()) return;
  // The column under the mouse, which the notification does not say on every Windows.
  LVHITTESTINFO hit{};
  hit.pt = CursorIn(m_list);
  // With the mouse on no cell, the first column's tooltip is given.
  int column = ListView_SubItemHitTest(m_list, &hit) >= 0 ? hit.iSubItem : 0;
  const std::wstring text = WideOf(FileCellTooltip(m_model, m_model.Rows()[static_cast<size_t>(tip->iItem)], column));
  // The tip is cut to fit the list's buffer.
  if (tip->pszText != nullptr && tip->cchTextMax > 0) lstrcpynW(tip->pszText, text.c_str(), tip->cchTextMax);
}

// Asks for a notice per item and then per cell, plus a post-paint notice to draw the empty list's
// text. Each cell starts in the window text colour, so a colour set for one cell does not carry
// over to the next.
LRESULT CQenloDlg::OnListCustomDraw(NMLVCUSTOMDRAW* draw) {
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT:
      return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const size_t rowIndex = draw->nmcd.dwItemSpec;
      draw->clrText = GetSysColor(COLOR_WINDOWTEXT);
      if (rowIndex >= m_model.Rows().size()) return CDRF_NEWFONT;
      const FileRow& row = m_model.Rows()[rowIndex];
      uint32_t rgb = 0;
      if (FileCellColour(m_model, row, draw->iSubItem, &rgb)) {
        // FileCellColour gives 0xRRGGBB, repacked into a COLORREF. For example, 0xFF8000 becomes
        // RGB(255, 128, 0).
        draw->clrText = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
      }
      SelectObject(draw->nmcd.hdc, FileCellItalic(row, draw->iSubItem) ? m_italic : Font());
      // CDRF_NEWFONT makes the list use the font and colour just set.
      return CDRF_NEWFONT;
    }
    case CDDS_POSTPAINT: {
      // Over the empty list: why it is empty.
      if (!m_model.Rows().empty()) return CDRF_DODEFAULT;
      const std::wstring text = WideOf(m_model.EmptyListText());
      RECT client{};
      GetClientRect(m_list, &client);
      RECT header{};
      GetWindowRect(ListView_GetHeader(m_list), &header);
      // The text starts 8 pixels below the header, which lies inside the list's client area.
      client.top += (header.bottom - header.top) + 8;
      InflateRect(&client, -8, 0);
      SetTextColor(draw->nmcd.hdc, RGB(128, 128, 128));
      SetBkMode(draw->nmcd.hdc, TRANSPARENT);
      SelectObject(draw->nmcd.hdc, Font());
      DrawTextW(draw->nmcd.hdc, text.c_str(), -1, &client, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
      return CDRF_DODEFAULT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

int CQenloDlg::CurrentRow() const {
  // The focused row, not the selected one, is the current row. The result is -1 for none, or for
  // an index past the rows.
  const int row = ListView_GetNextItem(m_list, -1, LVNI_FOCUSED);
  return row >= 0 && static_cast<size_t>(row) < m_model.Rows().size() ? row : -1;
}

// Clicking the sorted column again flips the direction, and a new column starts ascending. A
// column with no sort key does nothing.
void CQenloDlg::SortByColumn(int column) {
  const RowSort key = SortOfColumn(column);
  if (key == RowSort::None) return;
  const bool ascending = !(m_sortColumn == column && m_model.SortAscending());
  // The current file stays current: its row moves with it.
  const int current = CurrentRow();
  const FileRow* before = current >= 0 ? &m_model.Rows()[static_cast<size_t>(current)] : nullptr;
  // The row's file, SIZE_MAX for none.
  const size_t identity = before != nullptr && before->foundIndex ? *before->foundIndex : SIZE_MAX;
  // The identity is taken before sorting because sorting reorders the rows that before points
  // into. After the sort, before is only checked for null.
  m_model.SortRows(key, ascending);
  m_sortColumn = column;
  HWND header = ListView_GetHeader(m_list);
  // Only the sorted column's header shows the arrow; the arrows on the others are cleared.
  for (int c = 0; c < kFileListColumns; ++c) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    Header_GetItem(header, c, &item);
    item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (c == column) item.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
    Header_SetItem(header, c, &item);
  }
  InvalidateRect(m_list, nullptr, FALSE);
  if (before == nullptr) return;
  // The row with the same found file is selected again wherever the sort put it.
  for (size_t i = 0; i < m_model.Rows().size(); ++i) {
    const FileRow& row = m_model.Rows()[i];
    if (row.foundIndex && *row.foundIndex == identity) {
      SelectRow(i);
      return;
    }
  }
}

void CQenloDlg::SetHideOverwritten(bool hide) {
  // The box is set here too, so a call from code keeps it in step. Hiding changes the rows, the
  // counts and the folder boxes, so all three are rebuilt.
  SendMessageW(m_hideOverwritten, BM_SETCHECK, hide ? BST_CHECKED : BST_UNCHECKED, 0);
  m_model.SetHideOverwritten(hide);
  FillList();
  ShowTreeCounts();
  SyncChecks();
}

// On each timer tick, the tick that finds the check finished also stops the timer. Unless rows are
// being hidden or sorted by condition, the rows stay as they are and are only repainted with their
// new conditions.
void CQenloDlg::ShowConditions() {
  const bool finished = m_model.Conditions().Finished();
  if (finished) KillTimer(Hwnd(), kConditionTimer);
  // Rows that turned out overwritten leave a filtered list; an order by condition changes.
  if (m_model.HidesOverwritten() || m_model.SortKey() == RowSort::Condition) {
    const int current = CurrentRow();
    m_model.RefreshRows();
    // LVSICF_NOSCROLL keeps the list where the user has scrolled it while rows come and go.
    ListView_SetItemCountEx(m_list, static_cast<int>(m_model.Rows().size()), LVSICF_NOSCROLL);
    ShowListHeading();
    if (m_model.HidesOverwritten()) {
      ShowTreeCounts();
      SyncChecks();
    }
    // Focus is restored by index when that index is still within the rows.
    if (current >= 0 && static_cast<size_t>(current) < m_model.Rows().size()) {
      ListView_SetItemState(m_list, current, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
  }
  InvalidateRect(m_list, nullptr, FALSE);
}

std::vector<std::string> CQenloDlg::TabCaptions() const {
  std::vector<std::string> captions;
  for (const auto& [page, caption] : m_pages) captions.push_back(caption);
  return captions;
}

void CQenloDlg::ShowPages(const std::vector<std::pair<HWND, std::string>>& pages) {
  // m_pages pairs each tab with its page window in tab order; the first tab is shown.
  m_pages = pages;
  TabCtrl_DeleteAllItems(m_tabs);
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::wstring caption = WideOf(pages[i].second);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(caption.c_str());
    TabCtrl_InsertItem(m_tabs, static_cast<int>(i), &item);
  }
  TabCtrl_SetCurSel(m_tabs, 0);
  ShowSelectedPage();
}

void CQenloDlg::ShowSelectedPage() {
  const int selected = TabCtrl_GetCurSel(m_tabs);
  HWND shown = selected >= 0 && static_cast<size_t>(selected) < m_pages.size() ? m_pages[static_cast<size_t>(selected)].first
                                                                                : nullptr;
  // Every page window except the selected tab's is hidden, and with no valid selection all of them
  // are.
  for (HWND page : {m_hex.Hwnd(), m_picture.Hwnd(), m_text}) ShowWindow(page, page == shown ? SW_SHOW : SW_HIDE);
}

void CQenloDlg::ClearPreview() {
  // Another folder: the preview of a file no longer listed would mislead.
  m_hex.SetData(nullptr, 0, 0);
  m_picture.Clear();
  SetWindowTextW(m_text, L"");
  // Only an empty hex tab remains.
  ShowPages({{m_hex.Hwnd(), PreviewPageCaption(PreviewPage::Hex)}});
}

// Loads the file under the session's read lock, then lets PlanPreview choose the tabs from the
// row's preview kind and its bytes. The first planned page gets the content, and once the load
// succeeds the hex view is given the bytes.
void CQenloDlg::ShowPreview(size_t rowIndex) {
  if (rowIndex >= m_model.Rows().size()) return;
  const FileRow& row = m_model.Rows()[rowIndex];
  if (row.file == nullptr) return;
  uint32_t length = 0;
  const uint8_t* content = nullptr;
  {
    // The check of conditions reads in the background: one file at a time.
    std::lock_guard<std::mutex> lock(m_model.Session().readLock);
    content = row.file->LoadContent(&length);
  }
  // A null content with a nonzero length is a failed load, so the preview empties.
  if (content == nullptr && length != 0) {
    ClearPreview();
    return;
  }
  // An empty file has no bytes to point at, but still has a preview.
  static const uint8_t kNothing = 0;
  if (content == nullptr) content = &kNothing;
  m_hex.SetData(content, length, static_cast<size_t>(length) + 10);
  const PreviewPlan plan = PlanPreview(row.preview, ByteSpan(content, length));
  std::vector<std::pair<HWND, std::string>> pages;
  for (PreviewPage page : plan.pages) {
    HWND window = page == PreviewPage::Picture ? m_picture.Hwnd() : page == PreviewPage::Text ? m_text : m_hex.Hwnd();
    pages.push_back({window, PreviewPageCaption(page)});
  }
  // The first tab is dropped only when it is the picture and the picture control cannot take the
  // bytes.
  if (plan.pages.front() == PreviewPage::Picture && !m_picture.SetPicture(content, length)) {
    // What the system's codecs cannot decode is shown as bytes rather than as an empty page.
    pages.erase(pages.begin());
  }
  if (plan.pages.front() == PreviewPage::Text) {
    // The edit control breaks lines at CR LF only.
    std::string text;
    text.reserve(plan.text.size());
    for (char c : plan.text) {
      // For example, "a\nb" becomes "a\r\nb", while "a\r\nb" is left as it is.
      if (c == '\n' && (text.empty() || text.back() != '\r')) text.push_back('\r');
      text.push_back(c);
    }
    SetWindowTextW(m_text, WideOf(text).c_str());
  }
  // If every planned page was dropped, the hex tab stands alone.
  if (pages.empty()) pages.push_back({m_hex.Hwnd(), PreviewPageCaption(PreviewPage::Hex)});
  ShowPages(pages);
}

// A double-clicked picture that the preview already shows opens large, and OK there recovers it.
// Anything else goes straight to recovering the focused row's file.
void CQenloDlg::OpenRow(size_t rowIndex) {
  if (rowIndex >= m_model.Rows().size()) return;
  const FileRow& row = m_model.Rows()[rowIndex];
  // Pictures the system's codecs decode (a HEIF picture where Windows has its codec).
  const bool shown = row.preview == PreviewKind::Picture || row.preview == PreviewKind::HeifPicture;
  if (!shown || !m_picture.HasPicture()) {
    OnRecoverThisFile();
    return;
  }
  if (openLargePreview(*this, row.name)) OnRecoverThisFile();
}

void CQenloDlg::TellRecoveryEnded() {
  const std::string text = RecoverySummaryText(m_lastReport);
  // The open-folder button is offered only when recovery had a target folder and wrote or failed
  // at least one file.
  const bool canOpen = !m_lastReport.rootPath.empty() && (m_lastReport.written != 0 || m_lastReport.failed != 0);
  if (!canOpen) {
    ShowMessageBox(Hwnd(), text);
    return;
  }
  if (!ShowMessageBoxWithButton(Hwnd(), text, "打开文件夹")) return;
  // If the folder cannot be opened, its path is told instead.
  if (!openFolder(m_lastReport.rootPath)) ShowMessageBox(Hwnd(), NoFolderOpenerText(m_lastReport.rootPath));
}

void CQenloDlg::OnStartRecovery() {
  // Nothing to do is said before the user is sent to choose a folder.
  if (CRecovery::CheckedFileCount(m_model) == 0) {
    ShowMessageBox(Hwnd(), kNothingCheckedText);
    return;
  }
  // The chooser starts at the folder chosen last time in this window; an empty answer means the
  // user cancelled.
  const std::string folder = chooseFolder(Hwnd(), m_lastTarget);
  if (folder.empty()) return;
  m_lastTarget = folder;
  CRecovery recovery(m_model);
  CRecoveryProgressDlg progress;
  // GetTickCount differences stay right across its wrap-around, because the arithmetic is
  // unsigned.
  const DWORD started = GetTickCount();
  bool shown = false;
  // Told before each file; cancelling stops between two files. A short recovery shows no window.
  auto onFile = [&](const std::string& path, const RecoveryReport& soFar) {
    // The progress window appears at the first file after half a second has passed. While it
    // shows, the results window is disabled so the progress window acts as a modal one.
    if (!shown && GetTickCount() - started >= 500) {
      shown = progress.Create(Hwnd());
      if (shown) {
        EnableWindow(Hwnd(), FALSE);
        ShowWindow(progress.Hwnd(), SW_SHOW);
      }
    }
    if (shown) progress.SetLine(RecoveryProgressText(path, soFar));
    // Returning false stops the recovery before the next file.
    return !progress.Cancelled();
  };
  m_lastReport = recovery.RecoverChecked(folder, onFile);
  if (shown) {
    // The owner is enabled again before the progress window hides, so that activation returns to
    // it.
    EnableWindow(Hwnd(), TRUE);
    ShowWindow(progress.Hwnd(), SW_HIDE);
    SetActiveWindow(Hwnd());
  }
  TellRecoveryEnded();
}

// Recovers the focused row's file to a path the user picks. It keeps the found file's time when
// there is one, and 0 otherwise.
void CQenloDlg::OnRecoverThisFile() {
  const int rowIndex = CurrentRow();
  if (rowIndex < 0) return;
  const FileRow& row = m_model.Rows()[static_cast<size_t>(rowIndex)];
  if (row.file == nullptr) return;
  // A stream is offered as recovery names it: "file:stream" would write into a stream of another file.
  const std::string offered = row.foundIndex ? NameToWrite(m_model.Session().foundFiles[*row.foundIndex]) : row.name;
  const std::string path = chooseSaveFile(Hwnd(), offered);
  if (path.empty()) return;
  const uint64_t utcTime = row.foundIndex ? m_model.Session().foundFiles[*row.foundIndex].utcTime : 0;
  CRecovery recovery(m_model);
  m_lastReport = recovery.RecoverOne(*row.file, path, utcTime);
  // Only a successful recovery is noted in the model.
  if (RecoveredOne(m_lastReport)) m_model.NoteRecovered(row);
  // The message names only the file, the part after the last slash or backslash: "C:\out\a.jpg"
  // gives "a.jpg".
  const size_t slash = path.find_last_of("\\/");
  ShowMessageBox(Hwnd(), RecoveredOneText(m_lastReport, slash == std::string::npos ? path : path.substr(slash + 1)));
}

void CQenloDlg::OnFindFiles() { runFindDialog(*this); }

void CQenloDlg::FindAndList(const std::string& text) {
  if (m_model.FindFiles(text) == 0) {
    // The list the user had stays: an empty one would only hide it.
    ShowMessageBox(Hwnd(), "没有找到文件");
    return;
  }
  FillList();
}

ClosingQuestion CQenloDlg::ClosingQuestionNow() const { return AskBeforeClosing(ClosingStateOf(m_model)); }

// IDCANCEL comes here. With no question the window ends at once; otherwise the answer decides
// whether to stay, to save first, or to close.
void CQenloDlg::AskAndClose() {
  const ClosingQuestion question = ClosingQuestionNow();
  if (!question.text.empty()) {
    switch (ClosingAnswerOf(question, AskWithButtons(Hwnd(), question.text, question.buttons))) {
      case ClosingAnswer::Stay:
        return;
      case ClosingAnswer::SaveAndClose:
        // A save cancelled or failed keeps the window, and what it found, open.
        if (!SaveScanToChosenFile()) return;
        break;
      case ClosingAnswer::Close:
        break;
    }
  }
  // The window always ends with kIdCancel; the caller reads StartOverWanted for the outcome.
  End(kIdCancel);
}

void CQenloDlg::TellIfNothingFound() {
  const std::string nothing = m_model.NothingFoundText();
  // The user may go back and choose another mode or drive.
  if (nothing.empty()) return;
  // The first button asks to start over. Then the window ends with m_startOver set.
  if (!ShowMessageBoxWithButton(Hwnd(), nothing, "重新选择", "确定")) return;
  m_startOver = true;
  End(kIdCancel);
}

// Returns true only when the scan was written, and the path is then kept in the session.
bool CQenloDlg::SaveScanToChosenFile() {
  if (!CanSaveScans()) {
    ShowMessageBox(Hwnd(), kNoSavedScansText);
    return false;
  }
  std::string path = chooseScanFile(Hwnd());
  if (path.empty()) return false;
  const size_t slash = path.find_last_of("\\/");
  // A name with no dot after its last slash gets ".scan". For example, "C:\x.y\result" becomes
  // "result.scan" in that folder, because its only dot is in the folder's name.
  if (path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) path += ".scan";
  std::string error;
  if (SaveScan(m_model.Session(), path, &error, &m_model.Tree())) {
    m_model.Session().savedScanPath = path;
    ShowMessageBox(Hwnd(), "扫描结果已保存: " + path);
    return true;
  }
  ShowMessageBox(Hwnd(), "无法保存扫描结果: " + ReasonInChinese(error));
  return false;
}

void CQenloDlg::ShowAbout() {
  const std::string title = Utf8Of(kWindowCaption);
  ShowMessageBox(Hwnd(), title + "\n版本 " + MaroviVersion(), "关于" + title);
}

// The clicked folder becomes selected before the menu shows, so the list shows what the ticks will
// change. TPM_RETURNCMD returns the chosen id, or 0 for none, instead of posting WM_COMMAND.
void CQenloDlg::OpenTreeMenu(HTREEITEM item, POINT at) {
  TVITEMW data{};
  data.mask = TVIF_PARAM;
  data.hItem = item;
  if (!TreeView_GetItem(m_tree, &data)) return;
  auto* folder = reinterpret_cast<CTreeNode*>(data.lParam);
  TreeView_SelectItem(m_tree, item);
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, kCheckAllCommand, L"勾选此文件夹中的全部文件");
  AppendMenuW(menu, MF_STRING, kCheckNoneCommand, L"取消勾选此文件夹中的全部文件");
  const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, Hwnd(), nullptr);
  DestroyMenu(menu);
  if (chosen == kCheckAllCommand) SetFolderChecked(folder, true);
  if (chosen == kCheckNoneCommand) SetFolderChecked(folder, false);
}

void CQenloDlg::OpenListMenu(POINT at) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, kRecoverThisCommand, L"恢复此文件");
  const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, Hwnd(), nullptr);
  DestroyMenu(menu);
  // Recovery acts on the current row, which the right-click or the keyboard has already made
  // current.
  if (chosen == kRecoverThisCommand) OnRecoverThisFile();
}

void CQenloDlg::OnCommand(int id, int code, HWND control) {
  switch (id) {
    case kRecoverId:
      OnStartRecovery();
      return;
    case kFindId:
      OnFindFiles();
      return;
    case kSaveScanId:
      SaveScanToChosenFile();
      return;
    case kHideOverwrittenId:
      // BS_AUTOCHECKBOX has already toggled the box by the time the click arrives, so its new
      // state is what gets read.
      if (code == BN_CLICKED) SetHideOverwritten(SendMessageW(m_hideOverwritten, BM_GETCHECK, 0, 0) == BST_CHECKED);
      return;
    case IDCANCEL:
      AskAndClose();
      return;
    default:
      // Any other id falls to the base dialog.
      CWinDialog::OnCommand(id, code, control);
  }
}

// Returns true when a notification was handled, with *result as the reply; false leaves it to the
// default handling.
bool CQenloDlg::OnNotify(const NMHDR* header, LRESULT* result) {
  if (header->hwndFrom == m_tree) {
    switch (header->code) {
      case TVN_SELCHANGEDW: {
        const auto* change = reinterpret_cast<const NMTREEVIEWW*>(header);
        auto* node = reinterpret_cast<CTreeNode*>(change->itemNew.lParam);
        // A reselection of the model's current node is ignored, such as the one OnCreate causes.
        if (node != nullptr && node != m_model.CurrentNode()) {
          m_model.SelectNode(node);
          FillList();
        }
        return true;
      }
      case NM_CLICK: {
        TVHITTESTINFO hit{};
        hit.pt = CursorIn(m_tree);
        HTREEITEM item = TreeView_HitTest(m_tree, &hit);
        // Clicks away from the state icon fall through to the tree's normal handling.
        if (item == nullptr || (hit.flags & TVHT_ONITEMSTATEICON) == 0) return false;
        TVITEMW data{};
        data.mask = TVIF_PARAM;
        data.hItem = item;
        // A reply of 1 stops the tree's own handling of the click, so the box changes only through
        // the model.
        if (TreeView_GetItem(m_tree, &data)) ClickTreeBox(reinterpret_cast<CTreeNode*>(data.lParam));
        *result = 1;
        return true;
      }
      case TVN_KEYDOWN: {
        const auto* key = reinterpret_cast<const NMTVKEYDOWN*>(header);
        // Space toggles the selected folder's box, as a click would.
        if (key->wVKey != VK_SPACE) return false;
        TVITEMW data{};
        data.mask = TVIF_PARAM;
        data.hItem = TreeView_GetSelection(m_tree);
        if (data.hItem != nullptr && TreeView_GetItem(m_tree, &data)) {
          ClickTreeBox(reinterpret_cast<CTreeNode*>(data.lParam));
        }
        *result = 1;
        return true;
      }
      case NM_RCLICK: {
        TVHITTESTINFO hit{};
        hit.pt = CursorIn(m_tree);
        HTREEITEM item = TreeView_HitTest(m_tree, &hit);
        if (item == nullptr) return false;
        POINT at = hit.pt;
        ClientToScreen(m_tree, &at);
        OpenTreeMenu(item, at);
        *result = 1;
        return true;
      }
      default:
        return false;
    }
  }
  if (header->hwndFrom == m_list) {
    switch (header->code) {
      case LVN_GETDISPINFOW:
        // In the owner-data list, every row's text and box come through here.
        OnListDisplayInfo(reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(header)));
        return true;
      case LVN_GETINFOTIPW:
        OnListInfoTip(reinterpret_cast<NMLVGETINFOTIPW*>(const_cast<NMHDR*>(header)));
        return true;
      case NM_CUSTOMDRAW:
        *result = OnListCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(header)));
        return true;
      case LVN_ITEMCHANGED: {
        // The preview follows the current row, whether the mouse or the keyboard moved it.
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        // Only the change that gives a row the focus loads a preview, so selection changes alone
        // do not reload it.
        if (change->iItem >= 0 && (change->uNewState & LVIS_FOCUSED) != 0 && (change->uOldState & LVIS_FOCUSED) == 0) {
          ShowPreview(static_cast<size_t>(change->iItem));
        }
        return true;
      }
      case NM_CLICK: {
        const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
        LVHITTESTINFO hit{};
        hit.pt = click->ptAction;
        const int row = ListView_SubItemHitTest(m_list, &hit);
        // A click on a row's box goes to the model, and the list shows the new state when it is
        // redrawn.
        if (row >= 0 && (hit.flags & LVHT_ONITEMSTATEICON) != 0) ClickRowBox(static_cast<size_t>(row));
        return true;
      }
      case NM_DBLCLK: {
        const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
        LVHITTESTINFO hit{};
        hit.pt = click->ptAction;
        const int row = ListView_SubItemHitTest(m_list, &hit);
        // A double-click on the box only ticks it.
        if (row >= 0 && (hit.flags & LVHT_ONITEMSTATEICON) == 0) OpenRow(static_cast<size_t>(row));
        return true;
      }
      case NM_RCLICK: {
        const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
        // A right-click off any row is swallowed with no menu. On a row, the click first makes
        // that row current, so the menu's recovery acts on it.
        if (click->iItem < 0) return true;
        SelectRow(static_cast<size_t>(click->iItem));
        POINT at = click->ptAction;
        ClientToScreen(m_list, &at);
        OpenListMenu(at);
        return true;
      }
      case LVN_KEYDOWN: {
        const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(header);
        const int row = CurrentRow();
        // Space toggles the current row's box, as a click would.
        if (key->wVKey == VK_SPACE && row >= 0) ClickRowBox(static_cast<size_t>(row));
        // Shift+F10 and the menu key, the keyboard's ways to the context menu.
        if ((key->wVKey == VK_APPS || (key->wVKey == VK_F10 && GetKeyState(VK_SHIFT) < 0)) && row >= 0) {
          RECT cell{};
          ListView_GetItemRect(m_list, row, &cell, LVIR_LABEL);
          // The menu opens at the middle of the row's label.
          POINT at{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
          ClientToScreen(m_list, &at);
          OpenListMenu(at);
        }
        return true;
      }
      case LVN_COLUMNCLICK:
        SortByColumn(reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem);
        return true;
      default:
        return false;
    }
  }
  // Returning false lets the header finish the resize itself.
  if (header->hwndFrom == ListView_GetHeader(m_list) && (header->code == HDN_ENDTRACKW || header->code == HDN_DIVIDERDBLCLICKW)) {
    // Once the user sets a column's width, the list no longer sets them.
    m_columnsSetByUser = true;
    return false;
  }
  if (header->hwndFrom == m_tabs && header->code == TCN_SELCHANGE) {
    ShowSelectedPage();
    return true;
  }
  return false;
}

// Dispatches the dialog's own messages; false leaves a message to the base class.
bool CQenloDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_NOTIFY:
      return OnNotify(reinterpret_cast<const NMHDR*>(lParam), result);
    case WM_TIMER:
      if (wParam != kConditionTimer) return false;
      ShowConditions();
      *result = 0;
      return true;
    case kTellNothingFoundMessage:
      TellIfNothingFound();
      *result = 0;
      return true;
    case WM_SYSCOMMAND:
      // The low four bits of a WM_SYSCOMMAND id belong to the system, so they are masked off
      // before comparing.
      if ((wParam & 0xFFF0) != kAboutCommand) return false;
      ShowAbout();
      *result = 0;
      return true;
    case WM_CTLCOLORSTATIC:
      // Only the heading is recoloured, drawing on the dialog's background; other static controls
      // keep their defaults.
      if (reinterpret_cast<HWND>(lParam) != m_heading) return false;
      SetTextColor(reinterpret_cast<HDC>(wParam), kInstructionColour);
      SetBkColor(reinterpret_cast<HDC>(wParam), kBackgroundColour);
      *result = reinterpret_cast<LRESULT>(BackgroundBrush());
      return true;
    case WM_DRAWITEM:
      if (wParam != kBannerId) return false;
      DrawBanner(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      *result = TRUE;
      return true;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      // The dialog gets mouse messages only over its own surface, meaning the gaps between its
      // children, or while it holds the capture.
      if (!OnSplitterMouse(message, lParam)) return false;
      *result = 0;
      return true;
    default:
      return false;
  }
}
