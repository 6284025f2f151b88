#include "ui/QenloDlg.h"

#include <cstring>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QHBoxLayout>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScrollBar>
#include <QStyle>
#include <QKeyEvent>
#include <QUrl>

#include "app/ReasonTexts.h"
#include "app/SavedScan.h"
#include "app/FileRows.h"
#include "app/Preview.h"
#include "app/TextPreview.h"
#include "app/WizardTexts.h"
#include "ui/Artwork.h"
#include "ui/FindDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/Palette.h"

namespace {
QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

const QString HexCaption() { return QString::fromUtf8(PreviewPageCaption(PreviewPage::Hex)); }

QImage DecodePicture(const uint8_t* content, uint32_t length) {
  // Decoded in memory: a preview writes nothing anywhere, least of all on the drive being recovered.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(content),
                                             static_cast<qsizetype>(std::min<uint32_t>(length, INT32_MAX)));
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer);
  // Upright as the camera meant it (EXIF orientation), not as the sensor stored it.
  reader.setAutoTransform(true);
  return reader.read();
}
// A picture the program decoded itself (a video's first, a HEIF picture).
QImage PictureOf(const DecodedPicture& picture) {
  QImage image(static_cast<int>(picture.width), static_cast<int>(picture.height), QImage::Format_RGB888);
  for (uint32_t row = 0; row < picture.height; ++row) {
    std::memcpy(image.scanLine(static_cast<int>(row)), picture.rgb.data() + size_t(row) * picture.width * 3,
                size_t(picture.width) * 3);
  }
  return image;
}
// The panes' designed widths, in dialog units.
constexpr int kSplitterWidthDlu = 456;
constexpr int kTreeWidthDlu = 181;
}  // namespace

CQenloDlg::CQenloDlg(ScanSession& session, QWidget* parent)
    : CResizeDialog(parent, 490, 346, true), m_model(session) {
  setObjectName("CQenloDlg");
  AddPaintedText(30, 100, QString::fromUtf8("3.请选择要恢复的文件,单击图片文件可以预览内容,点鼠标右键可以恢复文件"));
  QLabel* banner = MakeBanner();
  QSplitter* right = MakePanes();
  MakeList(right);
  MakePreviewTabs(right);
  MakeButtons(banner);
  SetFileDialogs();
  ShowModel();
  ConnectControls();

  setWindowState(windowState() | Qt::WindowMaximized);
  activateWindow();
  raise();
}

QLabel* CQenloDlg::MakeBanner() {
  // Our own static banner where a web page of the publisher would be.
  auto* banner = new QLabel(this);
  banner->setObjectName("banner1004");
  banner->setGeometry(DluX(128), DluY(20), DluX(129), DluY(26));
  banner->setAlignment(Qt::AlignCenter);
  banner->setWordWrap(true);
  banner->setStyleSheet("background: #FFFFFF; border: 1px solid #C8DCA0; color: #6C9105;");
  banner->setText(FromUtf8(BannerText(m_model.Session())));
  banner->setToolTip(FromUtf8(BannerDetailsText(m_model.Session())));
  return banner;
}

QSplitter* CQenloDlg::MakePanes() {
  // Tree, list and preview share the area between splitters the user can move.
  m_splitter = new QSplitter(Qt::Horizontal, this);
  m_splitter->setObjectName("splitter");
  m_splitter->setGeometry(DluX(21), DluY(73), DluX(kSplitterWidthDlu), DluY(255));
  m_splitter->setChildrenCollapsible(false);
  m_tree = new QTreeWidget(m_splitter);
  m_tree->setObjectName("tree1003");
  m_tree->setHeaderHidden(true);
  m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
  m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  m_tree->header()->setStretchLastSection(false);
  auto* right = new QSplitter(Qt::Vertical, m_splitter);
  right->setObjectName("rightSplitter");
  right->setChildrenCollapsible(false);
  m_splitter->setStretchFactor(0, 0);
  m_splitter->setStretchFactor(1, 1);
  m_splitter->setSizes({DluX(kTreeWidthDlu), DluX(272)});
  return right;
}

