// Reasons read back from a saved scan, which is read from a drive like any
// other file: a damaged one renders as damaged, in both languages, without
// reading past its end or recursing without bound.
#include <string>

#include "app/ReasonTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string said(reinterpret_cast<const char*>(data), size);
  (void)ReasonInEnglish(said);
  (void)ReasonInChinese(said);
  (void)ReasonForLog(said);
  return 0;
}
