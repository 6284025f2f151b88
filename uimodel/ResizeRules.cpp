/*
 * Computes resized control rectangles and a screen-fitted dialog size, which CResizeDialog
 * applies.
 */
#include "uimodel/ResizeRules.h"

#include <algorithm>
#include <cmath>

namespace {
int Moved(int edge, double fraction, int change) {
  // lround rounds halves away from zero: a fraction of 0.5 moves an edge 51 pixels for a change of
  // 101, and -51 for -101.
  return edge + static_cast<int>(std::lround(fraction * change));
}
}  // namespace

MarkupRect ResizedRect(const MarkupRect& original, const ResizeFractions& f, int dw, int dh) {
  // A negative change counts as none here, so the control keeps its designed place on a shrunk
  // dialog.
  if (f.growOnly) {
    dw = std::max(dw, 0);
    dh = std::max(dh, 0);
  }
  return {Moved(original.left, f.left, dw), Moved(original.top, f.top, dh), Moved(original.right, f.right, dw),
          Moved(original.bottom, f.bottom, dh)};
}

MarkupSize FittedDialogSize(MarkupSize designed, MarkupSize room) {
  const auto fitted = [](int want, int free, int smallest) { return std::min(want, std::max(free, std::min(want, smallest))); };
  return {fitted(designed.cx, room.cx, kSmallestDialog.cx), fitted(designed.cy, room.cy, kSmallestDialog.cy)};
}