void CQenloDlg::MakeList(QSplitter* right) {
  // Above the list, while it holds a search's matches: what was searched and how many were found.
  auto* listPane = new QWidget(right);
  auto* listLayout = new QVBoxLayout(listPane);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(2);
  m_listHeading = new QLabel(listPane);
  m_listHeading->setObjectName("listHeading");
  m_listHeading->setStyleSheet("color: #6C9105; font-weight: bold;");
  m_listHeading->hide();
  listLayout->addWidget(m_listHeading);
  m_list = new QTreeView(listPane);
  listLayout->addWidget(m_list, 1);
  m_list->setObjectName("list1000");
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setAllColumnsShowFocus(true);
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  m_emptyList = new QLabel(m_list->viewport());
  m_emptyList->setObjectName("emptyList");
  m_emptyList->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_emptyList->setWordWrap(true);
  m_emptyList->setStyleSheet("color: #808080;");
  m_emptyList->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_emptyList->hide();
  std::vector<QIcon> icons = {QIcon(Artwork::WhiteTransparent(Artwork::FileIcon(16, QColor(120, 120, 120), ""))),
                              QIcon(Artwork::WhiteTransparent(Artwork::FileIcon(16, QColor(60, 130, 200), "FAT"))),
                              QIcon(Artwork::WhiteTransparent(Artwork::FileIcon(16, QColor(200, 120, 30), "ZIP"))),
                              QIcon(Artwork::WhiteTransparent(Artwork::FileIcon(16, QColor(40, 150, 70), "JPG"))),
                              QIcon(Artwork::WhiteTransparent(Artwork::FileIcon(16, QColor(150, 60, 160), "BMP")))};
  m_listModel = new CFileListModel(m_model, std::move(icons), this);
  m_list->setModel(m_listModel);
  m_list->header()->setSectionsMovable(true);
  // Sorting is the results model's, so that it holds across folders and searches.
  m_list->header()->setSortIndicator(-1, Qt::AscendingOrder);
  m_list->header()->setSortIndicatorShown(true);
  m_list->setSortingEnabled(true);
  for (int c = 0; c < kFileListColumns; ++c) m_list->setColumnWidth(c, FileListColumnWidth(c));
  m_listModel->onChecksChanged = [this] { SyncChecks(); };
  m_listModel->onRowTicked = [this](size_t row) { WarnOfOverwritten(row); };
}

void CQenloDlg::MakePreviewTabs(QSplitter* right) {
  m_tabs = new QTabWidget(right);
  m_tabs->setObjectName("tabs1009");
  // Pages not shown yet belong to the tab control all the same.
  m_hex = new CHexView(m_tabs);
  m_picture = new CPictureView(m_tabs);
  m_picture->hide();
  m_text = new QPlainTextEdit(m_tabs);
  m_text->hide();
  m_text->setObjectName("textView");
  m_text->setReadOnly(true);
  m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_tabs->addTab(m_hex, HexCaption());
  // The list gets the larger share: on a small or scaled screen it still shows rows.
  right->setSizes({DluY(140), DluY(115)});
}

