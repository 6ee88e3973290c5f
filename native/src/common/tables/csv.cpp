#include "common/tables/csv.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "common/files/fs.hpp"
#include "common/text/text.hpp"

namespace hullscope::common {
namespace {

constexpr size_t kChunk = 64 * 1024;

bool all_valid_utf8(const std::vector<std::string>& fields) {
  for (const auto& f : fields)
    if (!is_valid_utf8(f)) return false;
  return true;
}

}  // namespace

struct CsvReader::Impl {
  CsvMode mode;
  int fd = -1;             // -1: the whole input is already in `buf`
  std::uint64_t left = 0;  // bytes the file may still give before it is over the cap
  std::uint64_t cap = 0;
  std::string buf;
  size_t pos = 0;
  bool eof = false;
  std::optional<Error> error;  // a read error; every later call reports it again
  bool bom_checked = false;
  std::optional<std::vector<std::string>> header;

  Impl(CsvMode m, int f, std::uint64_t c) : mode(m), fd(f), left(c), cap(c) {}
  ~Impl() {
    if (fd >= 0) ::close(fd);
  }

  // Reads the next chunk behind what is left of `buf`; false at the end or on an error.
  bool refill() {
    if (eof || error) return false;
    if (fd < 0) {
      eof = true;
      return false;
    }
    buf.erase(0, pos);
    pos = 0;
    size_t old = buf.size();
    buf.resize(old + kChunk);
    for (;;) {
      ssize_t n = ::read(fd, buf.data() + old, kChunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = Error{errno_text(errno), nullptr};
        n = 0;
      } else if (n == 0) {
        eof = true;
      } else if (static_cast<std::uint64_t>(n) > left) {
        // It grew past the cap while being read.
        error = Error{game_file_too_big_text(cap), nullptr};
        n = 0;
      } else {
        left -= static_cast<std::uint64_t>(n);
      }
      buf.resize(old + static_cast<size_t>(n));
      return n > 0;
    }
  }

  // At least `n` unread bytes, as far as the input holds them.
  bool ensure(size_t n) {
    while (buf.size() - pos < n)
      if (!refill()) return false;
    return true;
  }

  void skip_bom() {
    if (bom_checked) return;
    bom_checked = true;
    ensure(3);
    if (std::string_view(buf).substr(pos).starts_with("\xEF\xBB\xBF")) pos += 3;
  }

  // One record's fields, quotes resolved. False at the end of the input (or on an error,
  // which is left in `error`). A quote inside an unquoted field is literal, text after a
  // closing quote joins the field, and an unclosed quote runs to the end of the input.
  bool read_record(std::vector<std::string>& fields) {
    fields.clear();
    // Blank lines make no record; CR, LF and CRLF all end a line.
    for (;;) {
      if (pos == buf.size() && !refill()) return false;
      char c = buf[pos];
      if (c != '\n' && c != '\r') break;
      ++pos;
    }
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted } state = State::FieldStart;
    std::string field;
    for (;;) {
      if (pos == buf.size() && !refill()) {
        if (error) return false;
        fields.push_back(std::move(field));
        return true;
      }
      if (state == State::Quoted) {
        // Copy the run up to the next quote in one go.
        size_t q = buf.find('"', pos);
        size_t end = q == std::string::npos ? buf.size() : q;
        field.append(buf, pos, end - pos);
        pos = end;
        if (q == std::string::npos) continue;
        ++pos;
        state = State::QuoteInQuoted;
        continue;
      }
      char c = buf[pos++];
      if (state == State::QuoteInQuoted && c == '"') {
        field.push_back('"');
        state = State::Quoted;
        continue;
      }
      if (c == ',') {
        fields.push_back(std::move(field));
        field.clear();
        state = State::FieldStart;
        continue;
      }
      if (c == '\n' || c == '\r') {
        // A LF after this CR is taken as a blank line by the next call.
        fields.push_back(std::move(field));
        return true;
      }
      if (state == State::FieldStart && c == '"') {
        state = State::Quoted;
        continue;
      }
      field.push_back(c);
      state = State::Unquoted;
    }
  }

  Result<void> read_header() {
    if (header) return {};
    if (error) return fail(*error);
    skip_bom();
    std::vector<std::string> fields;
    if (!read_record(fields)) {
      if (error) return fail(*error);
      fields.clear();
    }
    if (!all_valid_utf8(fields)) {
      error = Error{"CSV header record is not valid UTF-8", nullptr};
      return fail(*error);
    }
    header = std::move(fields);
    return {};
  }
};

CsvReader::CsvReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CsvReader::CsvReader(CsvReader&&) noexcept = default;
CsvReader& CsvReader::operator=(CsvReader&&) noexcept = default;
CsvReader::~CsvReader() = default;

Result<CsvReader> CsvReader::open(const std::filesystem::path& path, CsvMode mode) {
  auto fd = open_capped_file(path, kGameTableCap);
  if (!fd) return fail(fd.error());
  return CsvReader(std::make_unique<Impl>(mode, fd->release(), kGameTableCap));
}

CsvReader CsvReader::from_text(std::string text, CsvMode mode) {
  auto impl = std::make_unique<Impl>(mode, -1, 0);
  impl->buf = std::move(text);
  return CsvReader(std::move(impl));
}

Result<std::vector<std::string>> CsvReader::header() {
  if (auto ok = impl_->read_header(); !ok) return fail(ok.error());
  return *impl_->header;
}

Result<CsvNext> CsvReader::next() {
  if (auto ok = impl_->read_header(); !ok) return fail(ok.error());
  CsvNext out;
  if (!impl_->read_record(out.fields)) {
    if (impl_->error) return fail(*impl_->error);
    out.fields.clear();
    out.status = CsvStatus::End;
    return out;
  }
  bool faulty = !all_valid_utf8(out.fields) ||
                (impl_->mode == CsvMode::Strict && out.fields.size() != impl_->header->size());
  if (faulty) {
    out.fields.clear();
    out.status = CsvStatus::Faulty;
  } else {
    out.status = CsvStatus::Record;
  }
  return out;
}

std::vector<std::string> trim_headers(const std::vector<std::string>& header) {
  std::vector<std::string> out;
  out.reserve(header.size());
  for (const auto& h : header) out.push_back(trim(h));
  return out;
}

CsvRow build_csv_row(const std::vector<std::string>& trimmed_headers,
                     const std::vector<std::string>& record) {
  CsvRow row;
  size_t n = std::min(trimmed_headers.size(), record.size());
  for (size_t i = 0; i < n; ++i) {
    if (trimmed_headers[i].empty()) continue;
    row.insert_or_assign(trimmed_headers[i], trim(record[i]));
  }
  return row;
}

std::string row_get(const CsvRow& row, std::string_view column) {
  auto it = row.find(std::string(column));
  return it == row.end() ? std::string() : trim(it->second);
}

}  // namespace hullscope::common
