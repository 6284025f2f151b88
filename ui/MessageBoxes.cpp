/*
 * Wraps QMessageBox for the program's notices and questions. One process-wide hook, while set,
 * receives every box's caption and text instead of a box being shown. The hook's answer and choice
 * live in function-local statics beside it. Setting a hook resets both, so SetMessageBoxHookAnswer
 * and SetMessageBoxHookChoice must be called after SetMessageBoxHook.
 */
#include "ui/MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "ui/Palette.h"

namespace {
// Function-local statics are built on first use, so callers never depend on the order of static
// initialisation.
MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

bool& HookAnswer() {
  static bool answer = false;
  return answer;
}

std::optional<size_t>& HookChoice() {
  static std::optional<size_t> choice;
  return choice;
}

QString TitleOr(const QString& caption) {
  // Only a null caption means none was given; an empty but non-null caption is kept as it is.
  return caption.isNull() ? QString::fromUtf8(Palette::kApplicationName) : caption;
}
}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
  Hook() = std::move(hook);
  HookAnswer() = false;
  HookChoice().reset();
}

void SetMessageBoxHookAnswer(bool answer) { HookAnswer() = answer; }

void SetMessageBoxHookChoice(size_t button) { HookChoice() = button; }

void ShowMessageBox(QWidget* parent, const QString& text, const QString& caption) {
  const QString title = TitleOr(caption);
  if (Hook()) {
    Hook()(title, text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
  box.exec();
}

QPushButton* SetUpMessageBoxWithButton(QMessageBox* box, const QString& buttonCaption, const QString& okCaption,
                                       bool keepByDefault) {
  QPushButton* extra = box->addButton(buttonCaption, QMessageBox::ActionRole);
  // An empty okCaption keeps the box's own OK text.
  if (!okCaption.isEmpty()) box->button(QMessageBox::Ok)->setText(okCaption);
  if (keepByDefault) {
    box->setDefaultButton(extra);
    box->setEscapeButton(extra);
  } else {
    box->setDefaultButton(QMessageBox::Ok);
  }
  return extra;
}

bool ShowMessageBoxWithButton(QWidget* parent, const QString& text, const QString& buttonCaption,
                              const QString& okCaption, const QString& caption, bool keepByDefault) {
  const QString title = TitleOr(caption);
  if (Hook()) {
    Hook()(title, text);
    // With the hook set, the answer is whatever SetMessageBoxHookAnswer last gave, and false after
    // a new hook.
    return HookAnswer();
  }
  QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
  QPushButton* extra = SetUpMessageBoxWithButton(&box, buttonCaption, okCaption, keepByDefault);
  box.exec();
  return box.clickedButton() == extra;
}

bool AskYesNo(QWidget* parent, const QString& text) {
  const QString title = TitleOr(QString());
  if (Hook()) {
    Hook()(title, text);
    return HookAnswer();
  }
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

size_t AskWithButtons(QWidget* parent, const QString& text, const QStringList& buttons) {
  // last is the index of the last button, and 0 for an empty list. For example, three buttons give
  // last = 2.
  const size_t last = buttons.isEmpty() ? 0 : static_cast<size_t>(buttons.size() - 1);
  if (Hook()) {
    Hook()(TitleOr(QString()), text);
    // A hook choice beyond the buttons is clamped: choice 5 with three buttons returns 2.
    if (HookChoice()) return std::min(*HookChoice(), last);
    return HookAnswer() ? 0 : last;
  }
  QMessageBox box(QMessageBox::Question, TitleOr(QString()), text, QMessageBox::NoButton, parent);
  std::vector<QPushButton*> added;
  for (const QString& caption : buttons) {
    // Only the last button gets the reject role, and every other button accepts.
    added.push_back(box.addButton(caption, added.size() == last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
  }
  if (!added.empty()) {
    box.setDefaultButton(added.back());
    box.setEscapeButton(added.back());
  }
  box.exec();
  for (size_t i = 0; i < added.size(); ++i) {
    if (box.clickedButton() == added[i]) return i;
  }
  // If none of the added buttons was clicked, the result counts as the last button.
  return last;
}
