// Fuzz target for the window's conversion pass and the date-time reader. The
// input is split into a style tag, a promotional tag and the text; nothing
// may crash, the output must be the text's lines with only the inserted
// blocks between them, and the timing-line test must agree with its own
// definition.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/srt/date_time.h"
#include "core/srt/timing_line.h"
#include "core/text/byte_text.h"
#include "core/text/full_width.h"
#include "tests/support/braces_of.h"
#include "tests/support/byte_text_extras.h"
#include "tests/support/conversion_check.h"

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// Takes a piece whose length is given by the next byte.
std::string_view take(std::string_view& data) {
    if (data.empty()) return {};
    const std::size_t length = static_cast<unsigned char>(data[0]) % 48;
    data.remove_prefix(1);
    const std::string_view piece = data.substr(0, length);
    data.remove_prefix(piece.size());
    return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace bigsub;
    std::string_view data(reinterpret_cast<const char*>(bytes), size);

    // The reader on the raw bytes, and the timing-line test on each line.
    (void)parse_date_time(data);
    (void)fold_full_width(data);

    const std::string style = bytes_to_text(take(data));
    const std::string promo = bytes_to_text(take(data));
    const std::string_view text = as_text(data);

    const test_support::BracesOutput result = test_support::braces_of(text, style, promo);
    const std::string problem =
        test_support::check_only_blocks_inserted(text, result, style, promo);
    if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
    require(problem.empty(), "output is the lines with only the inserted blocks");

    for (const std::string& line : test_support::split_lines(text)) {
        const bool expected =
            parse_date_time(join_bytes({"1971/09/17/", left_bytes(line, 8)})) != kDateTimeFailure &&
            test_support::byte_length(line) >= 9;
        require(is_timing_line(line) == expected, "is_timing_line agrees with its definition");
    }
    return 0;
}
