/*
 * Adapts the results model's rows to Qt's table-model interface, asking the row and cell helpers
 * for each cell's text, icon, check state, colour, tooltip and font only when the view needs it,
 * and caching nothing here. Ticking a name box goes through the results model's ClickRowCheckBox,
 * and then the two callbacks tell the owner. Sorting reorders the results model's rows and moves
 * every persistent index to its file's new row. Reset and RowsChanged are how the owner tells the
 * view that rows were replaced or need drawing again.
 */
#include "ui/FileListModel.h"

#include <QColor>
#include <map>
#include <utility>
#include <vector>
#include <QFont>

#include "app/ReasonTexts.h"
#include "app/FileRows.h"

namespace {
QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

CFileListModel::CFileListModel(CResultsModel& model, std::vector<QIcon> icons, QObject* parent)
    : QAbstractTableModel(parent), m_model(model), m_icons(std::move(icons)) {}

int CFileListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent gets no children, so the list stays flat. The count is capped at INT32_MAX
  // because Qt counts rows in int.
  return parent.isValid() ? 0 : static_cast<int>(std::min<size_t>(m_model.Rows().size(), INT32_MAX));
}

int CFileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kFileListColumns; }

QVariant CFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section >= 0 && section < kFileListColumns ? QString::fromUtf8(FileListHeading(section)) : QVariant();
}

QVariant CFileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<size_t>(index.row()) >= m_model.Rows().size()) return {};
  const FileRow& row = m_model.Rows()[static_cast<size_t>(index.row())];
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return FromUtf8(FileCellText(m_model, row, column));
    case Qt::DecorationRole:
      if (column != kNameColumn || m_icons.empty()) return {};
      // An image number beyond the icon list falls back to the first icon. For example, image 7
      // with five icons shows icon 0.
      return m_icons[static_cast<size_t>(row.image) < m_icons.size() ? static_cast<size_t>(row.image) : 0];
    case Qt::CheckStateRole:
      if (column != kNameColumn) return {};
      return row.checked ? Qt::Checked : Qt::Unchecked;
    case Qt::ForegroundRole: {
      uint32_t rgb = 0;
      // FileCellColour returns false for a cell with no colour of its own, and the view then uses
      // its default colour.
      if (!FileCellColour(m_model, row, column, &rgb)) return {};
      return QColor(QRgb(rgb));
    }
    case Qt::ToolTipRole: {
      const std::string tip = FileCellTooltip(m_model, row, column);
      return tip.empty() ? QVariant() : QVariant(FromUtf8(tip));
    }
    case Qt::FontRole:
      if (FileCellItalic(row, column)) {
        QFont font;
        font.setItalic(true);
        return font;
      }
      return {};
    case Qt::TextAlignmentRole:
      if (column == kSizeColumn) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default:
      return {};
  }
}

Qt::ItemFlags CFileListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.isValid() && index.column() == kNameColumn) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

bool CFileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !index.isValid() || index.column() != kNameColumn) return false;
  const size_t row = static_cast<size_t>(index.row());
  if (row >= m_model.Rows().size()) return false;
  // ClickRowCheckBox takes no wanted state, so it is called only when the box must change. Setting
  // the state the row already has returns true and does nothing.
  const bool wanted = value.toInt() == Qt::Checked;
  if (wanted == m_model.Rows()[row].checked) return true;
  m_model.ClickRowCheckBox(row);
  emit dataChanged(index, index, {Qt::CheckStateRole});
  if (onChecksChanged) onChecksChanged();
  // Both callbacks run after the results model has the new state. onChecksChanged runs for a tick
  // or a clear, while onRowTicked runs only for a tick, and after onChecksChanged.
  if (wanted && onRowTicked) onRowTicked(row);
  return true;
}

void CFileListModel::sort(int column, Qt::SortOrder order) {
  const RowSort key = SortOfColumn(column);
  if (key == RowSort::None) return;
  // Rows move as a whole: the selection and the current row follow their files.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The +1 keeps found index 0 apart from rows without a found index, which all get 0.
  const auto identity = [](const FileRow& row) { return row.foundIndex ? *row.foundIndex + 1 : 0; };
  std::vector<size_t> before;
  before.reserve(m_model.Rows().size());
  for (const FileRow& row : m_model.Rows()) before.push_back(identity(row));
  m_model.SortRows(key, order == Qt::AscendingOrder);
  std::map<size_t, int> after;
  // Maps each identity to its new row. For example, a file at row 5 before the sort and row 0
  // after gives before[5] = id and after[id] = 0.
  for (size_t i = 0; i < m_model.Rows().size(); ++i) after.emplace(identity(m_model.Rows()[i]), static_cast<int>(i));
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& index : from) {
    // Each persistent index, such as the selection or the current row, is traced from its old row
    // through its file's identity to its new row. An index with no match becomes invalid.
    const auto moved = static_cast<size_t>(index.row()) < before.size() ? after.find(before[index.row()]) : after.end();
    to.push_back(moved == after.end() ? QModelIndex() : this->index(moved->second, index.column()));
  }
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CFileListModel::Reset() {
  // Begin and end with nothing between: the results model has already replaced its rows, so the
  // view only has to drop its indexes and ask again.
  beginResetModel();
  endResetModel();
}

void CFileListModel::RowsChanged(int firstColumn, int lastColumn) {
  if (m_model.Rows().empty()) return;
  // A single signal covers every row over the given columns, and the view repaints only the rows
  // it shows.
  emit dataChanged(index(0, firstColumn), index(rowCount() - 1, lastColumn));
}
