/*
 * Copies a drive into an image file in four passes, steered by a rescue map whose block statuses
 * record each range as untried, failed in a larger read, bad or finished. Run sizes the image and
 * runs the passes in order until one stops or fails. It then flushes the image, saves the map and
 * reports progress once more. Every read goes through Copy, which writes good bytes at the same
 * offset in the image and marks the map. AfterRead then throttles progress, flushes and saves at
 * least five seconds apart, and stops after too many failures in a row.
 */
#include "app/DriveImager.h"
#include "platform/Reason.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr double kSaveEverySeconds = 5.0;
constexpr double kProgressEverySeconds = 0.25;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

CDriveImager::CDriveImager(CDevice& source, CImageOutput& image, CRescueMap& map, uint32_t sectorSize,
                           ImagingOptions options)
    : m_source(source),
      m_image(image),
      m_map(map),
      m_sectorSize(std::max<uint32_t>(sectorSize, 1)),
      m_options(options) {
  // Reads are whole sectors.
  m_options.largeRead = std::max(m_options.largeRead / m_sectorSize, 1u) * m_sectorSize;
  m_options.smallRead = std::max(m_options.smallRead / m_sectorSize, 1u) * m_sectorSize;
  m_buffer.resize(std::max(m_options.largeRead, m_options.smallRead));
}

ImagingOutcome CDriveImager::Run(const std::function<bool()>& stop,
                                 const std::function<void(const ImagingProgress&)>& progress,
                                 const std::function<bool(const CRescueMap&)>& saveMap) {
  m_stop = &stop;
  m_progress = &progress;
  m_saveMap = &saveMap;
  m_startSeconds = m_lastSave = Now();
  m_copiedThisRun = 0;
  m_failedInARow = 0;
  // The image is given the map's whole size before any write, so every read lands at its own
  // offset.
  if (!m_image.SetSize(m_map.Size())) {
    m_error = Said(ReasonCode::ImageCannotGrow, {std::to_string(m_map.Size()), m_image.LastErrorText()});
    return ImagingOutcome::TargetFailed;
  }
  Step step = Step::Done;
  const std::pair<Step (CDriveImager::*)(), char> passes[] = {
      {&CDriveImager::CopyLarge, kNonTried},
      {&CDriveImager::CopySkipped, kNonTried},
      {&CDriveImager::SplitFailed, kNonTrimmed},
      {&CDriveImager::RetryBad, kBadSector},
  };
  // A pass that stops or fails ends the loop. The later passes stay unrun, and the map keeps the
  // pass and status it had reached.
  for (int pass = 0; pass < 4 && step == Step::Done; ++pass) {
    m_map.currentPass = pass + 1;
    m_map.currentStatus = passes[pass].second;
    step = (this->*passes[pass].first)();
  }
  if (step == Step::Done) {
    m_map.currentStatus = kFinished;
    m_map.currentPos = 0;
  }
  const bool flushed = m_image.Flush();
  // On a failed step m_error already holds its reason, which these later errors leave in place;
  // the map is still saved.
  if (!flushed && step != Step::Fail) m_error = Said(ReasonCode::ImageFlushFailed, {m_image.LastErrorText()});
  if (!saveMap(m_map) && step != Step::Fail) {
    m_error = Said(ReasonCode::MapNotSaved);
    return ImagingOutcome::TargetFailed;
  }
  progress(Progress());
  if (!flushed) return ImagingOutcome::TargetFailed;
  // A stop comes either from the caller's stop test or from the failure limit, and the count of
  // failures in a row tells the two apart.
  if (step == Step::Stop) return m_failedInARow >= m_options.deadAfter ? ImagingOutcome::SourceStoppedAnswering : ImagingOutcome::Stopped;
  if (step == Step::Fail) return ImagingOutcome::TargetFailed;
  return ImagingOutcome::Finished;
}

std::vector<RescueBlock> CDriveImager::BlocksIn(char status) const {
  std::vector<RescueBlock> blocks;
  // Returns a copy of the matching blocks, because the pass changes the map with Set while it
  // walks them.
  for (const RescueBlock& block : m_map.Blocks()) {
    if (block.status == status) blocks.push_back(block);
  }
  return blocks;
}

