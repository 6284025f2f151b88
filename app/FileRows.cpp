/*
 * Turns a file's raw size, file time and name into the texts and icon a file row shows. Sizes up
 * to 1024 print in bytes; larger sizes print in KB, M or G with one truncated decimal. Times print
 * as year-month-day hour:minute. The type is the upper-cased extension, and the icon comes from
 * the carved kind found for the lower-cased extension.
 */
#include "app/FileRows.h"

#include <cinttypes>
#include <cctype>
#include <cstdio>

#include "filetypes/CarvedFormats.h"
#include "platform/Text.h"
#include "platform/Time.h"

std::string FormatSize(uint64_t size) {
  char text[40];
  // Exactly 1024 still prints as bytes, so KB starts at 1025.
  if (size <= 1024) {
    std::snprintf(text, sizeof text, "%" PRIu64 "byte", size);
    return text;
  }
  // One decimal, cut rather than rounded up, so a size is never overstated.
  static const struct {
    uint64_t unit;
    uint64_t upTo;
    const char* suffix;
  } kUnits[] = {{1ULL << 10, 1ULL << 20, "KB"}, {1ULL << 20, 1ULL << 30, "M"}, {1ULL << 30, UINT64_MAX, "G"}};
  for (const auto& u : kUnits) {
    if (size > u.upTo) continue;
    // Example: 1536 gives 1 whole KB and 512*10/1024 = 5 tenths, so 1.5KB, while 2047 gives 1.9KB.
    // Each upper bound is inclusive, so 1048576 prints as 1024.0KB.
    const uint64_t tenths = (size % u.unit) * 10 / u.unit;
    std::snprintf(text, sizeof text, "%" PRIu64 ".%" PRIu64 "%s", size / u.unit, tenths, u.suffix);
    break;
  }
  return text;
}

std::string FormatTime(uint64_t fileTime) {
  SystemTime t;
  // A time that cannot be converted prints from a default SystemTime rather than failing.
  if (!FileTimeToSystemTime(fileTime, &t)) t = SystemTime{};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d  %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return text;
}

std::string TimeColumnText(uint64_t fileTime) {
  // A time whose high 32 bits are zero is treated as unset and leaves the cell empty.
  return (fileTime >> 32) != 0 ? FormatTime(fileTime) : std::string();
}

std::string LowerExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  // With no dot, the whole name stands in as the extension looked up.
  return Utf8ToLower(dot == std::string::npos ? name : name.substr(dot + 1));
}

std::string TypeOfName(const std::string& name) {
  const size_t dot = name.rfind('.');
  // A name with no dot, or only a leading one such as .profile, has no type.
  if (dot == std::string::npos || dot == 0) return {};
  std::string type = name.substr(dot + 1);
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return type;
}

int ImageForName(const std::string& name) {
  // The icon of the carved files of its kind.
  const CarvedKind* kind = FindCarvedKindOfExtension(LowerExtension(name));
  return kind ? kind->icon : kImageOther;
}
