#pragma once
// The CSV reader of the game tables (comma, double-quote quoting with "" for a quote, the
// first record the header row, a UTF-8 byte-order mark at the very start skipped, nothing
// trimmed) and the table row of the loaders.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace hullscope::common {

enum class CsvMode {
  // Weapon tables: every record must have the header row's number of fields and valid
  // UTF-8 cells, else it is faulty; quoted cells may span lines; CRLF is fine.
  Strict,
  // Ship and wing tables: records of any length (cells must still be UTF-8).
  Ragged,
  // In both modes LF, CRLF and a CR outside quotes end a record, and a quote inside an
  // unquoted cell is literal.
};

enum class CsvStatus { Record, Faulty, End };

struct CsvNext {
  CsvStatus status = CsvStatus::End;
  std::vector<std::string> fields;  // set for Record
};

// Reads a table record by record from a file (or from a text held in memory).
class CsvReader {
 public:
  // Opens the file as a game table (open_capped_file, kGameTableCap); failure: its texts.
  static Result<CsvReader> open(const std::filesystem::path& path, CsvMode mode);
  static CsvReader from_text(std::string text, CsvMode mode);

  CsvReader(CsvReader&&) noexcept;
  CsvReader& operator=(CsvReader&&) noexcept;
  ~CsvReader();

  // The header record (read once, first). Failure: a read error or a header that is not
  // valid UTF-8; an empty table gives an empty header.
  Result<std::vector<std::string>> header();

  // The next record after the header. Blank lines are no records. An error is a failure to
  // read the file itself (the caller fails); a faulty record is reported as Faulty.
  Result<CsvNext> next();

 private:
  struct Impl;
  explicit CsvReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Column header (trimmed, non-empty) to trimmed cell text, in byte order of the keys.
using CsvRow = std::map<std::string, std::string>;

// Header cells trimmed at both ends (Unicode White_Space), empty ones kept in place.
std::vector<std::string> trim_headers(const std::vector<std::string>& header);

// The row rule: cells past the headers or under an empty header are dropped, cells are
// trimmed, the right-most of equal headers wins, columns past the record's end are absent.
CsvRow build_csv_row(const std::vector<std::string>& trimmed_headers,
                     const std::vector<std::string>& record);

// The cell under exactly `column`, trimmed again; "" when absent.
std::string row_get(const CsvRow& row, std::string_view column);

}  // namespace hullscope::common
