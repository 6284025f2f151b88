#pragma once
// The words for a reason (platform/Reason.h) in each language the program
// speaks: English for the CLI and its JSON and DFXML, Chinese for both
// desktop programs and the recovery report. Numbers, names and a library's
// own message are kept as they are.

#include <string>
#include <string_view>

#include "platform/Reason.h"

enum class ReasonLanguage { English, Chinese };

std::string ReasonText(std::string_view said, ReasonLanguage language);
std::string ReasonInEnglish(std::string_view said);
// A string not said as a reason is a library's or the system's message,
// kept after "详细信息: ".
std::string ReasonInChinese(std::string_view said);

// A code's form in a language, with "{0}", "{1}"... where its values stand;
// empty for a code the catalogue lacks.
std::string_view ReasonForm(ReasonCode code, ReasonLanguage language);
