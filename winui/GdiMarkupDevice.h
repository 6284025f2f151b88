#pragma once
// The mark-up renderer's device over a GDI device context: the rich list
// and the captions of the Windows program are drawn through it.

#include <windows.h>

#include <array>
#include <vector>

#include "uimodel/MarkupText.h"

class CGdiMarkupDevice : public IMarkupDevice {
 public:
  // The font selected into dc when drawing begins is the base of every style.
  explicit CGdiMarkupDevice(HDC dc);
  ~CGdiMarkupDevice() override;
  CGdiMarkupDevice(const CGdiMarkupDevice&) = delete;
  CGdiMarkupDevice& operator=(const CGdiMarkupDevice&) = delete;

  MarkupSize GetTextExtent(std::u16string_view text) override;
  void DrawText(std::u16string_view text, const MarkupRect& rect, uint32_t flags) override;
  void SelectStyleFont(int style) override;
  void ReleaseStyleFonts() override;
  uint32_t GetTextColor() override;
  void SetTextColor(uint32_t color) override;
  void SaveState() override;
  void RestoreState() override;
  int GetCurrentX() override;
  int GetCurrentY() override;
  int GetHorizontalResolution() override;

 private:
  HDC m_dc;
  HFONT m_baseFont;
  std::array<HFONT, 32> m_styleFonts{};
  std::vector<int> m_saved;
};