void CQenloDlg::MakeButtons(QLabel* banner) {
  m_hideOverwritten = new QCheckBox(QString::fromUtf8("隐藏已覆盖的文件"), this);
  m_hideOverwritten->setObjectName("hideOverwritten");
  // Right of the instructions, where it stays when the window grows.
  m_hideOverwritten->setGeometry(DluX(390), DluY(60), DluX(86), DluY(11));

  m_recover = MakeMarkupButton(this, "recover1005", QRect(DluX(314), DluY(16), DluX(50), DluY(40)),
                               "<TextBlock Foreground='#749719' >开始恢复</TextBlock>", Artwork::NextButton());
  m_recover->setAutoDefault(false);
  m_find = MakeMarkupButton(this, "find1013", QRect(DluX(370), DluY(15), DluX(49), DluY(40)),
                            "<TextBlock Foreground='#749719' >查找文件</TextBlock>", Artwork::FindButton());
  m_find->setAutoDefault(false);

  AddResizeRule(banner, {0, 0, 0.5, 0});
  AddResizeRule(m_splitter, {0, 0, 1, 1});
  AddResizeRule(m_hideOverwritten, {1, 0, 1, 0});
  AddResizeRule(m_recover, {1, 0, 1, 0});
  AddResizeRule(m_find, {1, 0, 1, 0});

  m_saveScan = new QPushButton(QString::fromUtf8("保存扫描结果"), this);
  m_saveScan->setObjectName("saveScan");
  m_saveScan->setAutoDefault(false);
  m_saveScan->setToolTip(QString::fromUtf8("把扫描结果保存到文件, 以后在第一步 \"打开扫描结果...\" 就能看到, 不必再扫描"));
  m_saveScan->setGeometry(DluX(425), DluY(22), DluX(60), DluY(15));
  m_saveScan->setEnabled(CanSaveScans());
  AddResizeRule(m_saveScan, {1, 0, 1, 0});
  chooseScanFile = [](QWidget* owner) {
    return QFileDialog::getSaveFileName(owner, QString::fromUtf8("保存扫描结果"), QString(),
                                        QString::fromUtf8("扫描结果 (*.scan)"));
  };
  connect(m_saveScan, &QPushButton::clicked, this, [this] { SaveScanToChosenFile(); });
}

void CQenloDlg::SetFileDialogs() {
  chooseFolder = [](QWidget* owner, const QString& start) {
    return QFileDialog::getExistingDirectory(owner, QString::fromUtf8("选择保存恢复文件的文件夹"), start);
  };
  // Recovery never replaces a file: a name in use gets the next free one, so there is nothing to confirm.
  chooseSaveFile = [](QWidget* owner, const QString& name) {
    return QFileDialog::getSaveFileName(owner, QString(), name, QString(), nullptr, QFileDialog::DontConfirmOverwrite);
  };
  openFolder = [](const QString& folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
  openLargePreview = [](QDialog* preview) { return preview->exec(); };
}

void CQenloDlg::ShowModel() {
  // The tree and the list show the model; their check boxes tell it of clicks.
  BuildTreeItems(nullptr, m_model.Tree().GetDriveNode());
  ShowTreeCounts();
  if (QTreeWidgetItem* drive = ItemOfNode(m_model.Tree().GetDriveNode())) drive->setExpanded(true);
  if (QTreeWidgetItem* deleted = ItemOfNode(m_model.Tree().GetDeletedNode())) deleted->setExpanded(true);
  // The window opens where the results are: the type folders when only carved files were found.
  CTreeNode* first = m_model.FirstNodeWithFiles();
  if (QTreeWidgetItem* item = ItemOfNode(first)) {
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
    m_tree->setCurrentItem(item);
    if (first != m_model.CurrentNode()) m_model.SelectNode(first);
  }
  FillList();
}

void CQenloDlg::ConnectControls() {
  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    auto it = m_nodes.find(item);
    if (it == m_nodes.end()) return;
    m_model.SelectNode(it->second);
    FillList();
  });
  connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { OnTreeItemChanged(item); });
  connect(m_hideOverwritten, &QCheckBox::toggled, this, [this](bool hide) {
    m_model.SetHideOverwritten(hide);
    FillList();
    ShowTreeCounts();
    SyncChecks();
  });
  // Conditions are worked out behind the open window; the list fills them in as they come.
  connect(&m_conditionTimer, &QTimer::timeout, this, [this] { ShowConditions(); });
  m_model.Conditions().Start();
  m_conditionTimer.start(250);
  // The preview follows the current row, whether the mouse or the keyboard moved it.
  connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) ShowPreview(static_cast<size_t>(current.row()));
          });
  // A double-click opens the file as file managers do: a picture shown large, anything else offered to be saved.
  connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) OpenRow(static_cast<size_t>(index.row()));
  });
  connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QTreeWidgetItem* item = m_tree->itemAt(at);
    if (!item) return;
    m_tree->setCurrentItem(item);
    const auto node = m_nodes.find(item);
    if (node == m_nodes.end()) return;
    QMenu menu(this);
    QAction* all = menu.addAction(QString::fromUtf8("勾选此文件夹中的全部文件"));
    QAction* none = menu.addAction(QString::fromUtf8("取消勾选此文件夹中的全部文件"));
    CTreeNode* folder = node->second;
    connect(all, &QAction::triggered, this, [this, folder] { SetFolderChecked(folder, true); });
    connect(none, &QAction::triggered, this, [this, folder] { SetFolderChecked(folder, false); });
    menu.exec(m_tree->viewport()->mapToGlobal(at));
  });
  connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = m_list->indexAt(at);
    if (!index.isValid()) return;
    m_list->setCurrentIndex(index);
    OpenListMenu(m_list->viewport()->mapToGlobal(at));
  });
  // Shift+F10, the keyboard's way to the context menu, is the list's own key.
  m_list->installEventFilter(this);
  // Only a drag on the headings is the user setting the columns: a button
  // still held from the double-click that opened the window is not.
  m_list->header()->viewport()->installEventFilter(this);
  m_list->viewport()->installEventFilter(this);
  // Once the user drags a column's edge, the list no longer sets their widths.
  connect(m_list->header(), &QHeaderView::sectionResized, this, [this] {
    if (!m_fittingColumns && m_draggingHeading) m_columnsSetByUser = true;
  });
  connect(m_recover, &QPushButton::clicked, this, [this] { OnStartRecovery(); });
  connect(m_find, &QPushButton::clicked, this, [this] { OnFindFiles(); });
}

