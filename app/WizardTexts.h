#pragma once
// What the wizard and the results window say at their turns, the same in
// both desktop programs: built here from the session, shown by the views.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/SavedScan.h"

struct ScanSession;

// The mode step's two paragraphs, in the mark-up the rich list draws, and the mode each chooses.
struct ModeParagraph {
  const char* markup;
  int32_t mode;
};
extern const ModeParagraph kModeParagraphs[2];
// The height of a paragraph's row, in pixels.
constexpr int kModeParagraphHeight = 108;

// The drive could be chosen but not read when the scan began.
std::string UnreadableDriveText(char letter, const std::string& error);
// The box after a cancelled scan: what stopped it, and what was found by then.
std::string StoppedScanText(const std::string& stopped, size_t found);
// The offer to go on with a scan of this drive cut off earlier.
std::string GoOnOfferText(char letter, const ResumableScan& cut);
// The results' banner: the read-only promise, then how the volume was read
// (the notes), a scan stopped early and the sectors that could not be read.
std::string BannerText(const ScanSession& session);
// The same with the details a note leaves out, for the banner's tooltip.
std::string BannerDetailsText(const ScanSession& session);
// The heading over a search's matches.
std::string SearchHeadingText(const std::string& query, size_t count);
// Said once a window, when a file ticked is overwritten.
std::string OverwrittenWarningText(const std::string& name, const std::string& why);

struct RecoveryReport;
// "开始恢复" with nothing ticked, said before the user is sent to choose a folder.
extern const char* const kNothingCheckedText;
// The line under a recovery's progress: written so far, the file being written.
std::string RecoveryProgressText(const std::string& path, const RecoveryReport& soFar);
// After "恢复此文件": where it went, renamed or not, or why it could not be written.
std::string RecoveredOneText(const RecoveryReport& report, const std::string& chosenName);
// Whether "恢复此文件" wrote the file in full.
bool RecoveredOne(const RecoveryReport& report);
// When nothing can open the folder a recovery went to.
std::string NoFolderOpenerText(const std::string& folder);
