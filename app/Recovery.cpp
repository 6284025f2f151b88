/*
 * Copies checked found files out to a folder tree below the user's target, refusing any target on
 * the drive being scanned, and sums the run up in a CSV report and a summary text. Each entry
 * point (RecoverChecked, RecoverRows, RecoverOne) first calls BeginRun to reset the per-run state,
 * then IsRefused, then MakeRoot where a root is needed. RecoverLevel walks the results tree,
 * making one folder per node that holds a checked file, and RecoverNode hands each checked file to
 * WriteFile. WriteFile picks a free name from m_usedNames and m_nextNumber and writes through
 * RecoverFile under the session's read lock. A target fault reported through NoteFailure sets
 * stopped, so Ended() halts the walk; NoteNotAttempted then lists the checked files never reached,
 * and FinishReport writes the CSV into the root.
 */
#include "app/Recovery.h"

#include "app/ReasonTexts.h"
#include "app/FileRows.h"
#include "app/PathNames.h"
#include "platform/FileDigest.h"
#include "platform/FileOutput.h"
#include "platform/Reason.h"

// FinishReport tries this name through CandidateName from 1 upwards, so an existing file of this
// name is never replaced.
const char* const kRecoveryReportName = "恢复报告.csv";
// Ten columns, matching the ten fields each row of WriteRecoveryReport writes, left-out rows
// included; the two must be changed together.
const char* const kReportHeadings = "目录,文件名,大小,状态,结果,SHA-256,MD5,保存为,状态说明,目录项中的名字";

const char* const CRecovery::kRefusalText = "不能保存到此盘,请选择另外一个盘保存数据!";

CRecovery::CRecovery(CResultsModel& model) : m_model(model) {}

namespace {
// The folder below the user's that a recovery run writes into.
std::string RootFolderName(char driveLetter) { return std::string(1, driveLetter) + "盘恢复的文件"; }
}  // namespace

// True only when path lies on the selected drive; disk receives that drive's name for the message,
// and the report is marked refused.
bool CRecovery::IsRefused(const std::string& path, RecoveryReport* report) const {
  std::string disk;
  if (!IsPathOnDrive(path, m_model.Session().selectedDrive, &disk)) return false;
  report->refused = true;
  report->refusalText = std::string(kRefusalText) + "\n(" + disk + " is the disk being scanned)";
  return true;
}

namespace {
// A folder full of earlier recoveries still has free names; beyond this many, something is wrong.
constexpr unsigned kMaxCandidates = 10000;

// Where the last separator of a path is; npos for a bare name.
size_t LastSeparator(const std::string& path) { return path.find_last_of(kPathSeparator == '\\' ? "\\/" : "/"); }

// For "D:\out\a.jpg" this gives "D:\out"; a bare name gives an empty folder, which JoinPath then
// treats as no folder at all.
std::string FolderOf(const std::string& path) {
  const size_t separator = LastSeparator(path);
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

// For a bare name npos + 1 wraps to 0, so the whole string is returned.
std::string NameOf(const std::string& path) { return path.substr(LastSeparator(path) + 1); }

// A folder already ending in the separator, such as a drive root, is not given a second one.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == kPathSeparator ? folder + name : folder + kPathSeparator + name;
}
}  // namespace

// None gives an empty string, and any fault not listed falls to the general write failure text.
const char* WriteFaultText(WriteFault fault) {
  switch (fault) {
    case WriteFault::None: return "";
    case WriteFault::SourceRead: return "无法读取被扫描的盘";
    case WriteFault::Overwritten: return "文件的数据已被其他文件覆盖";
    case WriteFault::Encrypted: return "文件已加密, 没有用户的密钥无法恢复";
    case WriteFault::Unsupported: return "这个版本无法读取这种文件的数据";
    case WriteFault::Exists: return "目标位置已有同名文件";
    case WriteFault::NameTooLong: return "文件名太长";
    case WriteFault::TargetFull: return "目标盘空间不足";
    case WriteFault::TargetFailing: return "目标盘无法写入";
    default: return "无法写入目标";
  }
}

