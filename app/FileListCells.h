#pragma once
// The file list's columns and what each cell of a row shows, in the words
// and colours both desktop programs use.

#include <cstdint>
#include <string>

#include "app/ResultsModel.h"

enum FileListColumn : int {
  kNameColumn,
  kSizeColumn,
  kTimeColumn,
  kTypeColumn,
  kConditionColumn,
  kFolderColumn,
  kFileListColumns
};

const char* FileListHeading(int column);
// The designed width of a column, in pixels at 96 dots per inch.
int FileListColumnWidth(int column);
// The widest text a column of short values shows (never cut); none for names and folders.
const char* WidestCellText(int column);
std::string FileCellText(const CResultsModel& model, const FileRow& row, int column);
// The tooltip of a cell: why a condition, a guessed or twin name in full; empty for none.
std::string FileCellTooltip(const CResultsModel& model, const FileRow& row, int column);
// The colour of a cell's text as 0xRRGGBB; none when it has the list's own.
bool FileCellColour(const CResultsModel& model, const FileRow& row, int column, uint32_t* rgb);
// A guessed name is set apart (in italics) from those read as they are.
bool FileCellItalic(const FileRow& row, int column);
RowSort SortOfColumn(int column);
