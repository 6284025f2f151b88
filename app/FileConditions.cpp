/*
 * Works out each found file's condition and its reason: first from its layout against the volume's
 * cluster allocation, then, when that settles nothing, by checking at most kCheckedBytes of its
 * content against its format. CFileConditions keeps one atomic slot per found file, holding
 * Pending, a working mark or the condition. Ensure claims a slot by compare-exchange, so the
 * background pass Start runs and a caller wanting one file now never assess the same file twice.
 * The allocation is read once, by whichever assessment comes first, and every assessment reads
 * under the session's read lock. Reasons are kept once each, and slots point at them by index.
 */
#include "app/FileConditions.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <span>

#include "app/ResultsModel.h"
#include "filetypes/BaseFile.h"
#include "filetypes/FormatCheck.h"
#include "platform/Reason.h"
#include "scan/FileSystems.h"
#include "volume/VolumeAccess.h"

namespace {

struct ConditionWords {
  FileCondition condition;
  const char* name;
  const char* caption;
  uint32_t colour;
};
// Pending comes first, so WordsOf's fallback to the front makes a condition absent from the table
// read as pending: empty caption, grey.
constexpr std::array<ConditionWords, 6> kWords{{
    {FileCondition::Pending, "pending", "", 0x808080},
    {FileCondition::Intact, "intact", "完好", 0x1E8C32},
    {FileCondition::PartlyOverwritten, "partly-overwritten", "部分覆盖", 0xC87800},
    {FileCondition::Overwritten, "overwritten", "已覆盖", 0xC81E1E},
    {FileCondition::Corrupt, "corrupt", "已损坏", 0x9C27B0},
    {FileCondition::Unknown, "unknown", "未知", 0x606060},
}};

const ConditionWords& WordsOf(FileCondition condition) {
  for (const ConditionWords& words : kWords) {
    if (words.condition == condition) return words;
  }
  return kWords.front();
}

// Inclusive at both ends, as the text shows it: 8192-12287 is one 4096-byte cluster.
struct ByteRange {
  uint64_t first = 0;
  uint64_t last = 0;
};

// How many of a layout's clusters are in use now, how many it has, and the
// file's bytes they held; false when the runs name more clusters than the
// volume holds.
bool CountUsedClusters(const ContentLayout& layout, const ClusterUse& used, uint64_t clusterLimit, uint64_t* inUse,
                       uint64_t* total, std::vector<ByteRange>* taken) {
  *inUse = *total = 0;
  for (const ContentRun& run : layout.runs) {
    // Compared against what is left under the limit rather than by adding, so a huge count cannot
    // wrap around; total never passes the limit, so the subtraction cannot either. Limit 1000, 900
    // counted, a run of 200: 200 > 100, false.
    if (run.clusterCount > clusterLimit - *total) return false;
    *total += run.clusterCount;
    for (uint64_t c = 0; c < run.clusterCount; ++c) {
      if (!used(run.firstCluster + c)) continue;
      ++*inUse;
      // Without a cluster size the cluster is still counted in use, but no byte range can be
      // given.
      if (layout.clusterSize == 0) continue;
      const uint64_t first = run.fileOffset + c * layout.clusterSize;
      // Clipped to the run's own bytes: offset 8192, clusters of 4096, length 6000, cluster 1
      // gives 12288-14191.
      const uint64_t last = std::min(first + layout.clusterSize, run.fileOffset + run.length) - 1;
      // A cluster wholly past the run's bytes gives last below first, and no range.
      if (first > last) continue;
      // Adjoining ranges join, across runs too: 8192-12287 followed by 12288-16383 becomes
      // 8192-16383.
      if (!taken->empty() && taken->back().last + 1 == first) {
        taken->back().last = last;
      } else {
        taken->push_back({first, last});
      }
    }
  }
  return true;
}

// "8192-12287, 20480-24575 and 3 more", as a user would pass them to dd.
std::string ByteRangesText(const std::vector<ByteRange>& ranges) {
  // Four ranges at most; six ranges show four, then "and 2 more".
  constexpr size_t kShown = 4;
  std::string text;
  for (size_t i = 0; i < ranges.size() && i < kShown; ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(ranges[i].first) + "-" + std::to_string(ranges[i].last);
  }
  if (ranges.size() > kShown) text += " and " + std::to_string(ranges.size() - kShown) + " more";
  return text;
}

}  // namespace

const char* ConditionName(FileCondition condition) { return WordsOf(condition).name; }
const char* ConditionCaption(FileCondition condition) { return WordsOf(condition).caption; }
uint32_t ConditionColour(FileCondition condition) { return WordsOf(condition).colour; }

