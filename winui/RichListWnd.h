#pragma once
// The rich list of the Windows program: a child window that paints the
// rich list's model (items of mark-up text, the selection) through GDI and
// hands it the mouse, the keys and the scroll bar.

#include <windows.h>

#include "uimodel/RichListModel.h"

class CRichListWnd {
 public:
  CRichListWnd();
  ~CRichListWnd();
  CRichListWnd(const CRichListWnd&) = delete;
  CRichListWnd& operator=(const CRichListWnd&) = delete;

  bool Create(HWND parent, const RECT& at, HFONT font);
  HWND Hwnd() const { return m_hwnd; }
  CRichListModel& Model() { return m_model; }
  void Refresh();
  // A message of the window, from its window procedure.
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void Paint();
  void SyncScrollBar();
  int Measure(const HTMLListItem& item, int width);

  HWND m_hwnd = nullptr;
  HFONT m_font = nullptr;
  CRichListModel m_model;
};
