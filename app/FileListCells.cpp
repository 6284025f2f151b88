/*
 * Maps a file-list column index to its heading, designed width, widest sample text, cell text,
 * tooltip, text colour, italics and sort key, all keyed by the FileListColumn enum. The tables
 * therefore follow kNameColumn..kFolderColumn order. Cell text comes straight from the FileRow
 * fields, with two exceptions: the type column is taken from the name's extension, and the
 * condition column asks the model's condition set for the row. Any index outside
 * 0..kFileListColumns-1 gives an empty heading, width 0, no widest text, empty text and
 * RowSort::None.
 */
#include "app/FileListCells.h"

#include "app/ReasonTexts.h"
#include "app/FileRows.h"

const char* FileListHeading(int column) {
  static const char* const kHeadings[] = {"文件名", "大小", "时间", "类型", "状态", "所在文件夹"};
  // Reordering FileListColumn means reordering this table, the widths and the sort keys together,
  // since each is indexed by the same number.
  return column >= 0 && column < kFileListColumns ? kHeadings[column] : "";
}

int FileListColumnWidth(int column) {
  static constexpr int kWidths[] = {280, 80, 130, 50, 80, 220};
  return column >= 0 && column < kFileListColumns ? kWidths[column] : 0;
}

const char* WidestCellText(int column) {
  switch (column) {
    case kSizeColumn: return "1023KB";
    case kTimeColumn: return "2024-12-31  23:59";
    case kTypeColumn: return "JPEG";
    case kConditionColumn: return "部分覆盖";
    // Name and folder values have no fixed widest form, so callers get null for them.
    default: return nullptr;
  }
}

std::string FileCellText(const CResultsModel& model, const FileRow& row, int column) {
  switch (column) {
    case kNameColumn: return row.name;
    case kSizeColumn: return row.sizeText;
    case kTimeColumn: return row.timeText;
    case kTypeColumn: return TypeOfName(row.name);
    case kConditionColumn: return ConditionCaption(model.Conditions().OfRow(row));
    case kFolderColumn: return row.folder;
    default: return {};
  }
}

std::string FileCellTooltip(const CResultsModel& model, const FileRow& row, int column) {
  // The condition tooltip gives the reason behind the condition, not its caption. The
  // guessed-letter note is checked before the twin note, so a row with both shows only the
  // guessed-name text.
  if (column == kConditionColumn) return ReasonInChinese(model.Conditions().WhyOfRow(row));
  if (column == kNameColumn && !row.storedName.empty()) {
    return row.name + "\n首字母是推测的: 目录项中为 " + row.storedName;
  }
  if (column == kNameColumn && !row.twinOf.empty()) {
    return row.name + "\n就是 " + row.twinOf + ": 两处都勾选时只按文件名恢复一次";
  }
  // Name and folder tooltips repeat their own cell text; size, time and type get none.
  if (column == kNameColumn || column == kFolderColumn) return FileCellText(model, row, column);
  return {};
}

bool FileCellColour(const CResultsModel& model, const FileRow& row, int column, uint32_t* rgb) {
  // A carved copy of a file listed by name is greyed: the file is the named one.
  if (column == kNameColumn && !row.twinOf.empty()) {
    *rgb = 0x808080;
    return true;
  }
  if (column != kConditionColumn) return false;
  *rgb = ConditionColour(model.Conditions().OfRow(row)) & 0xFFFFFFu;
  return true;
}

bool FileCellItalic(const FileRow& row, int column) { return column == kNameColumn && !row.storedName.empty(); }

RowSort SortOfColumn(int column) {
  static constexpr RowSort kKeys[] = {RowSort::Name, RowSort::Size, RowSort::Time,
                                      RowSort::Type, RowSort::Condition, RowSort::Folder};
  return column >= 0 && column < kFileListColumns ? kKeys[column] : RowSort::None;
}
