// The CSV reader over arbitrary bytes in both modes: nothing may crash, an in-memory text never
// reads as an error, and a strict record always has the header's number of fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/tables/csv.hpp"

using namespace hullscope::common;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (auto mode : {CsvMode::Strict, CsvMode::Ragged}) {
    auto reader = CsvReader::from_text(text, mode);
    auto header = reader.header();
    if (!header) continue;
    auto headers = trim_headers(*header);
    for (size_t guard = 0; guard <= size + 1; ++guard) {
      auto next = reader.next();
      if (!next) std::abort();
      if (next->status == CsvStatus::End) break;
      if (next->status == CsvStatus::Faulty) continue;
      if (mode == CsvMode::Strict && next->fields.size() != header->size()) std::abort();
      CsvRow row = build_csv_row(headers, next->fields);
      for (const auto& h : headers) (void)row_get(row, h);
    }
  }
  return 0;
}
