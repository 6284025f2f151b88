#pragma once
// The results window's and the report's words for what the core says in
// English: why a file is in its condition, why it could not be written.
// The core and the CLI keep English; the window and the report say it in
// Chinese, keeping numbers, names and a library's own message as they are.

#include <string>

// The reason in Chinese; a reason of no known form is kept, after "详细信息: ".
std::string ReasonInChinese(const std::string& reason);
