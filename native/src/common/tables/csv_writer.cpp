/*
 * Builds the CSV text in one growing string; a flag marks a record's start, so cell() puts a comma
 * before each cell but the first.
 */
#include "common/tables/csv_writer.hpp"

namespace hullscope::common {

CsvTextWriter::CsvTextWriter() : out_("\xEF\xBB\xBF") {}

void CsvTextWriter::cell(std::string_view text) {
  if (!record_start_) out_ += ',';
  record_start_ = false;
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out_ += text;
    return;
  }
  out_ += '"';
  for (const char c : text) {
    if (c == '"') out_ += '"';
    out_ += c;
  }
  out_ += '"';
}

void CsvTextWriter::end_record() {
  out_ += "\r\n";
  record_start_ = true;
}

}  // namespace hullscope::common
