/*
 * Lays out a wizard dialog from a size in dialog units and keeps registered child widgets placed
 * as that size changes. The constructor fixes the designed pixel size, AddResizeRule records each
 * widget's rectangle at that size, and every resizeEvent recomputes all of them from the
 * difference to it. On the first show the dialog is shrunk to the screen's free area if needed,
 * which itself runs resizeEvent, and its frame is moved onto the screen. paintEvent draws the
 * shared background, banner and texts before a subclass's PaintExtra.
 */
#include "ui/ResizeDialog.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>

#include "app/Wizard.h"
#include "ui/Artwork.h"
#include "ui/Palette.h"

// Sizes become pixels here: 490 by 346 units give 735 by 562 pixels, the reference size every
// resize rule is measured from.
CResizeDialog::CResizeDialog(QWidget* parent, int widthDlu, int heightDlu, bool resizable)
    : QDialog(parent), m_initialSize(DluX(widthDlu), DluY(heightDlu)), m_resizable(resizable),
      m_banner(Artwork::WhiteTransparent(Artwork::Banner())) {
  setWindowTitle(QString::fromUtf8(Palette::kWindowTitle));
  setWindowIcon(Artwork::ApplicationIcon());
  resize(m_initialSize);
  // A resizable dialog may grow but never shrink below this size, until FitToScreen lowers the
  // limit.
  if (resizable) {
    setMinimumSize(m_initialSize);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
  } else {
    setFixedSize(m_initialSize);
    setWindowFlag(Qt::WindowMinimizeButtonHint);
  }
  setSizeGripEnabled(false);
}

// The geometry is read now, so call this after placing the widget and while the dialog still has
// its initial size. Right and bottom are stored one past the last pixel.
void CResizeDialog::AddResizeRule(QWidget* widget, ResizeFractions fractions) {
  const QRect g = widget->geometry();
  m_rules.push_back({widget, {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}, fractions});
}

void CResizeDialog::AddPaintedText(int x, int y, const QString& text) { m_texts.push_back({x, y, text}); }

void CResizeDialog::reject() { done(kIdCancel); }

void CResizeDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Palette::kBackground);
  p.drawPixmap(0, 0, m_banner);
  p.setPen(Palette::kInstruction);
  const QFontMetrics metrics(font());
  // Text is placed by the top of its cell, as the platform's text output does.
  for (const PaintedText& t : m_texts) p.drawText(t.x, t.y + metrics.ascent(), t.text);
  // Subclasses draw after the shared parts, and so over them.
  PaintExtra(p);
}

void CResizeDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Differences count from the designed size, not the previous one, so rounding never builds up;
  // widening from 735 to 835 gives dw = 100, and fractions of 0.5 on left and right slide a widget
  // 50 pixels at unchanged width.
  const int dw = width() - m_initialSize.width();
  const int dh = height() - m_initialSize.height();
  for (const Rule& rule : m_rules) {
    const MarkupRect r = ResizedRect(rule.original, rule.fractions, dw, dh);
    rule.widget->setGeometry(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
  }
}

void CResizeDialog::showEvent(QShowEvent* event) {
  // Fitting happens once, before Qt shows the window, so later shows keep the size the user gave
  // it.
  if (!m_fitted) {
    m_fitted = true;
    FitToScreen();
  }
  QDialog::showEvent(event);
}

void CResizeDialog::FitToScreen() {
  const QScreen* where = screen();
  if (where == nullptr) return;
  const QRect room = where->availableGeometry();
  // Before the window is first shown its frame is not known: room for a title bar is kept.
  const QSize frame = (frameGeometry().size() - size()).expandedTo(QSize(8, 40));
  // With 562 pixels designed and 500 free the height becomes 500; with 300 free it stays at the
  // smallest, 380.
  const MarkupSize fitted = FittedDialogSize({m_initialSize.width(), m_initialSize.height()},
                                             {room.width() - frame.width(), room.height() - frame.height()});
  const QSize size(fitted.cx, fitted.cy);
  // The limits set in the constructor would block the shrink, so they follow the new size; resize
  // then runs resizeEvent with negative differences.
  if (size != m_initialSize) {
    if (m_resizable) {
      setMinimumSize(size);
    } else {
      setFixedSize(size);
    }
    resize(size);
  }
  // Where the window manager does not place it, the frame starts on the screen.
  const QRect outer(pos(), size + frame);
  // QRect's right() is left + width - 1, so right() + 1 - width is the last left edge keeping the
  // frame inside; max() puts a frame wider than the room at the room's left edge.
  if (!room.contains(outer)) {
    move(std::clamp(outer.left(), room.left(), std::max(room.left(), room.right() + 1 - outer.width())),
         std::clamp(outer.top(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height())));
  }
}