// The session's read lock is held for the whole write, so no other read of the scanned device
// interleaves with it. The reader's unreadable count, taken before and compared after, tells
// whether this file met sectors that could not be read. Without a reader, before stays 0 and that
// check is skipped.
bool CRecovery::RecoverFile(CDelFile& file, const std::string& path, std::string* reason, WriteFault* fault) {
  std::lock_guard<std::mutex> lock(m_model.Session().readLock);
  const std::shared_ptr<CResilientDevice>& reader = m_model.Session().reader;
  const uint64_t before = reader ? reader->UnreadableCount() : 0;
  if (!file.RecoverTo(path, reason, fault)) return false;
  // The file is written whole, with zeros where sectors could not be read,
  // but it is not a good recovery and is not counted as one.
  if (reader && reader->UnreadableCount() > before) {
    *reason = Said(ReasonCode::UnreadableSectorsZeroed, {reader->DescribeUnreadableSince(before)});
    *fault = WriteFault::SourceRead;
    return false;
  }
  return true;
}

// Each failure is kept twice, with its reason in English and in Chinese. Only the first target
// fault sets stopReason, because stopped is set at that point.
void CRecovery::NoteFailure(const std::string& name, WriteFault fault, const std::string& reason) {
  ++m_report.failed;
  m_report.failures.push_back(name + ": " + WriteFaultText(fault) + " (" + ReasonInEnglish(reason) + ")");
  m_report.failuresInChinese.push_back(name + ": " + WriteFaultText(fault) + " (" + ReasonInChinese(reason) + ")");
  if (IsTargetFault(fault) && !m_report.stopped) {
    m_report.stopped = true;
    m_report.stopReason = WriteFaultText(fault);
  }
}

// Numbered candidates are tried from 1. Only Exists moves on to the next number; any other fault,
// or running out of numbers, notes one failure under the unnumbered name and returns empty.
std::string CRecovery::MakeFolder(const std::string& parent, const std::string& name) {
  const std::string safe = SafePathName(name);
  std::string reason;
  WriteFault fault = WriteFault::None;
  for (unsigned n = 1; n <= kMaxCandidates; ++n) {
    const std::string path = JoinPath(parent, CandidateName(safe, n));
    fault = WriteFault::None;
    if (CreateFolder(path, &reason, &fault)) return path;
    if (fault != WriteFault::Exists) break;
  }
  NoteFailure(JoinPath(parent, safe), fault, reason);
  return {};
}

// For drive letter 'E' the root is "E盘恢复的文件" in targetFolder, or a numbered name when that one is
// taken.
bool CRecovery::MakeRoot(const std::string& targetFolder) {
  m_report.rootPath = MakeFolder(targetFolder, RootFolderName(m_model.Session().selectedDrive));
  return !m_report.rootPath.empty();
}

// Sums CheckedFileCountOfNode over every node of the tree.
size_t CRecovery::CheckedFileCount(const CResultsModel& model) {
  size_t count = 0;
  for (const CTreeNode* node : model.Tree().AllNodes()) count += model.CheckedFileCountOfNode(node);
  return count;
}

// insert returns false once a node is already in the set; its ancestors were added with it, so the
// climb stops there.
std::set<const CTreeNode*> CRecovery::NodesWithCheckedFiles(const CResultsModel& model) {
  std::set<const CTreeNode*> nodes;
  for (const CTreeNode* node : model.Tree().AllNodes()) {
    if (model.CheckedFileCountOfNode(node) == 0) continue;
    // Up to the drive, or to a node already marked with all above it.
    const CTreeNode* up = node;
    while (up != nullptr && nodes.insert(up).second) up = up->parent;
  }
  return nodes;
}

// Only the last entry is looked at. WriteFile adds exactly one entry whenever it tries a file, so
// an unchanged size means the file was not tried.
bool CRecovery::WrittenSince(size_t filesBefore) const {
  return m_report.files.size() > filesBefore && m_report.files.back().written;
}

// The condition filter is not reset here and carries over from run to run; m_withChecked is set by
// RecoverChecked alone.
void CRecovery::BeginRun(const RecoveryProgress& progress) {
  m_report = RecoveryReport{};
  m_progress = progress;
  m_usedNames.clear();
  m_nextNumber.clear();
  m_cameToFound.clear();
}

