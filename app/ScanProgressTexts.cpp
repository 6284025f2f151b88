/*
 * Builds the texts a scan shows while it runs: the phase title in English or Chinese, the
 * percentage done, and the count of files found.
 */
#include "app/ScanProgressTexts.h"

#include <cstdint>
#include <cstdio>

const char* const kScanStoppedCaption = "扫描终止";
const char* const kScanStoppedText = "扫描已取消, 空闲空间没有查找完。已经找到的文件仍然可以恢复。";

std::string ScanPhaseText(ScanPhase phase, const std::string& label, ReasonLanguage language) {
  const bool english = language == ReasonLanguage::English;
  switch (phase) {
    case ScanPhase::ReadingRecords:
      return english ? "Reading the file records of " + label : "正在扫描" + label + "盘......";
    case ScanPhase::SearchingFreeSpace:
      return english ? "Searching " + label + " for files" : "正在搜索" + label + "盘文件";
    case ScanPhase::Preparing:
    // Preparing, and any phase not listed, share the waiting text.
    default: return english ? "Getting ready, please wait..." : "正在初始化,请等待......";
  }
}

std::string ScanPercentText(uint64_t done, uint64_t total, ScanPhase phase) {
  char text[32];
  if (phase == ScanPhase::ReadingRecords) {
    // Whole thousandths, rounded down: 125 of 1000 gives 125, shown as 12.5%. A zero total, or a
    // done too large to multiply by 1000, shows 0.0%.
    const uint64_t perMille = total == 0 || done > UINT64_MAX / 1000 ? 0 : done * 1000 / total;
    std::snprintf(text, sizeof text, "%.1f%%", static_cast<double>(perMille) / 10.0);
    return text;
  }
  // Two decimals of a float, as the percentage has always been shown.
  const double share = total == 0 ? 0.0 : static_cast<double>(done) * 100.0 / static_cast<double>(total);
  // The share is narrowed to float before printing, so the text shows a float's precision: 1 of 8
  // gives 12.50%.
  std::snprintf(text, sizeof text, "%.2f%%", static_cast<double>(static_cast<float>(share)));
  return text;
}

std::string ScanFoundText(uint32_t files, ReasonLanguage language) {
  // English uses the singular for exactly one file.
  if (language == ReasonLanguage::English) return std::to_string(files) + (files == 1 ? " file found" : " files found");
  return "找到" + std::to_string(files) + "个文件";
}
