#pragma once
// The words for what a scan reports, as the programs show them: the desktop
// programs' window title, percentage and count of files found in Chinese,
// the CLI's progress line in English.

#include <cstdint>
#include <string>

#include "app/ReasonTexts.h"
#include "scan/ScanProgress.h"

// The title of the progress window, or the head of the CLI's line; label is
// the name the user knows the drive by.
std::string ScanPhaseText(ScanPhase phase, const std::string& label, ReasonLanguage language);
// "12.50%": done of total to two decimals; "12.5%" in whole thousandths
// while records are read, as those steps go.
std::string ScanPercentText(uint64_t done, uint64_t total, ScanPhase phase = ScanPhase::SearchingFreeSpace);
std::string ScanFoundText(uint32_t files, ReasonLanguage language);

// What the user is told when the search of free space was cancelled.
extern const char* const kScanStoppedCaption;
extern const char* const kScanStoppedText;
