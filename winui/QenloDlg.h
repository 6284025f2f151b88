#pragma once
// The results window of the Windows program: the checkable folder tree, the
// file list of the node selected (a virtual list: it asks only for the rows
// in sight), the preview of the current file, recovery and search. The logic
// is the results model's and the recovery's; this window shows them.

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/ClosingQuestion.h"
#include "app/Recovery.h"
#include "app/ResultsModel.h"
#include "winui/HexViewWnd.h"
#include "winui/PictureWnd.h"
#include "winui/WinDialog.h"

class CQenloDlg : public CWinDialog {
 public:
  enum : int {
    kListId = 1000,
    kTreeId = 1003,
    kBannerId = 1004,
    kRecoverId = 1005,
    kTabsId = 1009,
    kFindId = 1013,
    kSaveScanId = 1020,
    kHideOverwrittenId = 1021,
    kHexId = 1022,
    kPictureId = 1023,
    kTextId = 1024,
    kHeadingId = 1025,
    kCheckAllCommand = 2001,
    kCheckNoneCommand = 2002,
    kRecoverThisCommand = 2003,
  };

  explicit CQenloDlg(ScanSession& session);
  ~CQenloDlg() override;

  CResultsModel& Model() { return m_model; }
  HWND Tree() const { return m_tree; }
  HWND List() const { return m_list; }
  HWND Tabs() const { return m_tabs; }
  HWND Banner() const { return m_banner; }
  HWND RecoverButton() const { return m_recover; }
  HWND FindButton() const { return m_find; }
  HWND SaveScanButton() const { return m_saveScan; }
  HWND HideOverwrittenBox() const { return m_hideOverwritten; }
  HWND ListHeading() const { return m_heading; }
  CHexViewWnd& HexPage() { return m_hex; }
  CPictureWnd& PicturePage() { return m_picture; }
  HWND TextPage() const { return m_text; }
  // The tree's item of a node, and the text it shows.
  HTREEITEM ItemOfNode(const CTreeNode* node) const;
  std::string TreeItemText(const CTreeNode* node) const;
  // The box a node's item shows: 0 clear, 1 ticked, 2 partly ticked.
  int TreeItemBox(const CTreeNode* node) const;
  // The text a cell of the list shows, as the list asks for it.
  std::string ListCellText(int row, int column) const;
  // The captions of the preview's tabs, in order.
  std::vector<std::string> TabCaptions() const;

  // Where the window asks the user for a folder, a file to save and a file
  // of findings, and opens a folder (false when nothing could); tests answer
  // instead. The folder dialog starts where the last recovery went.
  std::function<std::string(HWND owner, const std::string& start)> chooseFolder;
  std::function<std::string(HWND owner, const std::string& name)> chooseSaveFile;
  std::function<std::string(HWND owner)> chooseScanFile;
  std::function<bool(const std::string& folder)> openFolder;
  // Runs the large preview a double-click opens: true when the user asked to recover the file.
  std::function<bool(CQenloDlg& owner, const std::string& name)> openLargePreview;
  // Runs the find dialog; tests type into it instead.
  std::function<void(CQenloDlg& owner)> runFindDialog;

  // What a click on a box, the keyboard or a menu does.
  void ClickTreeBox(const CTreeNode* node);
  void ClickRowBox(size_t row);
  void SelectTreeNode(const CTreeNode* node);
  void SelectRow(size_t row);
  void SortByColumn(int column);
  void SetHideOverwritten(bool hide);
  void SetFolderChecked(CTreeNode* node, bool checked);
  // A double-click on a row: a picture shown large (with 恢复此文件), any other file offered to be saved.
  void OpenRow(size_t row);
  void ShowPreview(size_t row);
  void ClearPreview();
  void OnStartRecovery();
  void OnRecoverThisFile();
  void OnFindFiles();
  // The find dialog's search: the matches replace the list's rows; no match keeps them.
  void FindAndList(const std::string& text);
  // Shows the conditions found since the list was filled.
  void ShowConditions();
  const RecoveryReport& LastReport() const { return m_lastReport; }
  // True when the user, told nothing was found, chose to scan again.
  bool StartOverWanted() const { return m_startOver; }
  ClosingQuestion ClosingQuestionNow() const;
  // Asks what closing would lose, then closes unless the user stays.
  void AskAndClose();
  // The tree's and the list's share of the area between the splitters, in pixels.
  int TreeWidth() const { return m_treeWidth; }
  int ListHeight() const { return m_listHeight; }
  // The bars the user drags: where the tree ends, where the list ends.
  void MoveSplitters(int treeWidth, int listHeight);

 protected:
  void OnCreate() override;
  void OnCommand(int id, int code, HWND control) override;
  void OnSize(int width, int height) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  int ShowCommand() const override { return SW_SHOWMAXIMIZED; }

 private:
  void CreateControls();
  void DrawBanner(const DRAWITEMSTRUCT* draw);
  void BuildTreeItems();
  void ShowTreeCounts();
  void SyncChecks();
  void FillList();
  void ShowListHeading();
  void LayoutPanes();
  int CurrentRow() const;
  void ShowPages(const std::vector<std::pair<HWND, std::string>>& pages);
  void ShowSelectedPage();
  void WarnOfOverwritten(size_t row);
  void TellRecoveryEnded();
  void TellIfNothingFound();
  bool SaveScanToChosenFile();
  void ShowAbout();
  void OpenTreeMenu(HTREEITEM item, POINT at);
  void OpenListMenu(POINT at);
  bool OnNotify(const NMHDR* header, LRESULT* result);
  LRESULT OnListCustomDraw(NMLVCUSTOMDRAW* draw);
  void OnListDisplayInfo(NMLVDISPINFOW* info);
  void OnListInfoTip(NMLVGETINFOTIPW* tip);
  void FitColumnsToList();
  bool OnSplitterMouse(UINT message, LPARAM lParam);

  CResultsModel m_model;
  HWND m_tree = nullptr;
  HWND m_list = nullptr;
  HWND m_tabs = nullptr;
  HWND m_banner = nullptr;
  HWND m_recover = nullptr;
  HWND m_find = nullptr;
  HWND m_saveScan = nullptr;
  HWND m_hideOverwritten = nullptr;
  HWND m_heading = nullptr;
  HWND m_text = nullptr;
  HWND m_tooltips = nullptr;
  CHexViewWnd m_hex;
  CPictureWnd m_picture;
  std::vector<std::pair<HWND, std::string>> m_pages;
  HIMAGELIST m_boxes = nullptr;  // the check boxes' three states
  HFONT m_italic = nullptr;
  HBRUSH m_bannerBrush = nullptr;
  std::map<const CTreeNode*, HTREEITEM> m_items;
  std::wstring m_cell;  // the text the list was last given, kept until it asks again
  RecoveryReport m_lastReport;
  std::string m_lastTarget;
  int m_sortColumn = -1;
  int m_treeWidth = 0, m_listHeight = 0;
  int m_dragging = 0;  // 1 the tree's bar, 2 the list's bar
  bool m_startOver = false;
  bool m_warnedOfOverwritten = false;
  bool m_columnsSetByUser = false;
  bool m_fittingColumns = false;
};