CQenloDlg::~CQenloDlg() {
  // Qt takes the widgets down after the results they show are gone: they let go of them first.
  m_conditionTimer.stop();
  m_list->selectionModel()->disconnect(this);
  m_tree->disconnect(this);
  m_list->setModel(nullptr);
}

QTreeWidgetItem* CQenloDlg::ItemOfNode(const CTreeNode* node) const {
  auto it = m_items.find(node);
  return it == m_items.end() ? nullptr : it->second;
}

void CQenloDlg::BuildTreeItems(QTreeWidgetItem* parentItem, CTreeNode* root) {
  // Iterative, so a deep tree cannot exhaust the stack.
  const QIcon folder(Artwork::WhiteTransparent(Artwork::FolderIcon(16, true)));
  const QIcon drive(Artwork::WhiteTransparent(Artwork::HardDiskIcon(16)));
  std::vector<std::pair<QTreeWidgetItem*, CTreeNode*>> pending{{parentItem, root}};
  while (!pending.empty()) {
    auto [parent, node] = pending.back();
    pending.pop_back();
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, FromUtf8(node->caption));
    item->setIcon(0, node->image == kImageDrive ? drive : folder);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, node->checked ? Qt::Checked : Qt::Unchecked);
    m_nodes[item] = node;
    m_items[node] = item;
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back({item, it->get()});
  }
}

void CQenloDlg::ShowTreeCounts() {
  // Each folder says how many files it and its folders hold, so the user sees where the results are.
  const auto counts = m_model.SubtreeFileCounts();
  const QSignalBlocker block(m_tree);
  for (auto& [item, node] : m_nodes) {
    auto it = counts.find(node);
    const size_t count = it == counts.end() ? 0 : it->second;
    item->setText(0, QString::fromUtf8("%1 (%2)").arg(FromUtf8(node->caption)).arg(count));
  }
}

void CQenloDlg::FillList() {
  m_listModel->Reset();
  // A search's matches come from many folders: the folder column says which.
  m_list->setColumnHidden(kFolderColumn, !m_model.ListsSearch());
  ShowListHeading();
  FitColumnsToList();
  ShowEmptyListText();
  ClearPreview();
}

void CQenloDlg::ShowListHeading() {
  m_listHeading->setVisible(m_model.ListsSearch());
  if (!m_model.ListsSearch()) return;
  m_listHeading->setText(FromUtf8(SearchHeadingText(m_model.SearchText(), m_model.Rows().size())));
}

void CQenloDlg::ShowEmptyListText() {
  const QString text = FromUtf8(m_model.EmptyListText());
  m_emptyList->setText(text);
  m_emptyList->setVisible(!text.isEmpty());
  PlaceEmptyListText();
}

