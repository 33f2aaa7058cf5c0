// A REAL value of the SQLite backend as plain decimal text, made without SQLite's
// formatter: the shortest digits that give the value back (std::to_chars), written out in
// the form the backend delivers for SQLite's own text of the value.
//
// SQLite writes a REAL with 15 significant digits, trailing zeros dropped, ".0" after a
// whole number and an exponent from 10^15 and below 10^-4 (which the backend then writes
// out, decimal_text.h). For a normal double whose shortest digits number 15 or fewer, the
// 15-digit rounding is those digits (15 digits always round-trip a double), so both texts
// agree; for a subnormal, or a value that needs 16 or 17 digits, they do not, and the
// caller takes SQLite's text.
#pragma once

#include <cstddef>

namespace db {

// Room that plain_real_text needs: the largest double written out, a sign and a point.
constexpr size_t kRealTextRoom = 352;

// Writes the text of v into out (kRealTextRoom bytes, not NUL-terminated) and returns its
// length, or 0 when SQLite's text of v may differ (out then holds nothing of use).
size_t plain_real_text(double v, char* out);

}  // namespace db
