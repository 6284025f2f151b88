#pragma once
// The user's list of carved formats, written from the format table so that
// the documentation cannot drift from what the scan does.

#include <string>

// docs/formats.md as Markdown: every format, its starts, its kinds and where it ends.
std::string CarvedFormatsMarkdown();