// The root is made only after the refusal check and the check that something is checked, so a run
// that writes nothing leaves no folder behind.
RecoveryReport CRecovery::RecoverChecked(const std::string& targetFolder, const RecoveryProgress& progress) {
  BeginRun(progress);
  if (IsRefused(targetFolder, &m_report)) return m_report;
  const CTreeNode* drive = m_model.Tree().GetDriveNode();
  m_withChecked = NodesWithCheckedFiles(m_model);
  // Nothing is created for a run that would write nothing.
  if (drive == nullptr || m_withChecked.count(drive) == 0) {
    m_report.nothingChecked = true;
    return m_report;
  }
  // A root that cannot be made has already been noted as a failure; no files are written and no
  // report is made.
  if (!MakeRoot(targetFolder)) return m_report;
  RecoverLevel(drive, m_report.rootPath, 0);
  // Every checked file is accounted for: those the run never came to too.
  if (Ended()) NoteNotAttempted(drive, 0);
  FinishReport();
  return m_report;
}

// Rows whose file is null are passed over without an entry, and every row is written straight into
// the root rather than into its tree path.
RecoveryReport CRecovery::RecoverRows(const std::vector<FileRow>& rows,
                                      const std::string& targetFolder,
                                      const RecoveryProgress& progress) {
  BeginRun(progress);
  if (IsRefused(targetFolder, &m_report)) return m_report;
  if (rows.empty()) {
    m_report.nothingChecked = true;
    return m_report;
  }
  if (!MakeRoot(targetFolder)) return m_report;
  for (const FileRow& row : rows) {
    if (row.file == nullptr) continue;
    // Worked out now when the background has not come to it yet.
    const FileCondition condition = m_model.Conditions().EnsureRow(row);
    // A row of a found file takes the name NameToWrite gives that file; any other row keeps the
    // name it shows.
    const std::string name = row.foundIndex ? NameToWrite(m_model.Session().foundFiles[*row.foundIndex]) : row.name;
    const RecoveredFile entry{row.folder, name, row.size, condition, {}, false, {}, {}, m_model.Conditions().WhyOfRow(row),
                              row.storedName};
    if (!Wanted(entry)) continue;
    const uint64_t utcTime = row.foundIndex ? m_model.Session().foundFiles[*row.foundIndex].utcTime : 0;
    const size_t before = m_report.files.size();
    WriteFile(*row.file, m_report.rootPath, entry, utcTime);
    if (WrittenSince(before)) m_model.NoteRecovered(row);
    if (Ended()) break;
  }
  FinishReport();
  return m_report;
}

// There is no progress callback, so this run cannot be cancelled, and FinishReport is not called,
// so a single file gets no CSV report.
RecoveryReport CRecovery::RecoverOne(CDelFile& file, const std::string& path, uint64_t utcTime) {
  BeginRun({});
  if (IsRefused(path, &m_report)) return m_report;
  const std::string folder = FolderOf(path);
  m_report.rootPath = folder;
  // The chosen name is kept as it is; only a clash makes it "name (2)".
  WriteFile(file, folder, {"", NameOf(path), 0, FileCondition::Pending, {}, false, {}, {}, {}, {}}, utcTime, false);
  return m_report;
}

// Depth is capped at kMaxDepth. Children holding no checked file get no folder, and a child whose
// folder cannot be made is passed over along with everything below it.
void CRecovery::RecoverLevel(const CTreeNode* node, const std::string& path, int depth) {
  if (Ended() || depth > CFolderTree::kMaxDepth) return;
  RecoverNode(node, path);
  for (const auto& child : node->children) {
    if (Ended()) return;
    if (m_withChecked.count(child.get()) == 0) continue;
    const std::string folder = MakeFolder(path, child->caption);
    if (folder.empty()) continue;
    RecoverLevel(child.get(), folder, depth + 1);
  }
}

