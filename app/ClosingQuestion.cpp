/*
 * Decides whether closing the results window would lose work and, if so, builds the question and
 * its buttons. ClosingAnswerOf reads a pressed button by the same button order, and ClosingStateOf
 * gathers the figures from the results model.
 */
#include "app/ClosingQuestion.h"

#include "app/ResultsModel.h"
#include "app/SavedScan.h"

ClosingQuestion AskBeforeClosing(const ClosingState& state) {
  ClosingQuestion question;
  // Nothing found means nothing to lose: the empty text lets the window close without asking.
  if (state.foundFiles == 0) return question;
  std::string lost;
  // Ticked files not yet recovered are named first. With none of those, the found files count as
  // lost only while none at all has been recovered.
  if (state.checkedNotRecovered != 0) {
    lost = "有 " + std::to_string(state.checkedNotRecovered) + " 个勾选的文件还没有恢复。";
  } else if (!state.anyRecovered) {
    lost = "找到的 " + std::to_string(state.foundFiles) + " 个文件都还没有恢复。";
  }
  if (state.unsavedScan) {
    lost += lost.empty() ? "扫描结果还没有保存。" : "\n扫描结果也还没有保存。";
    lost += "\n退出后要再扫描一次才能看到这些文件; 保存后, 在第一步 \"打开扫描结果...\" 就能看到, 不必再扫描。";
  } else if (!lost.empty()) {
    lost += "\n退出后需要重新扫描才能恢复这些文件。";
  }
  if (lost.empty()) return question;
  question.text = lost + "\n\n确定要退出吗?";
  question.offersSave = state.unsavedScan;
  if (question.offersSave) question.buttons.push_back("保存并退出");
  question.buttons.push_back("退出");
  question.buttons.push_back("取消");
  return question;
}

ClosingAnswer ClosingAnswerOf(const ClosingQuestion& question, size_t button) {
  if (question.offersSave && button == 0) return ClosingAnswer::SaveAndClose;
  // With a save offered the order is 保存并退出, 退出, 取消, so 退出 is button 1; without one it is button 0.
  // Any other index means Stay.
  const size_t close = question.offersSave ? 1 : 0;
  return button == close ? ClosingAnswer::Close : ClosingAnswer::Stay;
}

ClosingState ClosingStateOf(const CResultsModel& model) {
  const ScanSession& session = model.Session();
  ClosingState state;
  // As the tree counts them: a carved copy of a file listed by name is not another file.
  const CTreeNode* drive = model.Tree().GetDriveNode();
  const auto counts = model.SubtreeFileCounts();
  // With no drive node the found count is 0, so nothing about files is asked.
  const auto atDrive = drive != nullptr ? counts.find(drive) : counts.end();
  state.foundFiles = atDrive != counts.end() ? atDrive->second : 0;
  state.checkedNotRecovered = model.CheckedNotRecoveredCount();
  state.anyRecovered = model.AnyRecovered();
  // Only a search of free space is long enough to be worth keeping.
  state.unsavedScan = CanSaveScans() && session.freeSpaceSearched && session.savedScanPath.empty();
  return state;
}