void CQenloDlg::PlaceEmptyListText() { m_emptyList->setGeometry(m_list->viewport()->rect().adjusted(8, 8, -8, -8)); }

void CQenloDlg::ShowConditions() {
  const bool finished = m_model.Conditions().Finished();
  if (finished) m_conditionTimer.stop();
  // Rows that turned out overwritten leave a filtered list; an order by condition changes.
  if (m_model.HidesOverwritten() || m_model.SortKey() == RowSort::Condition) {
    const int current = CurrentRow();
    m_model.RefreshRows();
    m_listModel->Reset();
    ShowListHeading();
    ShowEmptyListText();
    if (m_model.HidesOverwritten()) {
      ShowTreeCounts();
      SyncChecks();
    }
    if (current >= 0 && current < m_listModel->rowCount()) {
      const QSignalBlocker block(m_list->selectionModel());
      m_list->setCurrentIndex(m_listModel->index(current, kNameColumn));
    }
    return;
  }
  m_listModel->RowsChanged(kConditionColumn, kConditionColumn);
}

void CQenloDlg::SyncChecks() {
  // Signals stay blocked while the boxes take the model's states.
  {
    const QSignalBlocker blockTree(m_tree);
    // Every folder's box shows the files below it, up to the drive.
    const auto states = m_model.FolderCheckStates();
    for (auto& [item, node] : m_nodes) {
      const auto found = states.find(node);
      const int shown = found == states.end() ? 0 : found->second;
      const Qt::CheckState state = shown == 2 ? Qt::Checked : shown == 1 ? Qt::PartiallyChecked : Qt::Unchecked;
      if (item->checkState(0) != state) item->setCheckState(0, state);
    }
  }
  m_listModel->RowsChanged(kNameColumn, kNameColumn);
  m_tree->viewport()->update();
}

void CQenloDlg::WarnOfOverwritten(size_t rowIndex) {
  // Once a window: a user who ticks such files on purpose is not asked again and again.
  if (m_warnedOfOverwritten || rowIndex >= m_model.Rows().size()) return;
  const FileRow& row = m_model.Rows()[rowIndex];
  if (m_model.Conditions().OfRow(row) != FileCondition::Overwritten) return;
  m_warnedOfOverwritten = true;
  ShowMessageBox(this, FromUtf8(OverwrittenWarningText(row.name, m_model.Conditions().WhyOfRow(row))));
}

void CQenloDlg::OnTreeItemChanged(QTreeWidgetItem* item) {
  auto it = m_nodes.find(item);
  if (it == m_nodes.end()) return;
  // A click on a full box unchecks everything below it; on a partial or an
  // empty one it checks everything, as the box turned.
  m_model.SetNodeChecked(it->second, item->checkState(0) == Qt::Checked);
  SyncChecks();
}

int CQenloDlg::CurrentRow() const {
  const QModelIndex current = m_list->currentIndex();
  return current.isValid() && static_cast<size_t>(current.row()) < m_model.Rows().size() ? current.row() : -1;
}

void CQenloDlg::ShowPages(const std::vector<std::pair<QWidget*, QString>>& pages) {
  while (m_tabs->count() > 0) m_tabs->removeTab(0);
  for (const auto& [page, caption] : pages) m_tabs->addTab(page, caption);
  m_tabs->setCurrentIndex(0);
}

void CQenloDlg::ClearPreview() {
  // Another folder: the preview of a file no longer listed would mislead.
  m_hex->SetData(nullptr, 0, 0);
  m_picture->Clear();
  m_text->clear();
  ShowPages({{m_hex, HexCaption()}});
}