// m_cameToFound records each found file this walk dealt with, so that NoteNotAttempted lists only
// the ones it never reached.
void CRecovery::RecoverNode(const CTreeNode* node, const std::string& path) {
  const std::string treePath = CFolderTree::PathOf(node);
  CFileConditions& conditions = m_model.Conditions();
  ScanSession& session = m_model.Session();
  for (size_t i : m_model.FilesOfNode(node)) {
    const FoundFile& found = session.foundFiles[i];
    // A file whose named twin is checked is passed over, so the same data is not written twice.
    if (!found.checked || m_model.NamedTwinChecked(i)) continue;
    std::shared_ptr<CDelFile> file = m_model.MakeRecoverable(found);
    if (!file) {
      m_cameToFound.insert(i);
      continue;
    }
    const FileCondition condition = conditions.EnsureFound(i);
    const RecoveredFile row{treePath, NameToWrite(found), found.size, condition, {}, false, {}, {}, conditions.WhyOfFound(i),
                            m_model.StoredNameOf(found)};
    if (m_model.HiddenFound(i)) {
      LeaveOutHidden(row);
      m_cameToFound.insert(i);
      continue;
    }
    const size_t before = m_report.files.size();
    // WriteFile returns false only when the run is cancelled before that file is tried, so such a
    // file stays out of m_cameToFound and is later listed as not attempted. A file Wanted rejects
    // already has its left-out entry and counts as come to.
    if (!Wanted(row) || WriteFile(*file, path, row, found.utcTime)) m_cameToFound.insert(i);
    if (WrittenSince(before)) m_model.NoteRecoveredFound(i);
    if (Ended()) return;
  }
}

// Ticked, then hidden as overwritten: what the user no longer sees is not written, but is in the report.
void CRecovery::LeaveOutHidden(const RecoveredFile& entry) {
  ++m_report.skipped;
  m_report.leftOut.push_back(entry);
  m_report.leftOut.back().reason = Said(ReasonCode::HiddenAsOverwritten);
}

// With an empty filter every file is wanted; otherwise a file not in the list is counted as
// skipped and kept in leftOut with a reason naming its condition.
bool CRecovery::Wanted(const RecoveredFile& entry) {
  if (m_conditionFilter.empty()) return true;
  for (FileCondition wanted : m_conditionFilter) {
    if (wanted == entry.condition) return true;
  }
  ++m_report.skipped;
  m_report.leftOut.push_back(entry);
  m_report.leftOut.back().reason = std::string("状态为") + ConditionCaption(entry.condition) + ", 不在要恢复的状态中";
  return false;
}

// Goes down only into children that hold a checked file, with the same depth cap as RecoverLevel;
// the reason given depends on whether the run was cancelled or stopped.
void CRecovery::NoteNotAttempted(const CTreeNode* node, int depth) {
  if (depth > CFolderTree::kMaxDepth) return;
  const std::string treePath = CFolderTree::PathOf(node);
  const char* why = m_report.cancelled ? "已取消, 没有尝试恢复" : "恢复已停止, 没有尝试恢复";
  CFileConditions& conditions = m_model.Conditions();
  const auto note = [&](RecoveredFile entry) {
    entry.reason = why;
    m_report.leftOut.push_back(std::move(entry));
    ++m_report.notAttempted;
  };
  const ScanSession& session = m_model.Session();
  for (size_t i : m_model.FilesOfNode(node)) {
    const FoundFile& found = session.foundFiles[i];
    if (!found.checked || m_cameToFound.count(i) != 0 || m_model.NamedTwinChecked(i)) continue;
    note({treePath, NameToWrite(found), found.size, conditions.OfFound(i), {}, false, {}, {}, conditions.WhyOfFound(i),
          m_model.StoredNameOf(found)});
  }
  for (const auto& child : node->children) {
    if (m_withChecked.count(child.get()) != 0) NoteNotAttempted(child.get(), depth + 1);
  }
}

