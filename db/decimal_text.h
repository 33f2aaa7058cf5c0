// Numbers as the database layer delivers them: in plain positional decimal form, the form
// Oracle's driver gives, whatever form a backend's own text of a number takes.
#pragma once

#include <string>

namespace db {

// Rewrites a number written with an exponent (1.0e-07, -2.5E+3, 9.99e+307) in place as the
// same number in plain decimal form (0.0000001, -2500, 999 followed by 305 zeros): the
// point is moved along the digits, so the value is exact, not rounded. No zeros are kept
// after the point and none before the first digit of the integer part. Any other text (a
// plain number, Inf, NaN, words) is left as it is, and so is an exponent too large to
// write out (beyond 4,000 places).
void make_plain_decimal(std::string& text);

}  // namespace db
