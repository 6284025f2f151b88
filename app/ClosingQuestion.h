#pragma once
// What the results window asks before it closes: what would be lost (ticked
// files not recovered, findings kept nowhere), in one question.

#include <cstddef>
#include <string>
#include <vector>

struct ClosingState {
  size_t foundFiles = 0;
  size_t checkedNotRecovered = 0;
  bool anyRecovered = false;
  // The findings could be saved and are kept in no file yet.
  bool unsavedScan = false;
};

struct ClosingQuestion {
  std::string text;  // empty: nothing would be lost, the window closes without asking
  // The buttons, the last one 取消 (kept open, also Escape): with a save
  // offered, 保存并退出 first.
  std::vector<std::string> buttons;
  bool offersSave = false;
};

enum class ClosingAnswer { SaveAndClose, Close, Stay };

ClosingQuestion AskBeforeClosing(const ClosingState& state);
class CResultsModel;
// The state of a results window's findings, as its tree counts them.
ClosingState ClosingStateOf(const CResultsModel& model);
// The answer a button of the question stands for.
ClosingAnswer ClosingAnswerOf(const ClosingQuestion& question, size_t button);