std::optional<FileCondition> ConditionFromName(const std::string& name) {
  for (const ConditionWords& words : kWords) {
    // Pending is never a name that parses: it is no condition to ask for.
    if (name == words.name && words.condition != FileCondition::Pending) return words.condition;
  }
  return std::nullopt;
}

bool ParseConditionList(const std::string& text, std::vector<FileCondition>* conditions, std::string* bad) {
  conditions->clear();
  size_t start = 0;
  // start may equal the size, so an empty text or a trailing comma yields an empty name, which no
  // condition has, and the parse fails with it. "intact,corrupt": the comma at 6 gives "intact";
  // then no comma is found and "corrupt" runs to the end; start becomes 15 and the loop ends.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::string name = text.substr(start, comma - start);
    const std::optional<FileCondition> condition = ConditionFromName(name);
    if (!condition) {
      *bad = name;
      return false;
    }
    conditions->push_back(*condition);
    start = comma + 1;
  }
  return true;
}

namespace {
// Runs counted in another volume's clusters (an old volume's, with another
// cluster size), counted again in the clusters whose use is known.
void CountInClustersOf(uint64_t clusterSize, ContentLayout* layout) {
  // Nothing to recount when either size is unknown or both agree.
  if (layout->runClusterSize == 0 || clusterSize == 0 || layout->runClusterSize == clusterSize) return;
  for (ContentRun& run : layout->runs) {
    // Each run's bytes are taken back to whole clusters of the new size, partial clusters at
    // either end counted whole. Offset 12288 with 3 clusters of 4096, in clusters of 8192: first
    // is 1, end is 24576, so (24576 + 8191) / 8192 - 1 = 2 clusters.
    const uint64_t first = run.volumeOffset / clusterSize;
    const uint64_t end = run.volumeOffset + run.clusterCount * layout->runClusterSize;
    run.firstCluster = first;
    run.clusterCount = (end + clusterSize - 1) / clusterSize - first;
  }
  // A layout without a cluster size keeps none, so CountUsedClusters still gives no byte ranges
  // for it.
  if (layout->clusterSize != 0) layout->clusterSize = clusterSize;
  layout->runClusterSize = clusterSize;
}
}  // namespace

namespace {

// The verdict a file's layout gives before its content is read; none when
// the content decides.
std::optional<ConditionVerdict> VerdictOfLayout(ContentLayout layout, uint64_t size, const ClusterUse& used,
                                                uint64_t clusterLimit, uint64_t clusterSize) {
  // The layout is a copy, so the recount leaves the caller's alone.
  CountInClustersOf(clusterSize, &layout);
  // Reuse settles it before size or place: a reused file is overwritten even when empty.
  if (layout.place == ContentPlace::Reused) return ConditionVerdict{FileCondition::Overwritten, layout.why};
  if (size == 0) return ConditionVerdict{FileCondition::Unknown, Said(ReasonCode::EmptyFile)};
  if (layout.place == ContentPlace::Unknown) {
    return ConditionVerdict{FileCondition::Unknown, layout.why.empty() ? Said(ReasonCode::ContentPlaceUnknown) : layout.why};
  }
  // Clusters are checked only when the place is clusters and an allocation is known; otherwise the
  // file goes on to the size check.
  if (layout.place == ContentPlace::Clusters && used) {
    uint64_t inUse = 0, total = 0;
    std::vector<ByteRange> taken;
    if (!CountUsedClusters(layout, used, clusterLimit, &inUse, &total, &taken)) {
      return ConditionVerdict{FileCondition::Corrupt, Said(ReasonCode::RunsPastVolume)};
    }
    // total > 0 keeps a layout with no clusters from counting as wholly overwritten.
    if (total > 0 && inUse == total) {
      return ConditionVerdict{FileCondition::Overwritten, Said(ReasonCode::ClustersAllInUse, {std::to_string(total)})};
    }
    if (inUse > 0) {
      const std::string count = std::to_string(inUse), of = std::to_string(total);
      return ConditionVerdict{FileCondition::PartlyOverwritten,
                              taken.empty() ? Said(ReasonCode::ClustersSomeInUse, {count, of})
                                            : Said(ReasonCode::ClustersSomeInUseAt, {count, of, ByteRangesText(taken)})};
    }
  }
  // Coming after the cluster checks, a file too large to read is still reported overwritten when
  // its clusters say so.
  if (size > kCheckedBytes) return ConditionVerdict{FileCondition::Unknown, Said(ReasonCode::TooLargeToCheck)};
  return std::nullopt;
}

// Any verdict besides passed or failed is unknown, with the check's reason.
ConditionVerdict VerdictOfCheck(FormatVerdict verdict, const std::string& why) {
  switch (verdict) {
    case FormatVerdict::Passed: return {FileCondition::Intact, {}};
    case FormatVerdict::Failed: return {FileCondition::Corrupt, why};
    default: return {FileCondition::Unknown, why};
  }
}

// The first bytes of a file from where its layout puts them, holes as zeros.
bool ReadLaidOut(CDevice& device, const ContentLayout& layout, uint64_t length, std::vector<uint8_t>* out,
                 std::string* error) {
  // Zeros first, so gaps between runs and bytes past the last run read as zeros.
  out->assign(static_cast<size_t>(length), 0);
  for (const ContentRun& run : layout.runs) {
    // The loop ends at the first run that starts at or past the length; no later run is read.
    if (run.fileOffset >= length) break;
    const uint64_t n = std::min(run.length, length - run.fileOffset);
    constexpr uint64_t kPiece = 1u << 20;
    // Read a mebibyte at a time: a run of 2.5 MiB takes pieces of 1, 1 and 0.5 MiB, and a failed
    // piece names its file offset.
    for (uint64_t done = 0; done < n; done += kPiece) {
      const uint32_t piece = static_cast<uint32_t>(std::min(kPiece, n - done));
      if (!ReadExactly(device, run.volumeOffset + done, out->data() + run.fileOffset + done, piece)) {
        *error = Said(ReasonCode::ContentUnreadableAt,
                      {std::to_string(run.fileOffset + done), std::to_string(length), device.LastErrorText()});
        return false;
      }
    }
  }
  return true;
}

}  // namespace

