#pragma once
// NTFS file records met outside the MFT the scan reads: an old MFT's after
// a quick format, or the MFT of a volume whose boot sectors are all gone.
// They are grouped by the MFT each belongs to (its number and its place
// must agree with one MFT start), each old volume's geometry is taken from
// its own records, and its files, in use there or deleted, are listed with
// their old folders under a node of their own.

#include <memory>

#include "scan/StructureSearch.h"

std::unique_ptr<IStructureSearch> MakeNtfsRecordSearch(ScanResults& results, CVolumeAccess& access);
