#pragma once
// The text of the CSV files the program writes: UTF-8 with a byte-order mark at the start
// (without it spreadsheet programs read the texts in the system's code page), RFC 4180
// quoting, and CRLF after every record.
#include <string>
#include <string_view>

namespace hullscope::common {

class CsvTextWriter {
 public:
  CsvTextWriter();

  // The next cell of the current record. A cell holding a comma, a quote, CR or LF is
  // quoted, each quote doubled; any other cell stands as it is.
  void cell(std::string_view text);
  // Ends the current record (also one without cells: an empty line).
  void end_record();

  const std::string& text() const { return out_; }

 private:
  std::string out_;
  bool record_start_ = true;
};

}  // namespace hullscope::common