ConditionVerdict AssessFile(CDelFile& file, uint64_t size, const ClusterUse& used, uint64_t clusterLimit,
                            uint64_t clusterSize) {
  // Content is looked at only when the layout gives no verdict.
  if (std::optional<ConditionVerdict> verdict = VerdictOfLayout(file.Layout(), size, used, clusterLimit, clusterSize)) {
    return *verdict;
  }
  // A carved file checked while the scan held its bytes is not read again.
  const auto* carved = dynamic_cast<const CBaseFile*>(&file);
  if (carved && carved->checkedWhileScanned) {
    return VerdictOfCheck(carved->checkedWhileScanned->verdict, carved->checkedWhileScanned->why);
  }
  std::vector<uint8_t> content;
  std::string error;
  // A head that cannot be read counts as corrupt, with the read's error as its reason.
  if (!file.ReadHead(kCheckedBytes, &content, &error)) return {FileCondition::Corrupt, error};
  const FormatCheck check = carved ? carved->CheckFound(ByteSpan(content)) : CheckFileFormat(ByteSpan(content));
  return VerdictOfCheck(check.verdict, check.why);
}

ConditionVerdict AssessWalked(const ScanResults& results, const WalkedData& walked, const ClusterUse& used,
                              uint64_t clusterLimit) {
  // Resident content was checked when the walk read the record; an index past the walk's texts
  // gives an empty reason.
  if (walked.Resident()) {
    if (walked.size == 0) return {FileCondition::Unknown, Said(ReasonCode::EmptyFile)};
    const std::string& why = walked.why < results.walkedTexts.size() ? results.walkedTexts[walked.why] : std::string();
    return VerdictOfCheck(static_cast<FormatVerdict>(walked.verdict), why);
  }
  const ContentLayout layout = results.fileSystemEntry->walkedLayout(results, walked);
  // Cluster size 0, so the walk's runs are not recounted.
  if (std::optional<ConditionVerdict> verdict = VerdictOfLayout(layout, walked.size, used, clusterLimit, 0)) {
    return *verdict;
  }
  // Its clusters were read as free space, and checked then.
  if (walked.checkedWhileScanned) {
    const std::string& why =
        walked.scannedWhy < results.walkedTexts.size() ? results.walkedTexts[walked.scannedWhy] : std::string();
    return VerdictOfCheck(static_cast<FormatVerdict>(walked.scannedVerdict), why);
  }
  std::vector<uint8_t> content;
  std::string error;
  // walked.size is at most kCheckedBytes here, as VerdictOfLayout answers for larger files, so the
  // whole file is read.
  if (!ReadLaidOut(*results.device, layout, walked.size, &content, &error)) {
    return {FileCondition::Corrupt, error};
  }
  const FormatCheck check = CheckFileFormat(ByteSpan(content));
  return VerdictOfCheck(check.verdict, check.why);
}

