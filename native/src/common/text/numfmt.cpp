/*
 * Prints floating-point numbers by letting std::to_chars find the shortest round-trip digits and
 * then placing the point itself. The record and JSON printers share append_shortest, which splits
 * off digits and exponent, and layout, which arranges them within the caller's exponent bounds.
 * format_f32_log makes the same split but has its own layout, and format_fixed leaves the rounding
 * to to_chars.
 */
#include "common/text/numfmt.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace hullscope::common {
namespace {

// Lays out shortest digits `d` (no sign, no point) with value 0.d x 10^x.
void layout(std::string& out, bool negative, std::string_view d, int x, int pos_max, int pos_min) {
  // With d = "15", x = 3 gives 150.0, x = 1 gives 1.5, x = -2 gives 0.0015, and x = 21, above both
  // callers' bounds, gives 1.5e20.
  if (negative) out.push_back('-');
  int n = static_cast<int>(d.size());
  if (x >= 1 && x <= pos_max) {
    if (n <= x) {
      out.append(d);
      out.append(static_cast<size_t>(x - n), '0');
      out.append(".0");
    } else {
      out.append(d.substr(0, static_cast<size_t>(x)));
      out.push_back('.');
      out.append(d.substr(static_cast<size_t>(x)));
    }
  } else if (x >= pos_min && x <= 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-x), '0');
    out.append(d);
  } else {
    out.push_back(d[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(d.substr(1));
    }
    out.push_back('e');
    out.append(std::to_string(x - 1));
  }
}

template <class F>
void append_shortest(std::string& out, F v, int pos_max, int pos_min) {
  // JSON has no literal for NaN or infinity.
  if (!std::isfinite(v)) {
    out.append("null");
    return;
  }
  if (v == 0) {
    out.append(std::signbit(v) ? "-0.0" : "0.0");
    return;
  }
  char buf[64];
  // `v` must keep its own type here: 0.1f widened to double would print as 0.10000000149011612.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  auto e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits.push_back(c);
  // The scientific form has one digit before the point, layout none, hence the + 1: 150 arrives as
  // 1.5e+02 and goes on as "15" with x = 3.
  int exp10 = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  layout(out, std::signbit(v), digits, exp10 + 1, pos_max, pos_min);
}

}  // namespace

void append_f32_record(std::string& out, float v) { append_shortest(out, v, 13, -5); }

void append_f64_generic(std::string& out, double v) { append_shortest(out, v, 16, -4); }

std::string format_f64_generic(double v) {
  std::string s;
  append_f64_generic(s, v);
  return s;
}

std::string format_f32_log(float v) {
  char buf[128];
  if (!std::isfinite(v) || v == 0) {
    // Infinity and NaN have no exponent to split off; zero comes out as "0" or "-0".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
  }
  // Fixed to_chars prints every digit of the binary value above 2^24 ("123456792"); the
  // shortest digits padded with zeros ("123456790") are wanted.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  const auto e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits.push_back(c);
  const int x = std::atoi(std::string(sci.substr(e_pos + 1)).c_str()) + 1;  // 0.d x 10^x
  const int n = static_cast<int>(digits.size());
  std::string out = std::signbit(v) ? "-" : "";
  if (x <= 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-x), '0');
    out.append(digits);
  } else if (x >= n) {
    out.append(digits);
    out.append(static_cast<size_t>(x - n), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(x));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(x));
  }
  return out;
}

std::string format_fixed(double v, int places) {
  char buf[512];
  // The largest double has 309 digits before the point, so with sign and point the buffer has room
  // for 201 places.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, places);
  return std::string(buf, r.ptr);
}

}  // namespace hullscope::common
