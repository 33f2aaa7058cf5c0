// A REAL value of the SQLite backend as plain decimal text: the shortest digits that give
// the value back (std::to_chars), written out without an exponent, so that the text holds
// exactly the value the database holds and a field's layout cuts it where it should.
//
// SQLite's own text has 15 significant digits, which rounds a value needing 16 or 17
// (0.1 + 0.2 would read 0.3, 12345678901234.567 would read 12345678901234.6). Where the
// shortest digits number 15 or fewer the two texts agree for every normal double (15
// digits always round-trip one), and the form is SQLite's: trailing zeros dropped, ".0"
// after a whole number below 10^15.
#pragma once

#include <cstddef>

namespace db {

// Room that plain_real_text needs: the largest double written out, a sign and a point.
constexpr size_t kRealTextRoom = 352;

// Writes the text of v into out (kRealTextRoom bytes, not NUL-terminated) and returns its
// length; 0 for an infinity or a NaN, which have no digits (out then holds nothing of use).
// A zero of either sign is 0.0.
size_t plain_real_text(double v, char* out);

}  // namespace db