CFileConditions::CFileConditions(CResultsModel& model) : m_model(model) {
  const ScanSession& session = model.Session();
  // Slot i is found file i; every slot starts at zero, which is Pending, and every m_why entry
  // starts at 0, the empty text.
  for (size_t i = 0; i < session.foundFiles.size(); ++i) m_subjects.push_back({i});
  m_slots = std::vector<std::atomic<uint8_t>>(m_subjects.size());
  m_why.resize(m_subjects.size());
  OrderByPlace();
}

// Files whose condition the walk already knows cost no read; the rest are
// read in the order their first clusters lie on the disk, so that a hard
// disk is read once from start to end rather than back and forth.
void CFileConditions::OrderByPlace() {
  const ScanSession& session = m_model.Session();
  auto placeOf = [&](size_t slot) -> uint64_t {
    const Subject& subject = m_subjects[slot];
    const FoundFile& found = session.foundFiles[subject.foundIndex];
    // Files the walk did not read sort last, at UINT64_MAX; resident files, and files whose runs
    // all have a negative lcn, come first at 0. Others go by their first run with a cluster, plus
    // one, so lcn 0 sorts at 1, after resident files.
    if (found.walked == 0 || found.walked > session.walkedData.size()) return UINT64_MAX;
    const WalkedData& walked = session.walkedData[found.walked - 1];
    if (walked.Resident()) return 0;
    for (uint32_t i = 0; i < walked.runCount; ++i) {
      const tagDataRun_Entry& run = session.walkedRuns[walked.firstRun + i];
      if (run.lcn >= 0) return static_cast<uint64_t>(run.lcn) + 1;
    }
    return 0;
  };
  std::vector<uint64_t> places(m_subjects.size());
  m_order.resize(m_subjects.size());
  for (size_t slot = 0; slot < m_order.size(); ++slot) {
    m_order[slot] = static_cast<uint32_t>(slot);
    places[slot] = placeOf(slot);
  }
  // Stable, so files at one place keep the found order.
  std::stable_sort(m_order.begin(), m_order.end(), [&](uint32_t a, uint32_t b) { return places[a] < places[b]; });
}

CFileConditions::~CFileConditions() { Stop(); }

void CFileConditions::Start() {
  // Never a second thread, and none at all when every slot is known.
  if (m_thread.joinable() || Finished()) return;
  m_thread = std::thread([this] { Work(); });
}

void CFileConditions::RunHere() {
  // Waits for the thread's pass, then works what is left here; slots already known cost nothing.
  if (m_thread.joinable()) m_thread.join();
  Work();
}

void CFileConditions::Stop() {
  // The flag is looked at between files, so the file in hand is finished. It is cleared after the
  // join, so a later Start goes on from the slots still pending.
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  m_stop = false;
}

namespace {
// A slot's value while a thread works it out.
constexpr uint8_t kWorking = 0xFF;
}  // namespace

void CFileConditions::PrepareAllocation() {
  // The first caller reads the allocation, under the read lock; any other caller waits for it.
  // When the file system gives no allocation, m_used stays empty and no file's clusters are
  // checked.
  std::call_once(m_allocationRead, [this] {
    ScanSession& session = m_model.Session();
    std::lock_guard<std::mutex> lock(session.readLock);
    const FileSystemEntry* system = session.fileSystemEntry;
    if (system != nullptr && system->allocation != nullptr) {
      const std::optional<ClusterAllocation> allocation = system->allocation(session);
      if (!allocation) return;
      m_clusterLimit = allocation->clusterCount;
      m_clusterSize = allocation->clusterSize;
      m_used = allocation->used;
    } else if (session.volumeAccess && session.volumeAccess->KeepsAllocation()) {
      CVolumeAccess* access = session.volumeAccess.get();
      m_clusterLimit = access->GetClusterCount();
      m_used = [access](uint64_t cluster) { return access->IsClusterUsed(cluster); };
    }
  });
}

