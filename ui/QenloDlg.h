#pragma once
// The results window: the checkable folder tree, the file list of the node
// selected, the preview of the current file, recovery and search. The logic
// is the results model's and the recovery's; this window shows them.

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <memory>

#include "app/ClosingQuestion.h"
#include "app/Recovery.h"
#include "app/ResultsModel.h"
#include "ui/FileListModel.h"
#include "ui/HexView.h"
#include "ui/MarkupButton.h"
#include "ui/PictureView.h"
#include "ui/ResizeDialog.h"

class CQenloDlg : public CResizeDialog {
 public:
  explicit CQenloDlg(ScanSession& session, QWidget* parent = nullptr);
  ~CQenloDlg() override;

  CResultsModel& Model() { return m_model; }
  QTreeWidget* Tree() { return m_tree; }
  QTreeView* FileList() { return m_list; }
  CFileListModel* FileListModel() { return m_listModel; }
  QTabWidget* Tabs() { return m_tabs; }
  CHexView* HexPage() { return m_hex; }
  CPictureView* PicturePage() { return m_picture; }
  QPlainTextEdit* TextPage() { return m_text; }
  CMarkupButton* RecoverButton() { return m_recover; }
  CMarkupButton* FindButton() { return m_find; }
  // "保存扫描结果": the findings kept in a file, to be opened again without a scan.
  QPushButton* SaveScanButton() { return m_saveScan; }
  // Where it asks for the file; tests answer instead of a user.
  std::function<QString(QWidget*)> chooseScanFile;
  QCheckBox* HideOverwrittenBox() { return m_hideOverwritten; }
  QSplitter* Splitter() { return m_splitter; }
  // Shows the conditions found since the list was filled.
  void ShowConditions();
  QTreeWidgetItem* ItemOfNode(const CTreeNode* node) const;

  // Where the window asks the user for a target and opens a folder (false
  // when nothing could open it); tests answer instead. The folder dialog
  // starts where the last recovery went.
  std::function<QString(QWidget*, const QString& start)> chooseFolder;
  std::function<QString(QWidget*, const QString& name)> chooseSaveFile;
  std::function<bool(const QString& folder)> openFolder;
  // Runs the large preview a double-click opens; tests look at it instead.
  std::function<int(QDialog* preview)> openLargePreview;
  // A double-click on a row: a picture shown large (with 恢复此文件), any other file offered to be saved.
  void OpenRow(size_t row);

  void ShowPreview(size_t row);
  void ClearPreview();
  void OnStartRecovery();
  void OnRecoverThisFile();
  void OnFindFiles();
  // The find dialog's search: the matches replace the list's rows; no match keeps them.
  void FindAndList(const QString& text);
  // The report of the last recovery run.
  const RecoveryReport& LastReport() const { return m_lastReport; }
  // Why the scan found nothing, told once the window is shown; empty when it found files.
  QString NothingFoundText() const;
  // True when the user, told nothing was found, chose to scan again.
  bool StartOverWanted() const { return m_startOver; }
  // What closing now would lose, as the question asked before closing.
  ClosingQuestion ClosingQuestionNow() const;
  // The list's context menu at the current row, as the right button or Shift+F10 opens it.
  void OpenListMenu(const QPoint& at);
  void SetFolderChecked(CTreeNode* node, bool checked);
  void ShowEmptyListText();
  void ShowListHeading();
  void PlaceEmptyListText();
  QLabel* EmptyListLabel() { return m_emptyList; }
  QLabel* ListHeading() { return m_listHeading; }

  void reject() override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void FitPanesToWidth();
  void FitColumnsToList();

 private:
  // The window's parts, made in turn by the constructor.
  QLabel* MakeBanner();
  // The splitters between tree, list and preview; returns the right-hand one.
  QSplitter* MakePanes();
  void MakeList(QSplitter* right);
  void MakePreviewTabs(QSplitter* right);
  void MakeButtons(QLabel* banner);
  // The file dialogs and the opening of folders, which tests replace.
  void SetFileDialogs();
  // The tree and the list filled from the model, the window opened where the results are.
  void ShowModel();
  void ConnectControls();
  // False when the user cancelled or the scan could not be saved.
  bool SaveScanToChosenFile();
  void BuildTreeItems(QTreeWidgetItem* parentItem, CTreeNode* node);
  void ShowTreeCounts();
  void FillList();
  void SyncChecks();
  void OnTreeItemChanged(QTreeWidgetItem* item);
  // Ticking a file whose data other files now hold says what the user will get.
  void WarnOfOverwritten(size_t row);
  void ShowAbout();
  void ShowPages(const std::vector<std::pair<QWidget*, QString>>& pages);
  int CurrentRow() const;
  // After a recovery: what happened, with a button that opens the folder.
  void TellRecoveryEnded();

  CResultsModel m_model;
  QSplitter* m_splitter = nullptr;
  QTreeWidget* m_tree = nullptr;
  QTreeView* m_list = nullptr;
  CFileListModel* m_listModel = nullptr;
  QTabWidget* m_tabs = nullptr;
  CHexView* m_hex = nullptr;
  CPictureView* m_picture = nullptr;
  QPlainTextEdit* m_text = nullptr;
  CMarkupButton* m_recover = nullptr;
  CMarkupButton* m_find = nullptr;
  QPushButton* m_saveScan = nullptr;
  QCheckBox* m_hideOverwritten = nullptr;
  QTimer m_conditionTimer;
  std::map<QTreeWidgetItem*, CTreeNode*> m_nodes;
  std::map<const CTreeNode*, QTreeWidgetItem*> m_items;
  RecoveryReport m_lastReport;
  bool m_startOver = false;       // the user chose to go back to the mode step
  QLabel* m_emptyList = nullptr;  // over the empty list: why it is empty
  QLabel* m_listHeading = nullptr;  // a search's text and count
  QString m_lastTarget;  // the folder the last recovery went to
  bool m_toldNothingFound = false;
  bool m_warnedOfOverwritten = false;
  bool m_panesFitted = false;
  bool m_columnsSetByUser = false;
  bool m_draggingHeading = false;  // a button went down on the headings and is not up yet
  bool m_fittingColumns = false;
};