void CQenloDlg::ShowPreview(size_t rowIndex) {
  if (rowIndex >= m_model.Rows().size()) return;
  const FileRow& row = m_model.Rows()[rowIndex];
  if (!row.file) return;
  uint32_t length = 0;
  const uint8_t* content = nullptr;
  {
    // The check of conditions reads in the background: one file at a time.
    std::lock_guard<std::mutex> lock(m_model.Session().readLock);
    content = row.file->LoadContent(&length);
  }
  if (!content && length != 0) {
    ClearPreview();
    return;
  }
  if (!content) {
    // An empty file has no bytes to point at, but still has a preview.
    static const uint8_t kNothing = 0;
    content = &kNothing;
  }
  m_hex->SetData(content, length, static_cast<size_t>(length) + 10);
  const PreviewPlan plan = PlanPreview(row.preview, ByteSpan(content, length));
  std::vector<std::pair<QWidget*, QString>> pages;
  for (PreviewPage page : plan.pages) {
    QWidget* widget = page == PreviewPage::Picture ? static_cast<QWidget*>(m_picture)
                      : page == PreviewPage::Text  ? static_cast<QWidget*>(m_text)
                                                   : static_cast<QWidget*>(m_hex);
    pages.push_back({widget, QString::fromUtf8(PreviewPageCaption(page))});
  }
  if (plan.pages.front() == PreviewPage::Picture) {
    m_picture->SetPicture(plan.picture ? PictureOf(*plan.picture) : DecodePicture(content, length));
  }
  if (std::find(plan.pages.begin(), plan.pages.end(), PreviewPage::Text) != plan.pages.end()) {
    m_text->setPlainText(FromUtf8(plan.text));
    m_text->setToolTip(FromUtf8(plan.textTooltip));
  }
  ShowPages(pages);
}

void CQenloDlg::OpenRow(size_t rowIndex) {
  if (rowIndex >= m_model.Rows().size()) return;
  const FileRow& row = m_model.Rows()[rowIndex];
  const bool shown = row.preview == PreviewKind::Picture || row.preview == PreviewKind::Video ||
                     row.preview == PreviewKind::HeifPicture;
  if (!shown || m_picture->Picture().isNull()) {
    OnRecoverThisFile();
    return;
  }
  QDialog large(this);
  large.setObjectName("largePreview");
  large.setWindowTitle(FromUtf8(row.name));
  auto* picture = new CPictureView(&large);
  picture->SetPicture(m_picture->Picture());
  auto* recover = new QPushButton(QString::fromUtf8("恢复此文件..."), &large);
  auto* close = new QPushButton(QString::fromUtf8("关闭"), &large);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, &large, &QDialog::reject);
  connect(recover, &QPushButton::clicked, &large, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(recover);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(&large);
  layout->addWidget(picture, 1);
  layout->addLayout(buttons);
  // Most of the screen, never more than it.
  const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  large.resize(screen.width() * 4 / 5, screen.height() * 4 / 5);
  if (openLargePreview(&large) == QDialog::Accepted) OnRecoverThisFile();
}

void CQenloDlg::TellRecoveryEnded() {
  const QString text = FromUtf8(RecoverySummaryText(m_lastReport));
  const bool canOpen = !m_lastReport.rootPath.empty() && (m_lastReport.written != 0 || m_lastReport.failed != 0);
  if (!canOpen) {
    ShowMessageBox(this, text);
    return;
  }
  if (!ShowMessageBoxWithButton(this, text, QString::fromUtf8("打开文件夹"))) return;
  const QString folder = FromUtf8(m_lastReport.rootPath);
  if (!openFolder(folder)) {
    ShowMessageBox(this, FromUtf8(NoFolderOpenerText(QDir::toNativeSeparators(folder).toStdString())));
  }
}

void CQenloDlg::OnStartRecovery() {
  // Nothing to do is said before the user is sent to choose a folder.
  if (CRecovery::CheckedFileCount(m_model) == 0) {
    ShowMessageBox(this, FromUtf8(kNothingCheckedText));
    return;
  }
  const QString folder = chooseFolder(this, m_lastTarget.isEmpty() ? QDir::homePath() : m_lastTarget);
  if (folder.isEmpty()) return;
  m_lastTarget = folder;
  CRecovery recovery(m_model);
  QProgressDialog progress(QString::fromUtf8("正在恢复文件......"), QString::fromUtf8("取消"), 0, 0, this);
  progress.setWindowTitle(QString::fromUtf8(Palette::kWindowTitle));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  // Told before each file; cancelling stops between two files.
  auto onFile = [&](const std::string& path, const RecoveryReport& soFar) {
    progress.setLabelText(FromUtf8(RecoveryProgressText(path, soFar)));
    progress.setValue(0);
    QCoreApplication::processEvents();
    return !progress.wasCanceled();
  };
  m_lastReport = recovery.RecoverChecked(folder.toStdString(), onFile);
  progress.close();
  TellRecoveryEnded();
}