ConditionVerdict CFileConditions::AssessSubject(const Subject& subject) {
  ScanSession& session = m_model.Session();
  // One file at a time, so that a preview waits for one file at most.
  std::lock_guard<std::mutex> lock(session.readLock);
  // The unreadable count before, to tell afterwards whether this file's reads hit bad sectors.
  const uint64_t before = session.reader ? session.reader->UnreadableCount() : 0;
  ConditionVerdict verdict;
  const FoundFile& found = session.foundFiles[subject.foundIndex];
  const FileSystemEntry* system = session.fileSystemEntry;
  // found.walked is one-based; 0 means the walk did not read the file.
  if (found.walked != 0 && found.walked <= session.walkedData.size() && system != nullptr && system->walkedLayout != nullptr) {
    // What the walk read: no second read of the record.
    verdict = AssessWalked(session, session.walkedData[found.walked - 1], m_used, m_clusterLimit);
  } else if (std::shared_ptr<CDelFile> file = m_model.MakeRecoverable(found)) {
    verdict = AssessFile(*file, found.size, m_used, m_clusterLimit, m_clusterSize);
  } else {
    verdict = ConditionVerdict{FileCondition::Unknown, Said(ReasonCode::CannotReadBack)};
  }
  // Sectors that failed were read as zeros: the content seen is not the file's.
  if (session.reader && session.reader->UnreadableCount() > before) {
    verdict = {FileCondition::Corrupt, Said(ReasonCode::UnreadableSectors, {session.reader->DescribeUnreadableSince(before)})};
  }
  return verdict;
}

FileCondition CFileConditions::Ensure(size_t slot) {
  if (slot >= m_slots.size()) return FileCondition::Pending;
  uint8_t expected = static_cast<uint8_t>(FileCondition::Pending);
  // Only the thread whose exchange turns Pending into the working mark assesses the slot; for a
  // slot already known the exchange fails, and the slot is only loaded.
  if (m_slots[slot].compare_exchange_strong(expected, kWorking)) {
    PrepareAllocation();
    const ConditionVerdict verdict = AssessSubject(m_subjects[slot]);
    {
      std::lock_guard<std::mutex> lock(m_whyLock);
      // Most files share a few reasons: looked up before a new one is stored.
      auto it = m_whyIndex.find(verdict.why);
      if (it == m_whyIndex.end()) {
        it = m_whyIndex.emplace(verdict.why, static_cast<uint32_t>(m_whyTexts.size())).first;
        m_whyTexts.push_back(verdict.why);
      }
      // m_why is set before the slot's store below, so whoever sees the condition finds its
      // reason.
      m_why[slot] = it->second;
    }
    m_slots[slot].store(static_cast<uint8_t>(verdict.condition));
    // Each slot is counted once, by the one thread that claimed it, so Finished holds once every
    // slot is known.
    ++m_known;
    return verdict.condition;
  }
  // Another thread has it: one file's check is short.
  while (m_slots[slot].load() == kWorking) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return Load(slot);
}

void CFileConditions::Work() {
  for (size_t i = 0; i < m_order.size() && !m_stop; ++i) Ensure(m_order[i]);
}

FileCondition CFileConditions::Load(size_t slot) const {
  if (slot >= m_slots.size()) return FileCondition::Pending;
  const uint8_t value = m_slots[slot].load();
  // A slot being worked on reads as Pending to callers.
  return value == kWorking ? FileCondition::Pending : static_cast<FileCondition>(value);
}

size_t CFileConditions::SlotOfRow(const FileRow& row) const {
  // A row without a found index, or with one past the list, gives SIZE_MAX, which Load and Ensure
  // answer with Pending.
  return row.foundIndex && *row.foundIndex < m_model.Session().foundFiles.size() ? *row.foundIndex : SIZE_MAX;
}

FileCondition CFileConditions::OfFound(size_t index) const {
  return index < m_model.Session().foundFiles.size() ? Load(index) : FileCondition::Pending;
}

FileCondition CFileConditions::OfRow(const FileRow& row) const { return Load(SlotOfRow(row)); }

FileCondition CFileConditions::EnsureFound(size_t index) {
  return index < m_model.Session().foundFiles.size() ? Ensure(index) : FileCondition::Pending;
}

FileCondition CFileConditions::EnsureRow(const FileRow& row) { return Ensure(SlotOfRow(row)); }

std::string CFileConditions::WhyOfRow(const FileRow& row) const { return WhyOfSlot(SlotOfRow(row)); }

std::string CFileConditions::WhyOfFound(size_t index) const {
  return WhyOfSlot(index < m_model.Session().foundFiles.size() ? index : SIZE_MAX);
}

std::string CFileConditions::WhyOfSlot(size_t slot) const {
  // Pending slots, the working mark and slots out of range all return before m_why is indexed.
  if (Load(slot) == FileCondition::Pending) return {};
  std::lock_guard<std::mutex> lock(m_whyLock);
  return m_whyTexts[m_why[slot]];
}
