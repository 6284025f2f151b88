/*
 * Turns a reason code and its values into one string and back, and words such strings for a log.
 * Said writes the reason mark, the code's name from kNames, then each value with a length prefix.
 * ReadReason walks the same layout, maps the name back through CodeNamed, and fails on any byte
 * out of place. LoggedReason unfolds values that are reasons themselves. kNames is expanded from
 * the same list as ReasonCode, so an enum value is the index of its name.
 */
#include "platform/Reason.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

// Bytes no text of a user's holds: a reason starts with kReasonMark and its
// code's name, and each value follows as kValueMark, its length and ':'.
constexpr char kReasonMark = '\x1e';
constexpr char kValueMark = '\x1f';

// Sized by ReasonCode::Count and filled in the macro's order, so kNames[i] is the name of the code
// whose value is i.
constexpr std::array<std::string_view, static_cast<size_t>(ReasonCode::Count)> kNames = {
#define MAROVI_REASON_NAME(code, name) name,
    MAROVI_REASON_CODES(MAROVI_REASON_NAME)
#undef MAROVI_REASON_NAME
};

// The length prefix lets a value hold any bytes, marks included: Said(ReasonCode::ClusterTaken,
// {"12"}) ends in the value mark followed by "2:12".
void AppendValue(std::string& out, std::string_view value) {
  out += kValueMark;
  out += std::to_string(value.size());
  out += ':';
  out += value;
}

// A linear search that returns the first index whose name matches. A name not in the table gives
// no code, so ReadReason refuses the whole string.
std::optional<ReasonCode> CodeNamed(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<ReasonCode>(i);
  return std::nullopt;
}

}  // namespace

std::string_view ReasonCodeName(ReasonCode code) {
  const auto index = static_cast<size_t>(code);
  // Count, or any other value past the table, gives an empty name rather than an out-of-range
  // read.
  return index < kNames.size() ? kNames[index] : std::string_view();
}

std::string Said(ReasonCode code, std::initializer_list<std::string_view> values) {
  std::string out(1, kReasonMark);
  out += ReasonCodeName(code);
  for (std::string_view value : values) AppendValue(out, value);
  return out;
}

bool IsSaid(std::string_view text) { return !text.empty() && text.front() == kReasonMark; }

std::optional<ReasonParts> ReadReason(std::string_view said) {
  if (!IsSaid(said)) return std::nullopt;
  const size_t nameEnd = said.find(kValueMark);
  // With no value mark the name runs to the end of the string, `at` becomes npos, and the loop
  // below never starts.
  const std::string_view name = said.substr(1, nameEnd == std::string_view::npos ? std::string_view::npos : nameEnd - 1);
  const std::optional<ReasonCode> code = CodeNamed(name);
  if (!code) return std::nullopt;
  ReasonParts parts{*code, {}};
  size_t at = nameEnd;
  while (at != std::string_view::npos && at < said.size()) {
    if (said[at] != kValueMark) return std::nullopt;
    const size_t colon = said.find(':', at + 1);
    if (colon == std::string_view::npos) return std::nullopt;
    size_t length = 0;
    const auto [end, fault] = std::from_chars(said.data() + at + 1, said.data() + colon, length);
    // Refuses a length with no digits, anything other than digits before the colon, and a length
    // reaching past the string's end.
    if (fault != std::errc() || end != said.data() + colon || length > said.size() - colon - 1) return std::nullopt;
    parts.values.emplace_back(said.substr(colon + 1, length));
    // Jumping by the length, instead of searching for the next mark, keeps the marks inside a
    // nested reason from splitting it; a value ending exactly at the string's end stops the loop.
    at = colon + 1 + length;
  }
  return parts;
}

namespace {

std::string LoggedReason(std::string_view said, int depth) {
  // Depth bounds the recursion: text not in reason form, or a reason nested more than 16 levels
  // deep, comes out as it stands. Said(ReasonCode::ReadErrorBecause, {Said(ReasonCode::NoSpace)})
  // logs as "read-error-because(no-space)".
  const std::optional<ReasonParts> parts = depth > 0 ? ReadReason(said) : std::nullopt;
  if (!parts) return std::string(said);
  std::string out(ReasonCodeName(parts->code));
  if (parts->values.empty()) return out;
  for (size_t i = 0; i < parts->values.size(); ++i) out += (i == 0 ? "(" : ", ") + LoggedReason(parts->values[i], depth - 1);
  return out + ")";
}

}  // namespace

std::string ReasonForLog(std::string_view said) { return LoggedReason(said, 16); }

std::string ErrnoReason(int errnum) {
  switch (errnum) {
    case ENOSPC: return Said(ReasonCode::NoSpace);
#ifdef EDQUOT
    case EDQUOT: return Said(ReasonCode::QuotaExceeded);
#endif
    // EACCES and EPERM both become the one code PermissionDenied.
    case EACCES:
    case EPERM: return Said(ReasonCode::PermissionDenied);
    case EROFS: return Said(ReasonCode::ReadOnlyFileSystem);
    case EIO: return Said(ReasonCode::InputOutputError);
    case ENAMETOOLONG: return Said(ReasonCode::NameTooLong);
    case EEXIST: return Said(ReasonCode::FileExists);
    case ENOENT: return Said(ReasonCode::NoSuchFile);
    case EFBIG: return Said(ReasonCode::FileTooLarge);
    case EISDIR: return Said(ReasonCode::IsAFolder);
    // Numbers with no code keep the system's own text, which is not in reason form and is shown as
    // it stands.
    default: return std::strerror(errnum);
  }
}
