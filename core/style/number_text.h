// Reading and writing numbers as byte texts. Neither goes through the C
// runtime's formatted I/O, so the results never depend on the machine's
// locale or runtime.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/text/byte_text.h"

namespace bigsub {

// Reads a decimal number from the start of the text after folding full-width
// forms: white space, a sign, digits with at most one point, and an exponent
// introduced by e, E, d or D. Gives the nearest double; 0 when no digit is
// read; infinity with the sign for a number too large for a double.
double text_to_number(std::string_view text);

// Plain decimal digits with a leading "-" for a negative value.
ByteText number_to_text(std::int32_t value);

// Thirteen significant digits, rounded to nearest with exact ties to even;
// fixed form for decimal exponents -4 to 12, otherwise d.ddde+XXX with at
// least three exponent digits; trailing zeros dropped; infinity as "1.#INF".
ByteText number_to_text(double value);

}  // namespace bigsub
