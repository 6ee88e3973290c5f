#include "common/text/number.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "common/text/text.hpp"

namespace hullscope::common {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when the validated unsigned decimal `t` is at least 1 in magnitude: only then can
// from_chars' out-of-range report mean overflow rather than underflow.
bool magnitude_at_least_one(std::string_view t) {
  long first_nonzero = 0;  // decimal exponent x of the value 0.d x 10^x
  bool seen = false;
  size_t i = 0;
  long int_digits = 0;
  for (; i < t.size() && is_digit(t[i]); ++i) {
    if (!seen && t[i] != '0') {
      seen = true;
      first_nonzero = -int_digits;
    }
    ++int_digits;
  }
  if (seen) first_nonzero += int_digits;
  if (i < t.size() && t[i] == '.') {
    long j = 0;
    for (++i; i < t.size() && is_digit(t[i]); ++i) {
      ++j;
      if (!seen && t[i] != '0') {
        seen = true;
        first_nonzero = 1 - j;
      }
    }
  }
  if (!seen) return false;
  long e = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool neg = false;
    if (t[i] == '+' || t[i] == '-') neg = t[i++] == '-';
    for (; i < t.size(); ++i)
      if (e < 100000000) e = e * 10 + (t[i] - '0');
    if (neg) e = -e;
  }
  return first_nonzero + e > 0;
}

// Digits with at most one point and at least one digit, then an optional exponent.
bool is_decimal(std::string_view t) {
  size_t i = 0, digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == t.size();
}

}  // namespace

std::optional<float> parse_f32_number(std::string_view s) {
  bool neg = false;
  std::string_view t = s;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (ascii_iequals(t, "inf") || ascii_iequals(t, "infinity"))
    return neg ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  if (ascii_iequals(t, "nan")) {
    float nan = std::numeric_limits<float>::quiet_NaN();
    return neg ? -nan : nan;
  }
  if (!is_decimal(t)) return std::nullopt;
  float v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves `v` untouched here: the text overflowed or underflowed binary32.
    v = magnitude_at_least_one(t) ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (r.ec != std::errc{} || r.ptr != t.data() + t.size()) {
    return std::nullopt;
  }
  return neg ? -v : v;
}

}  // namespace hullscope::common
