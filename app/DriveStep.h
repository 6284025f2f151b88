#pragma once
// The drive step's logic without its window: an image file added as drives,
// a drive opened once chosen, a backup's figures and outcome, in the words
// both desktop programs show.

#include <string>
#include <vector>

#include "app/DriveImager.h"
#include "platform/Drives.h"

struct ScanSession;
struct ImagingProgress;
class CImagingJob;

// An image file registered as one drive, or a drive for each of its
// partitions; refused (and forgotten again) when it is no disk image.
struct AddedImage {
  std::vector<char> letters;  // empty when refused
  std::string refusal;        // what the user is told then
};
AddedImage AddImageFile(const std::string& path);

// The drive the step selects when it opens: the first image given, as the
// user who started with one came for it; 0 when there is none.
char FirstImageLetter(const std::vector<DriveInfo>& drives);

// The chosen drive opened for the scan: empty when it could be, else what
// the user is told; the session's drive is left as it was then.
std::string ChooseDrive(ScanSession& session, char letter);

// The drive an image file is listed as already (a backup copied on from an
// earlier run); 0 when it is not listed.
char ListedImageLetter(const std::string& imagePath);

// The name offered for the backup of a drive.
std::string SuggestedBackupName(char letter);
// A name typed without an ending gets ".img".
std::string WithImageSuffix(const std::string& path);
// The line under the backup's progress: copied, bad, not yet read, rate.
std::string BackupProgressText(const ImagingProgress& progress);
// What the box after a backup says: done, stopped (it goes on when run again
// on the same file) or failed, with the figures and the map.
std::string BackupOutcomeText(const CImagingJob& job, ImagingOutcome outcome);
// The box when the copy cannot start.
std::string BackupRefusalText(const std::string& error);
