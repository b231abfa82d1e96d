// Fuzz target for the number reader and writer. Any bytes read as a number
// without a crash; a number written and read back is the number to its
// thirteen significant digits, and writing it again gives the same text;
// a whole number within 32 bits comes back exactly.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "core/style/number_text.h"

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

void written_and_read_back(double value) {
    using namespace bigsub;
    const ByteText text = number_to_text(value);
    const double back = text_to_number(as_text(text));
    if (std::isinf(value)) {
        require(text == "1.#INF" || text == "-1.#INF", "infinity is written as such");
        return;
    }
    require(std::isfinite(back), "a finite number reads back finite");
    const double scale = std::max(std::fabs(value), std::numeric_limits<double>::min());
    require(std::fabs(back - value) <= scale * 1e-12, "thirteen significant digits");
    require(number_to_text(back) == text, "written again, the same text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace bigsub;
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);

    // Whatever the bytes, the reader gives a number (no NaN).
    const double read = text_to_number(data);
    require(!std::isnan(read), "never NaN");
    written_and_read_back(read);

    // The bytes as a double and as a whole number.
    if (size >= sizeof(double)) {
        double value = 0;
        std::memcpy(&value, bytes, sizeof value);
        if (!std::isnan(value)) written_and_read_back(value);
    }
    if (size >= sizeof(std::int32_t)) {
        std::int32_t whole = 0;
        std::memcpy(&whole, bytes, sizeof whole);
        const ByteText text = number_to_text(whole);
        require(text_to_number(as_text(text)) == static_cast<double>(whole),
                "a whole number comes back exactly");
        require(number_to_text(static_cast<double>(whole)) == text,
                "a whole number is written alike as either type");
    }
    return 0;
}