bool CRecovery::WriteFile(CDelFile& file, const std::string& folder, RecoveredFile entry, uint64_t utcTime,
                          bool makeSafe) {
  // Two files of one name in one folder both survive, and so does whatever
  // was there before: each later one takes the next free name.
  std::set<std::string>& used = m_usedNames[folder];
  // Names from the disk pass through SafePathName; a name the user chose is used as given.
  const std::string safe = makeSafe ? SafePathName(entry.name) : entry.name;
  // Many files of one name go on from the last number given, not from 1 each time.
  unsigned& next = m_nextNumber[folder + kPathSeparator + safe];
  // A value of 0 means the map has just created the entry, and numbering starts at 1.
  if (next == 0) next = 1;
  bool told = false;
  // Preset to Exists, so that a search in which every candidate is already used in this run ends
  // as EveryNameTaken without any write.
  entry.fault = WriteFault::Exists;
  // The window holds kMaxCandidates numbers from next; with next at 3 it tries 3 to 10002.
  for (unsigned n = next; n < next + kMaxCandidates; ++n) {
    const std::string chosen = CandidateName(safe, n);
    if (used.count(chosen) != 0) continue;
    const std::string path = JoinPath(folder, chosen);
    // Progress is told once per file, with the first free path, before anything is written; a
    // false answer cancels the run and returns without adding an entry.
    if (!told) {
      told = true;
      if (m_progress && !m_progress(path, m_report)) {
        m_report.cancelled = true;
        return false;
      }
    }
    entry.path = path;
    entry.fault = WriteFault::None;
    entry.reason.clear();
    const bool written = RecoverFile(file, path, &entry.reason, &entry.fault);
    // A name already present on disk moves on to the next number. Success or any other fault ends
    // the search, and next is set just past the number used.
    if (written || entry.fault != WriteFault::Exists) {
      next = n + 1;
      break;
    }
  }
  if (entry.fault == WriteFault::Exists) {
    // The reason names the last candidate of the window, next + kMaxCandidates - 1.
    entry.reason = Said(ReasonCode::EveryNameTaken, {CandidateName(safe, next + kMaxCandidates - 1)});
  }
  // The name is marked as used even when the write failed, so no later file of this run tries that
  // path again.
  if (!entry.path.empty()) used.insert(NameOf(entry.path));
  if (entry.fault == WriteFault::None && !entry.path.empty()) {
    ++m_report.written;
    m_report.bytesWritten += entry.size;
    entry.written = true;
    // A file is counted as renamed when its name differs from the safe name; only the first such
    // name is kept for the summary.
    if (NameOf(entry.path) != safe) {
      if (m_report.renamed++ == 0) m_report.firstRenamed = NameOf(entry.path);
    }
    // The modification time is set only when one is known, since 0 means none.
    if (utcTime != 0) SetFileModificationTime(entry.path, utcTime);
  } else {
    // A file cut short by a full or failing target would pass for recovered: it goes.
    if (IsTargetFault(entry.fault)) RemoveFile(entry.path);
    NoteFailure(entry.path.empty() ? entry.name : entry.path, entry.fault, entry.reason);
  }
  m_report.files.push_back(std::move(entry));
  // True means the file was tried and has an entry, written or not.
  return true;
}

// Only the root's names used in this run are skipped. The search stops at the first failure other
// than Exists, leaving reportError set for the summary.
void CRecovery::FinishReport() {
  // A recovered file of the report's name, or an earlier run's report, keeps its own: the report takes another.
  const std::set<std::string>& used = m_usedNames[m_report.rootPath];
  for (unsigned n = 1; n <= kMaxCandidates; ++n) {
    const std::string name = CandidateName(kRecoveryReportName, n);
    if (used.count(name) != 0) continue;
    const std::string path = JoinPath(m_report.rootPath, name);
    WriteFault fault = WriteFault::None;
    m_report.reportError.clear();
    if (WriteRecoveryReport(m_report, path, &m_report.reportError, &fault)) {
      m_report.reportPath = path;
      return;
    }
    if (fault != WriteFault::Exists) return;
  }
}

namespace {

// Where a file went, below the recovery root: the name the target could hold.
std::string WrittenAs(const std::string& path, const std::string& root) {
  // Strips the root and the separator after it: with root "D:\R", the path "D:\R\docs\a.txt" gives
  // "docs\a.txt". A path not below the root is given whole.
  if (!root.empty() && path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0) {
    return path.substr(root.size() + 1);
  }
  return path;
}

// A field is quoted only when it holds a comma, a quote, CR or LF, and each quote inside is
// doubled, so a"b becomes "a""b".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

}  // namespace