void CQenloDlg::OnRecoverThisFile() {
  const int row = CurrentRow();
  if (row < 0) return;
  const FileRow& fileRow = m_model.Rows()[static_cast<size_t>(row)];
  if (!fileRow.file) return;
  // A stream is offered as recovery names it: "file:stream" would write into a stream of another file on Windows.
  const std::string offered =
      fileRow.foundIndex ? NameToWrite(m_model.Session().foundFiles[*fileRow.foundIndex]) : fileRow.name;
  const QString path = chooseSaveFile(this, FromUtf8(offered));
  if (path.isEmpty()) return;
  const uint64_t utcTime = fileRow.foundIndex ? m_model.Session().foundFiles[*fileRow.foundIndex].utcTime : 0;
  CRecovery recovery(m_model);
  m_lastReport = recovery.RecoverOne(*fileRow.file, path.toStdString(), utcTime);
  if (RecoveredOne(m_lastReport)) m_model.NoteRecovered(fileRow);
  ShowMessageBox(this, FromUtf8(RecoveredOneText(m_lastReport, QFileInfo(path).fileName().toStdString())));
}

bool CQenloDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_list->header()->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) m_draggingHeading = true;
    if (event->type() == QEvent::MouseButtonRelease) m_draggingHeading = false;
  }
  if (watched == m_list->viewport() && event->type() == QEvent::Resize) FitColumnsToList();
  if (watched == m_list && event->type() == QEvent::Resize && m_emptyList != nullptr) {
    QTimer::singleShot(0, this, [this] { PlaceEmptyListText(); });
  }
  if (watched == m_list && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
      const QModelIndex current = m_list->currentIndex();
      if (current.isValid()) OpenListMenu(m_list->viewport()->mapToGlobal(m_list->visualRect(current).center()));
      return true;
    }
  }
  return CResizeDialog::eventFilter(watched, event);
}

void CQenloDlg::SetFolderChecked(CTreeNode* node, bool checked) {
  m_model.SetNodeChecked(node, checked);
  SyncChecks();
}

void CQenloDlg::OpenListMenu(const QPoint& at) {
  QMenu menu(this);
  QAction* recover = menu.addAction(QString::fromUtf8("恢复此文件"));
  connect(recover, &QAction::triggered, this, [this] { OnRecoverThisFile(); });
  menu.exec(at);
}

void CQenloDlg::OnFindFiles() {
  CFindDlg find(*this);
  find.exec();
}

void CQenloDlg::FindAndList(const QString& text) {
  const size_t count = m_model.FindFiles(text.toStdString());
  if (count == 0) {
    // The list the user had stays: an empty one would only hide it.
    ShowMessageBox(this, QString::fromUtf8("没有找到文件"));
    return;
  }
  FillList();
}

QString CQenloDlg::NothingFoundText() const { return FromUtf8(m_model.NothingFoundText()); }

ClosingQuestion CQenloDlg::ClosingQuestionNow() const { return AskBeforeClosing(ClosingStateOf(m_model)); }