// Large reads in order; past a failed one, a skip that doubles while reads
// keep failing: a failing area costs few reads before the good areas are had.
CDriveImager::Step CDriveImager::CopyLarge() {
  for (const RescueBlock& block : BlocksIn(kNonTried)) {
    uint64_t skip = m_options.firstSkip;
    for (uint64_t pos = block.pos; pos < block.pos + block.size;) {
      const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(m_options.largeRead, block.pos + block.size - pos));
      bool read = false;
      if (const Step step = Copy(pos, length, kNonTrimmed, &read); step != Step::Done) return step;
      pos += length;
      if (read) {
        skip = m_options.firstSkip;
        continue;
      }
      // Skipped bytes stay untried, for the next pass.
      pos += std::min(skip, block.pos + block.size - pos) / m_sectorSize * m_sectorSize;
      skip = std::min(skip * 2, m_options.largestSkip);
    }
  }
  return Step::Done;
}

// Every block in the status, in reads of the size given; a failed read is marked failedStatus.
CDriveImager::Step CDriveImager::CopyEach(char status, uint32_t readSize, char failedStatus) {
  for (const RescueBlock& block : BlocksIn(status)) {
    for (uint64_t pos = block.pos; pos < block.pos + block.size; pos += readSize) {
      const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(readSize, block.pos + block.size - pos));
      bool read = false;
      if (const Step step = Copy(pos, length, failedStatus, &read); step != Step::Done) return step;
    }
  }
  return Step::Done;
}

// Reads what CopyLarge skipped, in small reads; a failed read is marked nontrimmed for
// SplitFailed.
CDriveImager::Step CDriveImager::CopySkipped() { return CopyEach(kNonTried, m_options.smallRead, kNonTrimmed); }

// Each sector of a failed read on its own: the good ones are had, the bad ones marked.
CDriveImager::Step CDriveImager::SplitFailed() { return CopyEach(kNonTrimmed, m_sectorSize, kBadSector); }

CDriveImager::Step CDriveImager::RetryBad() {
  for (int round = 0; round < m_options.retries; ++round) {
    // Each round gathers the bad blocks anew, so sectors read in one round are not tried again,
    // and a sector that still fails stays bad.
    if (const Step step = CopyEach(kBadSector, m_sectorSize, kBadSector); step != Step::Done) return step;
  }
  return Step::Done;
}

CDriveImager::Step CDriveImager::Copy(uint64_t pos, uint32_t length, char failedStatus, bool* read) {
  if ((*m_stop)()) return Step::Stop;
  m_map.currentPos = pos;
  uint32_t got = 0;
  *read = m_source.ReadAt(pos, m_buffer.data(), length, &got) && got == length;
  if (*read) {
    if (!m_image.WriteAt(pos, m_buffer.data(), length)) {
      m_error = Said(ReasonCode::ImageWriteFailed, {std::to_string(pos), m_image.LastErrorText()});
      return Step::Fail;
    }
    m_map.Set(pos, length, kFinished);
    m_copiedThisRun += length;
  } else {
    m_map.Set(pos, length, failedStatus);
  }
  return AfterRead(*read);
}

CDriveImager::Step CDriveImager::AfterRead(bool read) {
  // Any good read resets the count of failures in a row.
  m_failedInARow = read ? 0 : m_failedInARow + 1;
  const double now = Now();
  // Progress is reported at most once every quarter second.
  if (now - m_lastProgress >= kProgressEverySeconds) {
    m_lastProgress = now;
    (*m_progress)(Progress());
  }
  if (now - m_lastSave >= kSaveEverySeconds) {
    m_lastSave = now;
    if (!m_image.Flush()) {
      m_error = Said(ReasonCode::ImageFlushFailed, {m_image.LastErrorText()});
      return Step::Fail;
    }
    if (!(*m_saveMap)(m_map)) {
      m_error = Said(ReasonCode::MapNotSaved);
      return Step::Fail;
    }
  }
  // A drive that answers nothing any more: what it did not reach stays to be tried another time.
  if (m_failedInARow >= m_options.deadAfter) {
    m_error = Said(ReasonCode::DriveStoppedAnswering, {std::to_string(m_failedInARow)});
    return Step::Stop;
  }
  return Step::Done;
}

ImagingProgress CDriveImager::Progress() const {
  ImagingProgress p;
  p.size = m_map.Size();
  p.copied = m_map.BytesIn(kFinished);
  p.bad = m_map.BytesIn(kBadSector);
  // left is whatever is neither copied nor bad, that is the untried and nontrimmed ranges.
  p.left = p.size - p.copied - p.bad;
  p.position = m_map.currentPos;
  p.pass = m_map.currentPass;
  const double seconds = Now() - m_startSeconds;
  // Only the bytes copied in this run, over this run's time, so a copy resumed from a map is not
  // credited with earlier work.
  p.bytesPerSecond = seconds > 0 ? static_cast<double>(m_copiedThisRun) / seconds : 0;
  return p;
}
