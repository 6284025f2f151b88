#pragma once
// A failing drive copied once to an image file, as GNU ddrescue copies:
// large reads over the whole device first, skipping ahead past a failing
// area; then the areas skipped, in smaller reads; then each sector of the
// reads that failed on its own; then the bad sectors again, a bounded
// number of times. The map says at every point what is copied, so that a
// copy stopped anywhere, or one ddrescue made, goes on where it stopped.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Device.h"
#include "platform/ImageOutput.h"
#include "volume/RescueMap.h"

struct ImagingOptions {
  uint32_t largeRead = 1u << 20;   // the first pass's reads
  uint32_t smallRead = 64u << 10;  // the second pass's, over what the first skipped
  uint64_t firstSkip = 64u << 10;  // past a failed read, doubled while reads keep failing
  uint64_t largestSkip = 1u << 30;
  int retries = 1;                 // rounds over the bad sectors at the end
  // Reads that fail in a row before the drive counts as no longer answering:
  // the run stops, and what it did not reach stays to be tried.
  uint32_t deadAfter = 256;
};

struct ImagingProgress {
  uint64_t size = 0;
  uint64_t copied = 0;  // bytes in the image
  uint64_t bad = 0;     // bytes of bad sectors
  uint64_t left = 0;    // bytes not tried yet, or failed in a larger read
  uint64_t position = 0;
  int pass = 1;
  double bytesPerSecond = 0;  // copied in this run, over its time so far
};

enum class ImagingOutcome { Finished, Stopped, SourceStoppedAnswering, TargetFailed };

class CDriveImager {
 public:
  CDriveImager(CDevice& source, CImageOutput& image, CRescueMap& map, uint32_t sectorSize,
               ImagingOptions options = {});

  // Copies until done, until stop answers true, or until either side fails.
  // progress is told after every read; saveMap is asked every few seconds
  // and at the end, and a false answer ends the run as a target failure.
  ImagingOutcome Run(const std::function<bool()>& stop, const std::function<void(const ImagingProgress&)>& progress,
                     const std::function<bool(const CRescueMap&)>& saveMap);
  // Why the run ended in a failure.
  const std::string& Error() const { return m_error; }

 private:
  enum class Step { Done, Stop, Fail };
  Step CopyLarge();
  Step CopySkipped();
  Step SplitFailed();
  Step RetryBad();
  Step CopyEach(char status, uint32_t readSize, char failedStatus);
  // Reads [pos, pos + length) and writes it, marking it; false when the read failed.
  Step Copy(uint64_t pos, uint32_t length, char failedStatus, bool* read);
  Step AfterRead(bool read);
  std::vector<RescueBlock> BlocksIn(char status) const;
  ImagingProgress Progress() const;

  CDevice& m_source;
  CImageOutput& m_image;
  CRescueMap& m_map;
  uint32_t m_sectorSize;
  ImagingOptions m_options;
  std::vector<uint8_t> m_buffer;
  uint32_t m_failedInARow = 0;
  uint64_t m_copiedThisRun = 0;
  double m_startSeconds = 0;
  double m_lastSave = 0;
  double m_lastProgress = 0;
  std::string m_error;
  const std::function<bool()>* m_stop = nullptr;
  const std::function<void(const ImagingProgress&)>* m_progress = nullptr;
  const std::function<bool(const CRescueMap&)>* m_saveMap = nullptr;
};
