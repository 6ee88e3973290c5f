#pragma once
// The number printers. Each has its own layout rules; they are never interchangeable.
#include <string>

namespace hullscope::common {

// Records and weights files: shortest binary32 round-trip digits; positional for decimal
// exponents 1..13 (".0" when whole) and -5..0, exponent form ("1e-7", "1.5e20") otherwise;
// non-finite as "null".
void append_f32_record(std::string& out, float v);

// Generic JSON documents: shortest binary64 digits; positional for decimal exponents 1..16
// and -4..0, exponent form otherwise; non-finite as "null".
std::string format_f64_generic(double v);
void append_f64_generic(std::string& out, double v);

// Log lines without a stated precision: shortest binary32 digits in fixed notation, never
// an exponent and no forced ".0" ("12", "0.5", "1500").
std::string format_f32_log(float v);

// Log lines with a stated precision: the exact binary value rounded to `places` decimals.
std::string format_fixed(double v, int places);

}  // namespace hullscope::common