// Files that were tried come first, then the ones left out, so every checked file appears once.
bool WriteRecoveryReport(const RecoveryReport& report, const std::string& path, std::string* error, WriteFault* fault) {
  // A byte order mark, so that spreadsheets read the Chinese as UTF-8.
  std::string text = "\xEF\xBB\xBF" + std::string(kReportHeadings) + "\r\n";
  for (const RecoveredFile& file : report.files) {
    FileDigests digests;
    std::string result = file.written ? "已恢复"
                                      : "失败: " + std::string(WriteFaultText(file.fault)) + " (" +
                                            ReasonInChinese(file.reason) + ")";
    std::string why;
    // What was written, read back: a failed file keeps what reached the disk.
    const bool digested = DigestFile(file.path, &digests, &why);
    // A file that was written but cannot be read back has its result replaced, so it does not show
    // as recovered.
    if (file.written && !digested) result = "已写入, 但无法读回 (" + ReasonInChinese(why) + ")";
    text += CsvField(file.treePath) + "," + CsvField(file.name) + "," + std::to_string(file.size) + "," +
            ConditionCaption(file.condition) + "," + CsvField(result) + "," + digests.sha256 + "," + digests.md5 +
            "," + CsvField(WrittenAs(file.path, report.rootPath)) + "," +
            CsvField(file.conditionWhy.empty() ? std::string() : ReasonInChinese(file.conditionWhy)) + "," +
            CsvField(file.storedName) + "\r\n";
  }
  // Left-out rows were never written, so their digest and written-as columns stay empty.
  for (const RecoveredFile& file : report.leftOut) {
    text += CsvField(file.treePath) + "," + CsvField(file.name) + "," + std::to_string(file.size) + "," +
            ConditionCaption(file.condition) + "," + CsvField("未恢复: " + ReasonText(file.reason, ReasonLanguage::Chinese)) + ",,,," +
            CsvField(file.conditionWhy.empty() ? std::string() : ReasonInChinese(file.conditionWhy)) + "," +
            CsvField(file.storedName) + "\r\n";
  }
  return WriteTextFile(path, text, error, fault);
}

std::string RecoverySummaryText(const RecoveryReport& report, size_t failuresShown) {
  // Refusal and nothing checked give their own text alone, without any counts.
  if (report.refused) return report.refusalText;
  if (report.nothingChecked) return "没有选中要恢复的文件";
  std::string text;
  if (report.cancelled) {
    text = "已取消";
  } else if (report.stopped) {
    text.assign("恢复已停止: ").append(report.stopReason);
  } else if (report.failed == 0) {
    text = "恢复完成";
  } else {
    // "Done" alone would pass failed files off as recovered.
    text = report.written == 0 ? "恢复失败" : "恢复完成, 部分文件失败";
  }
  text.append("\n\n已恢复 ").append(std::to_string(report.written)).append(" 个文件, 共 ");
  text.append(FormatSize(report.bytesWritten));
  if (report.failed != 0) {
    text.append("\n").append(std::to_string(report.failed)).append(" 个文件失败:");
    const std::vector<std::string>& failures = report.failuresInChinese;
    // At most failuresShown failures are listed, followed by "......" when there are more.
    for (size_t i = 0; i < failures.size() && i < failuresShown; ++i) text.append("\n").append(failures[i]);
    if (failures.size() > failuresShown) text += "\n......";
  }
  if (report.renamed != 0) {
    // Nothing at the target is replaced: a name in use gives the new file another one, which the user must know.
    text.append("\n").append(std::to_string(report.renamed)).append(" 个文件的名字在目标文件夹中已被占用, 另存为新名字 (如 \"");
    text.append(report.firstRenamed).append("\")");
  }
  if (report.skipped != 0) text.append("\n").append(std::to_string(report.skipped)).append(" 个文件因状态未恢复");
  if (report.notAttempted != 0) {
    text.append("\n").append(std::to_string(report.notAttempted)).append(" 个选中的文件没有尝试恢复");
  }
  // Where the files went, where the report is, or why it could not be written, each only when
  // there is one.
  if (!report.rootPath.empty()) text.append("\n\n恢复到: ").append(report.rootPath);
  if (!report.reportPath.empty()) text.append("\n恢复报告: ").append(report.reportPath);
  if (!report.reportError.empty()) text.append("\n恢复报告无法写入: ").append(ReasonInChinese(report.reportError));
  return text;
}