void CQenloDlg::reject() {
  const ClosingQuestion question = ClosingQuestionNow();
  if (!question.text.empty()) {
    QStringList buttons;
    for (const std::string& caption : question.buttons) buttons << FromUtf8(caption);
    switch (ClosingAnswerOf(question, AskWithButtons(this, FromUtf8(question.text), buttons))) {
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
  CResizeDialog::reject();
}

void CQenloDlg::showEvent(QShowEvent* event) {
  CResizeDialog::showEvent(event);
  if (!m_panesFitted) {
    m_panesFitted = true;
    FitPanesToWidth();
  }
  if (m_toldNothingFound) return;
  m_toldNothingFound = true;
  const QString nothing = NothingFoundText();
  // After the window is up, so the user sees what the message is about; the
  // user may go back and choose another mode or drive.
  if (nothing.isEmpty()) return;
  QTimer::singleShot(0, this, [this, nothing] {
    if (!ShowMessageBoxWithButton(this, nothing, QString::fromUtf8("重新选择"), QString::fromUtf8("确定"))) return;
    m_startOver = true;
    reject();
  });
}

// A window narrower than designed (a small screen, large scaling) shares its
// width between tree and list as designed.
void CQenloDlg::FitPanesToWidth() {
  const int designed = DluX(kSplitterWidthDlu);
  const int width = m_splitter->width();
  if (width >= designed) return;
  const int tree = DluX(kTreeWidthDlu) * width / designed;
  m_splitter->setSizes({tree, width - tree - m_splitter->handleWidth()});
}

// A list narrower than its columns' designed widths shrinks them in
// proportion, each no narrower than its heading, so that every column shows.
void CQenloDlg::FitColumnsToList() {
  if (m_columnsSetByUser || m_fittingColumns) return;
  m_fittingColumns = true;
  QHeaderView* header = m_list->header();
  int designed = 0;
  for (int c = 0; c < kFileListColumns; ++c) designed += header->isSectionHidden(c) ? 0 : FileListColumnWidth(c);
  const int room = m_list->viewport()->width();
  const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin) + 8;
  int widths[kFileListColumns] = {};
  int least[kFileListColumns] = {};
  int total = 0;
  for (int c = 0; c < kFileListColumns && designed > 0; ++c) {
    if (header->isSectionHidden(c)) continue;
    const QString heading = m_listModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    least[c] = header->fontMetrics().horizontalAdvance(heading) + margin;
    // Sizes, times, types and conditions are short and never cut: the names give way.
    if (const char* widest = WidestCellText(c)) {
      least[c] = std::max(least[c], m_list->fontMetrics().horizontalAdvance(QString::fromUtf8(widest)) + margin);
    }
    widths[c] = std::max(least[c], FileListColumnWidth(c) * std::min(room, designed) / designed);
    total += widths[c];
  }
  // What the headings' own widths took beyond the room comes out of the names.
  if (total > room) widths[kNameColumn] = std::max(least[kNameColumn], widths[kNameColumn] - (total - room));
  for (int c = 0; c < kFileListColumns; ++c) {
    if (!header->isSectionHidden(c)) header->resizeSection(c, widths[c]);
  }
  m_fittingColumns = false;
}

void CQenloDlg::contextMenuEvent(QContextMenuEvent* event) {
  // Where the system menu would carry it on Windows: the about box.
  QMenu menu(this);
  QAction* about = menu.addAction(QString::fromUtf8("关于%1(&A)...").arg(QString::fromUtf8(Palette::kWindowTitle)));
  connect(about, &QAction::triggered, this, [this] { ShowAbout(); });
  menu.exec(event->globalPos());
}

void CQenloDlg::ShowAbout() {
  QMessageBox about(QMessageBox::NoIcon, QString::fromUtf8("关于%1").arg(QString::fromUtf8(Palette::kWindowTitle)),
                    QString::fromUtf8(Palette::kWindowTitle), QMessageBox::Ok, this);
  about.setIconPixmap(Artwork::WhiteTransparent(Artwork::ModeIcon()));
  about.setInformativeText(QString::fromUtf8("版本 %1").arg(QCoreApplication::applicationVersion()));
  about.button(QMessageBox::Ok)->setText(QString::fromUtf8("确定"));
  about.exec();
}

bool CQenloDlg::SaveScanToChosenFile() {
  QString path = chooseScanFile(this);
  if (path.isEmpty()) return false;
  if (QFileInfo(path).suffix().isEmpty()) path += ".scan";
  std::string error;
  if (SaveScan(m_model.Session(), path.toStdString(), &error, &m_model.Tree())) {
    m_model.Session().savedScanPath = path.toStdString();
    ShowMessageBox(this, QString::fromUtf8("扫描结果已保存: ") + path);
    return true;
  }
  ShowMessageBox(this, QString::fromUtf8("无法保存扫描结果: ") + QString::fromStdString(ReasonInChinese(error)));
  return false;
}
