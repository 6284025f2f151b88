/*
 * Tests for the recovery wizard's supporting logic, run without any window: step order,
 * cross-thread updates, scan timing, closing questions, drive and hex rows, recovery summaries,
 * reason texts, progress texts, captions, resize rules and the rich list. ScriptedSteps answers
 * each wizard step from a fixed script and appends one letter per step to `ran`, so a whole run
 * can be compared with a string such as "MDPR". JobQueue stands in for the user-interface thread:
 * CSentUpdates posts jobs into it from a scan thread, and the test runs them. The RichListLogic
 * fixture gives CRichListModel a fake text measure and records each notification it sends, in
 * order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/ClosingQuestion.h"
#include "app/DriveRows.h"
#include "app/HexRows.h"
#include "app/ReasonTexts.h"
#include "app/Recovery.h"
#include "app/ScanClock.h"
#include "app/ScanProgressTexts.h"
#include "app/SentUpdates.h"
#include "app/Wizard.h"
#include "uimodel/ResizeRules.h"
#include "uimodel/RichListModel.h"
#include "uimodel/TextBlockCaption.h"

namespace {

// Steps that answer from a script and record what ran.
class ScriptedSteps : public IWizardSteps {
 public:
  // The drive answers are consumed one per call, so a list such as {kIdBack, kIdOk} scripts a user
  // who goes back once and then continues.
  ScriptedSteps(int mode, std::vector<int> drives, int progress, bool showPartial, int startOvers)
      : m_mode(mode), m_drives(std::move(drives)), m_progress(progress), m_showPartial(showPartial),
        m_startOvers(startOvers) {}
  // The comma operator appends "M" to the record first and then returns the scripted answer.
  int RunModeDialog() override { return ran += "M", m_mode; }
  // Returns the front answer and drops it only while more than one remains, so the last answer
  // repeats for every further call. For {kIdOk, kIdCancel} the first call gives Ok and every later
  // call gives Cancel. The list must not be empty, since front() is read unguarded.
  int RunDriveDialog() override {
    ran += "D";
    const int result = m_drives.front();
    // Keeping the last entry lets a one-element script serve any number of returns to the drive
    // step.
    if (m_drives.size() > 1) m_drives.erase(m_drives.begin());
    return result;
  }
  int RunProgressDialog() override { return ran += "P", m_progress; }
  bool OfferPartialResults() override { return ran += "?", m_showPartial; }
  // The post-decrement compares the old count, so startOvers 1 makes the first results window
  // return true (the user starts over) and every later one false.
  bool RunResultsWindow() override { return ran += "R", m_startOvers-- > 0; }
  void StartOver() override { ran += "S"; }
  // The letters of every step called, in call order: M mode, D drive, P progress, ?
  // partial-results offer, R results, S start over.
  std::string ran;

 private:
  int m_mode;
  std::vector<int> m_drives;
  int m_progress;
  bool m_showPartial;
  int m_startOvers;  // results windows left whose user goes back to the mode step
};

// One row of the sequence table: the scripted answers, and in `ran` the exact letters the wizard
// must produce from them.
struct SequenceCase {
  const char* what;
  int mode;
  std::vector<int> drives;
  int progress;
  bool showPartial;
  const char* ran;
  int startOvers = 0;
};

// Lets gtest print a failing case by its `what` text instead of a dump of its bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.what; }

class WizardSequence : public ::testing::TestWithParam<SequenceCase> {};

// Besides the letters, the outcome's resultsWindowRan flag must agree with whether an "R" was
// recorded, so the two can never drift apart.
TEST_P(WizardSequence, RunsTheStepsTheResultsLeadTo) {
  const SequenceCase& c = GetParam();
  ScriptedSteps steps(c.mode, c.drives, c.progress, c.showPartial, c.startOvers);
  const WizardOutcome outcome = RunWizardSequence(steps);
  EXPECT_EQ(steps.ran, c.ran);
  EXPECT_EQ(outcome.resultsWindowRan, steps.ran.find('R') != std::string::npos);
}

// Each row names its instance after `what`. Reading "back_to_the_mode_twice": drive answers Back,
// Back, Ok give MD, MD, then MD followed by the scan and results, "MDMDMDPR". A drive result of -1
// goes straight to results without a scan, a mode result of 0 carries on like Ok, and with one
// start-over the results window is followed by S and a second full run.
INSTANTIATE_TEST_SUITE_P(
    Table, WizardSequence,
    ::testing::Values(SequenceCase{"mode_cancelled", kIdCancel, {kIdOk}, kIdOk, false, "M"},
                      SequenceCase{"drive_cancelled", kIdOk, {kIdCancel}, kIdOk, false, "MD"},
                      SequenceCase{"scan_cancelled", kIdOk, {kIdOk}, kIdCancel, false, "MDP?"},
                      SequenceCase{"scan_cancelled_found_files_shown", kIdOk, {kIdOk}, kIdCancel, true, "MDP?R"},
                      SequenceCase{"whole_run", kIdOk, {kIdOk}, kIdOk, false, "MDPR"},
                      SequenceCase{"back_to_the_mode_twice", kIdOk, {kIdBack, kIdBack, kIdOk}, kIdOk, false,
                                   "MDMDMDPR"},
                      SequenceCase{"back_then_cancel", kIdOk, {kIdBack, kIdCancel}, kIdOk, false, "MDMD"},
                      SequenceCase{"drive_dialog_failed", kIdOk, {-1}, kIdOk, false, "MDR"},
                      SequenceCase{"mode_other_result_goes_on", 0, {kIdOk}, kIdOk, false, "MDPR"},
                      SequenceCase{"nothing_found_then_another_scan", kIdOk, {kIdOk}, kIdOk, false, "MDPRSMDPR", 1},
                      SequenceCase{"nothing_found_then_cancelled", kIdOk, {kIdOk, kIdCancel}, kIdOk, false,
                                   "MDPRSMD", 1},
                      // A saved scan opened in the mode step: its results, no drive step, no scan.
                      SequenceCase{"saved_scan_opened", kIdOpenSaved, {kIdOk}, kIdOk, false, "MR"}),
    [](const auto& info) { return std::string(info.param.what); });

// A user-interface thread of our own: a queue of jobs run by the test.
class JobQueue {
 public:
  // Called from whichever thread sends an update, so the push is made under the lock.
  void Post(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.push_back(std::move(job));
  }
  // Takes the oldest job under the lock but runs it after releasing it, so a job may itself call
  // Post without locking the mutex twice. Returns false only when the queue is empty.
  bool RunOne() {
    std::function<void()> job;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_jobs.empty()) return false;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    job();
    return true;
  }

 private:
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_jobs;
};

// The scan thread's Send must block until the main thread has run the posted job, and then report
// true.
TEST(SentUpdates, SenderWaitsUntilTheUpdateWasApplied) {
  JobQueue ui;
  // The sender is built with the function that hands a job to the user-interface thread; here that
  // is the test's queue.
  CSentUpdates updates([&](std::function<void()> job) { ui.Post(std::move(job)); });
  std::atomic<int> applied{0};
  std::atomic<bool> returned{false};
  std::thread scan([&] {
    EXPECT_TRUE(updates.Send([&] { applied = 1; }));
    returned = true;
  });
  while (!ui.RunOne()) std::this_thread::yield();
  scan.join();
  EXPECT_EQ(applied, 1);
  EXPECT_TRUE(returned);
}

// Detaching while a sender waits must release it with false, and the job left in the queue must
// then do nothing when it finally runs.
TEST(SentUpdates, DetachReleasesTheSenderAndDropsQueuedUpdates) {
  JobQueue ui;
  std::atomic<int> posted{0};
  // Counting posts lets the test wait until the update is really queued before detaching.
  CSentUpdates updates([&](std::function<void()> job) {
    ui.Post(std::move(job));
    ++posted;
  });
  std::atomic<bool> applied{false};
  std::atomic<int> result{-1};
  // result stays -1 until Send returns, then holds 1 for true or 0 for false.
  std::thread scan([&] { result = updates.Send([&] { applied = true; }) ? 1 : 0; });
  // The update is queued but the window goes away before it runs.
  while (posted == 0) std::this_thread::yield();
  updates.Detach();
  scan.join();
  // Draining the queue runs the dropped job; `applied` staying false shows it no longer calls the
  // update.
  while (ui.RunOne()) {
  }
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(applied);
  EXPECT_FALSE(updates.Send([&] { applied = true; })) << "nothing is sent once detached";
}

TEST(ScanClock, ElapsedAndEstimate) {
  EXPECT_EQ(FormatDuration(0), "00:00:00");
  EXPECT_EQ(FormatDuration(3725), "01:02:05");
  EXPECT_FALSE(RemainingSeconds(10, 0, 100).has_value()) << "no estimate before progress";
  EXPECT_EQ(RemainingSeconds(10, 25, 100).value(), 30u);
  EXPECT_FALSE(RemainingSeconds(10, 200, 100).has_value());
  EXPECT_EQ(ScanClockText(5.4, 0, 100), "已用时间 00:00:05");
  EXPECT_EQ(ScanClockText(20, 50, 100), "已用时间 00:00:20    预计剩余 00:00:20");
}

// The time left follows the recent pace: a fast start does not promise a
// quick end, a new range starts its own estimate, and a stall gives none.
TEST(ScanClock, TimeLeftFromTheRecentPace) {
  // Each Sample gives a time in seconds, the amount done and the total.
  CRecentRate rate;
  rate.Sample(0, 0, 10000);
  rate.Sample(1, 400, 10000);
  EXPECT_FALSE(rate.SecondsLeft()) << "no estimate from a moment's pace";
  rate.Sample(2, 800, 10000);  // 400 a second
  // From 400 a second at 800 of 10000, 9200 left takes 23 s.
  EXPECT_EQ(rate.SecondsLeft(), std::optional<uint64_t>(23));
  // Then 10 a second for long: the estimate is of that pace, not of the average.
  uint64_t done = 800;
  // Seconds 3 to 60 add 10 each, so done ends at 1380; the expected 862 s is 8620 left at 10 a
  // second, not at the much higher average.
  for (int s = 3; s <= 60; ++s) rate.Sample(s, done += 10, 10000);
  EXPECT_EQ(rate.SecondsLeft(), std::optional<uint64_t>((10000 - done) / 10));
  // No progress for the whole window: no estimate rather than a wrong one.
  for (int s = 61; s <= 85; ++s) rate.Sample(s, done, 10000);
  EXPECT_FALSE(rate.SecondsLeft());
  // Another range is another piece of work.
  rate.Sample(86, 5, 100);
  EXPECT_FALSE(rate.SecondsLeft());
  rate.Sample(90, 45, 100);
  // From 5 to 45 in 4 s is 10 a second; 55 left is 5.5 s, given as 6.
  EXPECT_EQ(rate.SecondsLeft(), std::optional<uint64_t>(6));
}

// What closing the results would lose, asked once; nothing lost, nothing asked.
struct ClosingCase {
  const char* what;
  ClosingState state;
  const char* starts;  // empty: no question
  // The number of buttons the question must offer; 0 when none is asked.
  size_t buttons;
};

// For each state the question must start with the expected text, be empty exactly when no text is
// expected, and offer the expected buttons. The last button is always Cancel and answers Stay; the
// first closes, saving first when the question offers to save.
TEST(ClosingQuestion, NamesWhatWouldBeLost) {
  const ClosingCase cases[] = {
      {"nothing found", {0, 0, false, true}, "", 0},
      {"everything ticked recovered, kept nowhere", {9, 0, true, true}, "扫描结果还没有保存。", 3},
      {"everything ticked recovered, saved", {9, 0, true, false}, "", 0},
      {"nothing recovered", {9, 0, false, false}, "找到的 9 个文件都还没有恢复。\n退出后需要重新扫描", 2},
      {"ticks left after one file saved alone", {9, 4, true, false}, "有 4 个勾选的文件还没有恢复。", 2},
      {"ticks left, kept nowhere", {9, 4, true, true}, "有 4 个勾选的文件还没有恢复。\n扫描结果也还没有保存。", 3},
  };
  for (const ClosingCase& c : cases) {
    const ClosingQuestion q = AskBeforeClosing(c.state);
    // rfind with position 0 is a prefix test; an empty prefix always passes, which is why the next
    // line checks emptiness separately.
    EXPECT_EQ(q.text.rfind(c.starts, 0), 0u) << c.what << ": " << q.text;
    EXPECT_EQ(q.text.empty(), std::string(c.starts).empty()) << c.what;
    ASSERT_EQ(q.buttons.size(), c.buttons) << c.what;
    if (q.buttons.empty()) continue;
    EXPECT_EQ(q.buttons.back(), "取消") << c.what;
    EXPECT_EQ(ClosingAnswerOf(q, q.buttons.size() - 1), ClosingAnswer::Stay) << c.what;
    EXPECT_EQ(ClosingAnswerOf(q, 0), q.offersSave ? ClosingAnswer::SaveAndClose : ClosingAnswer::Close) << c.what;
  }
}

// Rows keep only fixed and removable drives, sorted by letter, so E (Other) is dropped and D comes
// before F although it was listed second.
TEST(DriveRows, OnlyFixedAndRemovableInLetterOrder) {
  std::vector<DriveInfo> drives(3);
  drives[0] = {'F', "/dev/sdb1", DriveType::Removable, "FAT32", 8ULL << 30, false, -1, 0, "", ""};
  // 122096645 × 8 × 512 is 500107857920 bytes, which is 465.76 binary gigabytes.
  drives[1] = {'D', "/dev/sda1", DriveType::Fixed, "NTFS", 122096645ULL * 8 * 512, false, -1, 0, "", ""};
  drives[2] = {'E', "/dev/sr0", DriveType::Other, "", 0, false, -1, 0, "", ""};
  const auto rows = MakeDriveRows(drives);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].letterText, "D:");
  EXPECT_EQ(rows[0].fileSystem, "NTFS");
  EXPECT_EQ(rows[0].sizeText, "465.76G");
  EXPECT_EQ(rows[1].letterText, "F:");
  EXPECT_EQ(rows[1].sizeText, "8.00G");
  // Below a gigabyte the size is shown in megabytes with one decimal: 128 MiB is "128.0M".
  drives[1].totalSize = 128ULL << 20;
  EXPECT_EQ(MakeDriveRows(drives)[0].sizeText, "128.0M") << "a small card is not 0.12G";
  drives[1].totalSize = 2ULL << 20;
  EXPECT_EQ(MakeDriveRows(drives)[0].sizeText, "2.0M");
  drives[1].totalSize = 0;
  EXPECT_EQ(MakeDriveRows(drives)[0].sizeText, "") << "an unknown size leaves the column empty";
  // A partition no table names, found by its boot sector, says so.
  drives[1].devicePath = "disk.img";
  drives[1].partition = 2;
  drives[1].found = true;
  EXPECT_EQ(MakeDriveRows(drives)[0].devicePath, "disk.img #2 (找到的分区)");
}

// Ten bytes at eight per row make two rows. A row is an 8-digit hex offset, the bytes in hex, and
// the characters with non-printable ones (0, newline, 0xFF, 0x7F) shown as '.'. The short last row
// is padded so its characters start in the same column, and a row past the end is empty.
TEST(HexRows, OffsetBytesAndCharactersStayAligned) {
  const uint8_t data[] = {'H', 'e', 'l', 'l', 'o', 0, '\n', 0xFF, 'A', 0x7F};
  EXPECT_EQ(HexRowCount(0), 0u);
  EXPECT_EQ(HexRowCount(sizeof data), 2u);
  EXPECT_EQ(HexRowText(data, sizeof data, 0), "00000000  48 65 6C 6C 6F 00 0A FF  Hello...");
  EXPECT_EQ(HexRowText(data, sizeof data, 1), "00000008  41 7F                    A.") << "a short last row keeps the columns";
  EXPECT_EQ(HexRowText(data, sizeof data, 2), "");
}

// 2040109 bytes is about 1.95 binary megabytes, shown as "1.9M".
TEST(RecoverySummary, SuccessSaysOnlyDoneAndFailuresAreCounted) {
  RecoveryReport report;
  report.written = 3;
  report.bytesWritten = 2040109;
  report.rootPath = "/t/T盘恢复的文件";
  EXPECT_EQ(RecoverySummaryText(report), "恢复完成\n\n已恢复 3 个文件, 共 1.9M\n\n恢复到: /t/T盘恢复的文件");
  report.failed = 7;
  report.failuresInChinese = {"f0: reason", "f1: reason", "f2: reason", "f3: reason", "f4: reason", "f5: reason", "f6: reason"};
  // The second argument caps the failures listed: two are shown and "......" stands for the other
  // five, while the count still says 7.
  EXPECT_EQ(RecoverySummaryText(report, 2),
            "恢复完成, 部分文件失败\n\n已恢复 3 个文件, 共 1.9M\n7 个文件失败:\nf0: reason\nf1: reason\n......\n\n恢复到: /t/T盘恢复的文件");
  // A cancelled run never says it is done; it says what was written until then.
  RecoveryReport cancelled = report;
  cancelled.cancelled = true;
  cancelled.failed = 0;
  cancelled.failuresInChinese.clear();
  EXPECT_EQ(RecoverySummaryText(cancelled), "已取消\n\n已恢复 3 个文件, 共 1.9M\n\n恢复到: /t/T盘恢复的文件");
  RecoveryReport stopped = cancelled;
  stopped.cancelled = false;
  stopped.stopped = true;
  // A stop reason replaces the heading, so the summary must begin with it rather than with "done".
  stopped.stopReason = WriteFaultText(WriteFault::TargetFull);
  EXPECT_EQ(RecoverySummaryText(stopped).rfind("恢复已停止: 目标盘空间不足\n", 0), 0u);
  RecoveryReport none = report;
  none.written = 0;
  // With nothing written the heading says the recovery failed, even though failures are listed.
  EXPECT_EQ(RecoverySummaryText(none).rfind("恢复失败\n", 0), 0u);
  // Files given new names because theirs were taken at the target are said, with one of the names.
  RecoveryReport renamed = report;
  renamed.failed = 0;
  renamed.failuresInChinese.clear();
  renamed.renamed = 2;
  renamed.firstRenamed = "IMG_0007 (2).JPG";
  // Renamed files are counted and one example name is quoted.
  EXPECT_EQ(RecoverySummaryText(renamed), "恢复完成\n\n已恢复 3 个文件, 共 1.9M\n2 个文件的名字在目标文件夹中已被占用, "
                                          "另存为新名字 (如 \"IMG_0007 (2).JPG\")\n\n恢复到: /t/T盘恢复的文件");
  RecoveryReport nothing;
  nothing.nothingChecked = true;
  // When nothing was ticked the summary is that single line, with no counts or target folder.
  EXPECT_EQ(RecoverySummaryText(nothing), "没有选中要恢复的文件");
}

// One reason string with its expected English and Chinese renderings.
struct ReasonCase {
  const char* what;
  std::string said;
  const char* english;
  const char* chinese;
};
void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.what; }
class ReasonsInEachLanguage : public ::testing::TestWithParam<ReasonCase> {};

// The same stored string is rendered in each language; values are kept as they are and only the
// catalogue's wording changes.
TEST_P(ReasonsInEachLanguage, KeepValuesAndSayTheRestFromTheCatalogue) {
  EXPECT_EQ(ReasonInEnglish(GetParam().said), GetParam().english);
  EXPECT_EQ(ReasonInChinese(GetParam().said), GetParam().chinese);
}

// A decoder's finding reused inside the MFT mirror case, to show a nested reason rendered in each
// language's own words.
const std::string kDecodeFault =
    Said(ReasonCode::DecodeFieldExpected, {"FILE record 0", "0x0", "signature", "0x454c5958", "\"FILE\""});

// Values are placed by position in each language's form, so the Chinese wording may order them
// differently. A reason given as a value is rendered in the same language as its parent. Plain
// text that is no reason passes through in English and gets a "详细信息" prefix in Chinese, a damaged
// or unknown reason renders as "?", and an empty string stays empty.
INSTANTIATE_TEST_SUITE_P(
    Table, ReasonsInEachLanguage,
    ::testing::Values(
        ReasonCase{"values_in_another_order", Said(ReasonCode::ChunkCrc, {"IDAT", "4000", "0x1234ABCD", "0x00000000"}),
                   "chunk IDAT at byte 4000: CRC 0x1234ABCD, expected 0x00000000",
                   "第 4000 字节处的数据块 IDAT: CRC 为 0x1234ABCD, 应为 0x00000000"},
        // A value holding the marks a reason is written with is still one value.
        ReasonCase{"a_name_of_braces_and_digits", Said(ReasonCode::MemberCrc, {"a{0}:12:b.txt", "0x1", "0x2"}),
                   "member a{0}:12:b.txt: CRC-32 0x1, expected 0x2", "成员 a{0}:12:b.txt: CRC-32 为 0x1, 应为 0x2"},
        // The system's reason inside the writer's.
        ReasonCase{"a_reason_inside_a_reason", Said(ReasonCode::CannotWrite, {"/t/a.jpg", Said(ReasonCode::NoSpace)}),
                   "cannot write /t/a.jpg: No space left on device", "无法写入 /t/a.jpg: 设备上没有空间"},
        ReasonCase{"a_list_that_goes_on",
                   Said(ReasonCode::UnreadableSectors, {Said(ReasonCode::AndMore, {"12, 13", "5"})}),
                   "unreadable sectors at 12, 13 and 5 more", "无法读取的扇区: 12, 13 等, 另有 5 个"},
        // A decoder's own message is quoted as it stands.
        ReasonCase{"a_library_message", Said(ReasonCode::JpegDecoderSays, {"Premature end of JPEG file"}),
                   "the JPEG decoder says: Premature end of JPEG file", "JPEG 解码器报告: Premature end of JPEG file"},
        ReasonCase{"a_message_that_is_no_reason", "Premature end of JPEG file", "Premature end of JPEG file",
                   "详细信息: Premature end of JPEG file"},
        // How the volume was read, a decoder's own finding kept inside.
        ReasonCase{"a_note_on_how_the_volume_was_read", Said(ReasonCode::MirrorRecordUsed, {"0", kDecodeFault}),
                   "MFT record 0 fails its checks (FILE record 0, byte 0x0 (signature): found 0x454c5958, expected "
                   "\"FILE\"): its copy in $MFTMirr is used",
                   "MFT 记录 0 未通过检查 (FILE record 0 第 0x0 字节 (signature): 读到 0x454c5958, 应为 \"FILE\"): "
                   "已使用它在 $MFTMirr 中的副本"},
        ReasonCase{"an_image_that_cannot_be_opened",
                   Said(ReasonCode::ContainerCannotBeOpened, {"VMDK", Said(ReasonCode::PermissionDenied)}),
                   "the VMDK image cannot be opened: Permission denied", "无法打开 VMDK 映像: 权限不够"},
        ReasonCase{"a_unit_that_cannot_be_decompressed",
                   Said(ReasonCode::ReadErrorBecause,
                        {"65536", "300000",
                         Said(ReasonCode::DecodeFieldExpected,
                              {Said(ReasonCode::CompressionUnitBroken, {"1", "65536", "LZNT1 chunk"}), "0x6",
                               "copy offset", "0x2", "at most the 1 bytes written"})}),
                   "read error at byte 65536 of 300000: compression unit 1 at byte 65536, LZNT1 chunk, byte 0x6 (copy "
                   "offset): found 0x2, expected at most the 1 bytes written",
                   "读取第 65536 字节时出错 (共 300000 字节): 第 65536 字节处的压缩单元 1 无法解压: LZNT1 chunk 第 0x6 "
                   "字节 (copy offset): 读到 0x2, 应为 at most the 1 bytes written"},
        ReasonCase{"a_compacted_file_this_build_cannot_read", Said(ReasonCode::WofNotInThisBuild, {"LZX"}),
                   "it is compressed by Windows (WOF, LZX) and this build cannot decompress it",
                   "它由 Windows 压缩 (WOF, LZX), 这个版本无法解压"},
        ReasonCase{"a_volume_read_through_its_backup_boot_sector",
                   Said(ReasonCode::ReadThroughBackupBoot, {"exFAT", Said(ReasonCode::BootSectorNamesNothing), "6144"}),
                   "exFAT volume whose boot sector names no file system: read through the backup at byte 6144",
                   "exFAT 卷的引导扇区没有指明文件系统: 已通过第 6144 字节处的备份引导扇区读取"},
        ReasonCase{"old_records_found_after_a_format",
                   Said(ReasonCode::FormerFilesListed, {"148", Said(ReasonCode::FileSystemBeforeFormat), "格式化前的文件"}),
                   "148 files were found from the NTFS records of the file system before a format, all listed "
                   "under 格式化前的文件",
                   "从格式化前的文件系统的 NTFS 记录中找到了 148 个文件, 都列在“格式化前的文件”下"},
        ReasonCase{"an_image_read_through_its_map", Said(ReasonCode::MapOfCopyUsed, {"/m/copy.img.map", "4096"}),
                   "The image is read with the map of its copy (/m/copy.img.map): the 4096 bytes the copy could not "
                   "read are unreadable, not zeros",
                   "映像文件按备份时的映射文件 (/m/copy.img.map) 读取: 备份时没能读出的 4096 字节按无法读取处理, 不当作零"},
        ReasonCase{"an_old_volumes_geometry", Said(ReasonCode::FormerVolumeGeometry, {"格式化前的文件", "4096", "16384"}),
                   "格式化前的文件: 4096-byte clusters, MFT at byte 16384",
                   "格式化前的文件: 簇大小 4096 字节, MFT 位于第 16384 字节"},
        ReasonCase{"an_image_on_the_drive_being_copied",
                   Said(ReasonCode::ImageOnSourceDisk, {"/media/card/copy.img", "/dev/sdb"}),
                   "/media/card/copy.img lies on the drive being copied (/dev/sdb): choose another drive for it",
                   "/media/card/copy.img 在正要备份的盘 (/dev/sdb) 上: 请选择另一个盘"},
        // A saved scan is read from a drive: a reason damaged there shows as damaged, not as another.
        ReasonCase{"a_value_longer_than_the_reason", Said(ReasonCode::NotAFolder).substr(0, 1) + "not-a-folder\x1f" "99:x",
                   "?", "?"},
        ReasonCase{"a_code_no_catalogue_has", std::string("\x1e") + "no-such-code", "?", "?"},
        ReasonCase{"nothing", "", "", ""}),
    [](const ::testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.what); });

// The scan reports numbers; each program says them in its language.
TEST(ScanProgressTexts, SayThePhaseTheShareAndTheFilesFound) {
  // Percentages take two decimals, except in the record-reading phase which takes one; 0 of 0
  // gives 0.00% instead of a division by zero.
  EXPECT_EQ(ScanPhaseText(ScanPhase::SearchingFreeSpace, "E", ReasonLanguage::Chinese), "正在搜索E盘文件");
  EXPECT_EQ(ScanPhaseText(ScanPhase::Preparing, "E", ReasonLanguage::Chinese), "正在初始化,请等待......");
  EXPECT_EQ(ScanPhaseText(ScanPhase::SearchingFreeSpace, "E", ReasonLanguage::English), "Searching E for files");
  EXPECT_EQ(ScanPercentText(4096, 8192), "50.00%");
  EXPECT_EQ(ScanPercentText(1, 3), "33.33%");
  EXPECT_EQ(ScanPercentText(0, 0), "0.00%");
  EXPECT_EQ(ScanPercentText(64, 64, ScanPhase::ReadingRecords), "100.0%");
  EXPECT_EQ(ScanPercentText(1, 3, ScanPhase::ReadingRecords), "33.3%");
  EXPECT_EQ(ScanFoundText(2, ReasonLanguage::Chinese), "找到2个文件");
  EXPECT_EQ(ScanFoundText(1, ReasonLanguage::English), "1 file found");
}

// Every code can be said in both languages, with the same values in each.
TEST(ReasonCatalogue, EveryCodeHasBothTextsWithTheSameValues) {
  // Collects each single character written between braces, so "{0} at {1}" yields {'0', '1'};
  // braces holding more than one character are not counted.
  auto valuesOf = [](std::string_view form) {
    std::set<char> values;
    for (size_t i = form.find('{'); i != std::string_view::npos && i + 2 < form.size(); i = form.find('{', i + 1)) {
      if (form[i + 2] == '}') values.insert(form[i + 1]);
    }
    return values;
  };
  // Walks every code from 0 up to, but not including, Count.
  for (size_t i = 0; i < static_cast<size_t>(ReasonCode::Count); ++i) {
    const auto code = static_cast<ReasonCode>(i);
    const std::string_view english = ReasonForm(code, ReasonLanguage::English);
    const std::string_view chinese = ReasonForm(code, ReasonLanguage::Chinese);
    EXPECT_FALSE(english.empty()) << ReasonCodeName(code);
    EXPECT_FALSE(chinese.empty()) << ReasonCodeName(code);
    EXPECT_EQ(valuesOf(english), valuesOf(chinese)) << ReasonCodeName(code);
    // A saved reason is read back by its name: each name is one code's.
    EXPECT_EQ(ReadReason(Said(code))->code, code) << ReasonCodeName(code);
  }
}

// A TextBlock caption yields its inner text and the colour after '#' read as hex 0x749719; a plain
// caption is taken whole with no colour, and a colour of only two digits is not accepted.
TEST(TextBlockCaption, TextAndColour) {
  const TextBlockCaption next = ParseTextBlockCaption("<TextBlock Foreground='#749719' >下一步</TextBlock>");
  EXPECT_EQ(next.text, "下一步");
  EXPECT_TRUE(next.hasColor);
  EXPECT_EQ(next.rgb, 0x749719u);
  const TextBlockCaption plain = ParseTextBlockCaption("确定");
  EXPECT_EQ(plain.text, "确定");
  EXPECT_FALSE(plain.hasColor);
  EXPECT_EQ(ParseTextBlockCaption("<TextBlock Foreground='#74' >x</TextBlock>").hasColor, false);
}

// Each edge moves by its fraction of the size change. With fractions {0, 1, 1, 1} and a change of
// 100 × 50: left 10 + 0, top 20 + 50 = 70, right 110 + 100 = 210, bottom 220 + 50 = 270.
TEST(ResizeRules, EdgesMoveByTheirFractions) {
  const MarkupRect r{10, 20, 110, 220};
  const MarkupRect grown = ResizedRect(r, {0, 1, 1, 1}, 100, 50);
  EXPECT_EQ(grown.left, 10);
  EXPECT_EQ(grown.top, 70) << "follows the bottom edge";
  EXPECT_EQ(grown.right, 210);
  EXPECT_EQ(grown.bottom, 270);
  // Left and right both follow the width and top and bottom stay, so the control moves right by
  // 100 and keeps its 200 height.
  const MarkupRect button = ResizedRect(r, {1, 0, 1, 0}, 100, 50);
  EXPECT_EQ(button.left, 110);
  EXPECT_EQ(button.bottom - button.top, 200) << "keeps its height";
  // The fifth flag makes the edges follow only growth, so a shrink of 100 × 50 leaves left at 10.
  const MarkupRect kept = ResizedRect(r, {1, 0, 1, 0, true}, -100, -50);
  EXPECT_EQ(kept.left, 10) << "a control that follows only growth keeps its place on a smaller dialog";
}

// A dialog keeps its designed size where the screen has room, shrinks to the
// room there is, and stops shrinking where its controls would no longer fit.
TEST(ResizeRules, DialogsFitTheScreenDownToTheSmallestSizeTheirControlsTake) {
  // Each dimension is fitted on its own: the designed 735 × 562 where the room allows, the room
  // where it is smaller, and never below kSmallestDialog; a 2000 × 300 room keeps the designed
  // width with the smallest height.
  const MarkupSize designed{735, 562};
  struct {
    MarkupSize room, expected;
  } cases[] = {
      {{1016, 728}, {735, 562}},  // 1024x768: room enough
      {{632, 410}, {632, 410}},   // 1280x900 at 2x: 640x450, less the frame
      {{300, 200}, kSmallestDialog},
      {{2000, 300}, {735, kSmallestDialog.cy}},
  };
  for (const auto& c : cases) {
    const MarkupSize fitted = FittedDialogSize(designed, c.room);
    EXPECT_EQ(fitted.cx, c.expected.cx) << c.room.cx << "x" << c.room.cy;
    EXPECT_EQ(fitted.cy, c.expected.cy) << c.room.cx << "x" << c.room.cy;
  }
  // A design under the smallest size is kept as designed, even when the room is smaller still.
  const MarkupSize small = FittedDialogSize({400, 300}, {300, 200});
  EXPECT_EQ(small.cx, 400) << "never larger than designed";
  EXPECT_EQ(small.cy, 300);
}

// The rich list's logic with a measure of 20 pixels per 100 of text width.
class RichListLogic : public ::testing::Test {
 protected:
  void SetUp() override {
    // Lines are the text length × 10 divided by the width, rounded up and at least one, at 20
    // pixels each: 30 characters in 195 pixels need 300/195, so 2 lines, 40 pixels.
    list.SetMeasure([](const HTMLListItem& item, int width) {
      const int chars = static_cast<int>(item.text.size());
      const int lines = width > 0 ? (chars * 10 + width - 1) / width : 1;
      return std::max(1, lines) * 20;
    });
    // Every notification is kept in order, so tests can check both which ones were sent and their
    // sequence.
    list.SetNotify([this](const RichListNotify& n) { notes.push_back(n); });
    // A 200 × 100 client area; the measured text width is 195 here, per the test below.
    list.Resize(200, 100);
  }
  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const auto& n : notes) codes.push_back(n.code);
    return codes;
  }
  CRichListModel list;
  std::vector<RichListNotify> notes;
};

TEST_F(RichListLogic, HeightsAreMeasuredUnlessFixedAndFollowTheWidth) {
  // Height 0 means measure the item; the list adds 10 to the measure, so 40 + 10 = 50.
  const int measured = list.InsertItem(std::u16string(30, u'x'), 0, ItemTypeText, 0);
  list.InsertItem(u"fixed", 0, ItemTypeMarkup, 108);
  EXPECT_EQ(list.GetItem(measured)->height, 2 * 20 + 10) << "300 pixels of text in 195";
  EXPECT_EQ(list.TotalHeight(), 50 + 108);
  // At 400 wide the same text fits one line: 20 + 10 = 30, while the fixed item keeps its 108.
  list.Resize(400, 100);
  EXPECT_EQ(list.GetItem(measured)->height, 20 + 10);
  EXPECT_EQ(list.GetItem(1)->height, 108);
  EXPECT_EQ(list.TotalHeight(), 30 + 108);
  list.SetStyle(StyleCheckBoxes);
  EXPECT_EQ(list.GetItem(measured)->height, 20 + 10) << "376 wide with the check-box margin";
}

// Ten 40-pixel items make 400 in a 100-pixel client, so the scroll limit is 300. A line moves 50
// and a wheel notch of 120 moves 40.
TEST_F(RichListLogic, ScrollingSteps) {
  for (int i = 0; i < 10; ++i) list.InsertItem(u"x", 0, ItemTypeText, 40);
  EXPECT_EQ(list.ScrollLimit(), 300);
  list.Scroll(kScrollLineDown);
  EXPECT_EQ(list.ScrollPos(), 50);
  list.Wheel(-120);
  EXPECT_EQ(list.ScrollPos(), 90);
  // The thumb puts the list at 280, so a page down would pass 300 and is clamped to it.
  list.Scroll(kScrollThumb, 280);
  list.Scroll(kScrollPageDown);
  EXPECT_EQ(list.ScrollPos(), 300) << "never past the limit";
  list.Wheel(120);
  EXPECT_EQ(list.ScrollPos(), 260);
  // From 30 a line up would go below zero and is clamped to 0.
  list.Scroll(kScrollThumb, 30);
  list.Scroll(kScrollLineUp);
  EXPECT_EQ(list.ScrollPos(), 0);
  // Item 5 spans 200 to 240, so its bottom meets the client's bottom at position 140.
  list.EnsureVisible(5);
  EXPECT_EQ(list.ScrollPos(), 240 - 100) << "the item's bottom meets the client's bottom";
  list.EnsureVisible(1);
  EXPECT_EQ(list.ScrollPos(), 40) << "an item above comes to the top";
  list.EnsureVisible(1);
  EXPECT_EQ(list.ScrollPos(), 40) << "a visible item does not scroll";
}

// With check boxes, the first down key selects item 0; the selection notification carries the
// item's data, here 7 for item 1. Space toggles the selected item's check. A click inside the
// check box sends button-down, check-changed and selection-changed in that order. A click below
// the 80 pixels of items clears the selection. The double click's item is expected as -1 although
// item 0 was just selected by key.
TEST_F(RichListLogic, ClicksKeysAndNotifications) {
  list.SetStyle(StyleCheckBoxes);
  list.InsertItem(u"a", 0, ItemTypeText, 40);
  list.InsertItem(u"b", 0, ItemTypeText, 40);
  list.GetItem(1)->data = 7;
  list.KeyDown(kKeyDown);
  EXPECT_EQ(list.SelectedIndex(), 0) << "the first down selects the first item";
  list.KeyDown(kKeyDown);
  EXPECT_EQ(list.SelectedIndex(), 1);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1].data, 7);
  list.KeyDown(kKeySpace);
  EXPECT_EQ(list.GetItem(1)->checked, 1);
  EXPECT_EQ(notes.back().code, NotifyCheckChanged);
  notes.clear();
  // The check box of item 0 sits at (3, 12) to (18, 27).
  list.LeftButtonDown(5, 14);
  EXPECT_EQ(Codes(), (std::vector<int>{NotifyLeftButtonDown, NotifyCheckChanged, NotifySelectionChanged}));
  EXPECT_EQ(list.GetItem(0)->checked, 1);
  notes.clear();
  list.LeftButtonDown(50, 95);
  EXPECT_EQ(list.SelectedIndex(), -1) << "a click below the items clears the selection";
  EXPECT_EQ(notes.back().item, -1);
  list.KeyDown(kKeyUp);
  EXPECT_EQ(list.SelectedIndex(), 0) << "up with no selection selects the first";
  notes.clear();
  list.LeftDoubleClick();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].code, NotifyDoubleClick);
  EXPECT_EQ(notes[0].item, -1);
}

}  // namespace
