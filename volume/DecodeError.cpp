/*
 * Formats a DecodeError as an English log line and as a reason code with arguments, and writes
 * rejected structures to the diagnostic stream.
 */
#include "volume/DecodeError.h"

#include <cstdio>

#include "platform/Diagnostics.h"
#include "platform/Reason.h"

std::string HexValue(uint64_t value) {
  char text[24];
  // 24 bytes hold "0x", up to 16 hex digits of a 64-bit value and the terminator.
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string DecodeError::Text() const {
  std::string text = ReasonForLog(structure) + ", byte " + HexValue(offset);
  if (!field.empty()) text += " (" + field + ")";
  text += ": found " + found;
  if (!expected.empty()) text += ", expected " + expected;
  return text;
}

std::string DecodeError::AsReason() const {
  const std::string at = HexValue(offset);
  // One of four reason codes is picked by which of field and expected are filled, so each argument
  // list matches its code.
  if (field.empty())
    return expected.empty() ? Said(ReasonCode::Decode, {structure, at, found})
                            : Said(ReasonCode::DecodeExpected, {structure, at, found, expected});
  return expected.empty() ? Said(ReasonCode::DecodeField, {structure, at, field, found})
                          : Said(ReasonCode::DecodeFieldExpected, {structure, at, field, found, expected});
}

void ReportRejected(const DecodeError& error) {
  // The text is built only when diagnostics are on.
  if (!DiagnosticsEnabled()) return;
  DiagnosticPrintf("rejected: %s\n", error.Text().c_str());
}
