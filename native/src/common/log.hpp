#pragma once
#include <string_view>

namespace hullscope::common {

// Writes `text` plus a line feed to standard output as one write under a process-wide
// mutex and flushes, so lines of concurrent tasks never interleave and nothing is lost
// when the process exits right after. `text` may itself hold line feeds (several lines
// of one event go in one call).
void log_line(std::string_view text);

// Flushes standard output; the shell calls it before leaving with _exit.
void log_flush();

}  // namespace hullscope::common
