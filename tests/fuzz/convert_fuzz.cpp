// Fuzz target for the conversion pass and the date-time reader. The input is
// split into a style tag, a promotional tag and the text; nothing may crash,
// the output must be the text's lines with only the inserted blocks between
// them, and the timing-line test must agree with its own definition.
// The same bytes then go through encoding detection, the SRT cue reader and
// the file conversion in every form, with options taken from the first byte:
// output must stay valid in the file's own encoding, and undoing it must give
// the input back.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/codecs/encoding.h"
#include "core/forms/file_conversion.h"
#include "core/forms/unconvert.h"
#include "core/srt/date_time.h"
#include "core/srt/srt_cues.h"
#include "core/srt/timing_line.h"
#include "core/style/style_tags.h"
#include "core/text/byte_text.h"
#include "core/text/full_width.h"
#include "tests/support/braces_of.h"
#include "tests/support/byte_text_extras.h"
#include "tests/support/conversion_check.h"
#include "tests/support/unconvert_check.h"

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

void file_forms(std::string_view data) {
    using namespace bigsub;
    using test_support::braces_of;
    const Encoding detected = detect_encoding(data);
    if (detected == Encoding::utf8) require(is_valid_utf8(data), "UTF-8 only when valid");

    for (const SrtCue& cue : read_srt_cues(data)) {
        for (std::string_view line : cue.lines) {
            require(!line.empty() && line.find_first_of("\r\n") == line.npos,
                    "cue lines are whole lines, never blank");
        }
    }
    if (data.empty()) return;

    // The first byte picks the options, the second a code page to name
    // (or none: detected); a BOM may be put before the rest.
    const auto pick = static_cast<unsigned char>(data[0]);
    data.remove_prefix(1);
    ConversionOptions options;
    options.form = kForms[pick % kForms.size()].form;
    options.line_ends = (pick & 4) != 0 ? LineEnds::any : LineEnds::follow;
    options.captions = (pick & 8) == 0;
    if ((pick & 16) != 0) options.size = "41.5";
    if (!data.empty() && (pick & 128) != 0) {
        const auto codecs = all_codecs();
        options.encoding = codecs[static_cast<unsigned char>(data[0]) % codecs.size()].encoding;
        data.remove_prefix(1);
    }
    static const std::string_view kBoms[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    const std::string input = std::string(kBoms[(pick >> 5) % 4]) + std::string(data);

    const ConvertedOutput result = convert_file(input, options);
    if (!result.ok) {
        require(result.output.empty() && !result.error.empty(), "a refusal says why, puts nothing");
        return;
    }
    const std::string_view out = result.output;
    const Codec& codec = codec_of(result.encoding);
    const std::string_view bom = input.starts_with(codec.bom) ? codec.bom : std::string_view();
    const std::string_view body = std::string_view(input).substr(bom.size());
    const FormEntry& form = form_entry(options.form);
    if (form.output == FormOutput::file_encoding) {
        require(out.starts_with(bom), "the BOM stays");
        const std::string_view out_body = out.substr(bom.size());
        if (codec.stepping == Stepping::utf16le || codec.stepping == Stepping::utf16be) {
            require(utf16_to_utf8(out_body, codec.stepping == Stepping::utf16be).ok,
                    "UTF-16 in, valid UTF-16 out");
        } else if (is_well_formed(codec, body)) {
            require(is_well_formed(codec, out_body), "well formed in, well formed out");
        }
    } else {
        require(out.starts_with("\xEF\xBB\xBF[Script Info]"), "a script with its BOM");
        require(is_valid_utf8(out) || !is_well_formed(codec, body), "the script is valid UTF-8");
    }
    // Undoing gives the original back: what was inserted, and only that, is
    // taken out (for an original that holds no insert of its own). Undone
    // in the code page it was converted in: a few random bytes may read as
    // another one once the inserts stand among them.
    ConversionOptions in_its_code_page = options;
    in_its_code_page.encoding = result.encoding;
    const std::string expected = test_support::closed(input, in_its_code_page);
    if (form.output == FormOutput::file_encoding &&
        test_support::outside_undo_limits(input, in_its_code_page) &&
        !unconvert_file(expected, in_its_code_page).found) {
        const Unconverted back = unconvert_file(result.output, in_its_code_page);
        require(back.found == (result.output != expected), "undo finds what was inserted");
        require(!back.found || back.original() == expected, "undo gives the original back");
    }
    if (result.encoding == Encoding::gbk && options.form == Form::braces && options.captions &&
        options.size == "30" &&
        (options.line_ends == LineEnds::crlf ||
         resolve_line_ends(input, options.line_ends) == LineEnds::crlf)) {
        require(out == braces_of(input, kStyleTagDefault, kPromoTagDefault).output,
                "GBK CR LF keeps today's bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace bigsub;
    using test_support::braces_of;
    std::string_view data(reinterpret_cast<const char*>(bytes), size);

    // The reader on the raw bytes, and the timing-line test on each line.
    (void)parse_date_time(data);
    (void)fold_full_width(data);

    const std::string style = bytes_to_text(take(data));
    const std::string promo = bytes_to_text(take(data));
    const std::string_view text = as_text(data);

    const test_support::BracesOutput result = braces_of(text, style, promo);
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
    file_forms(std::string_view(reinterpret_cast<const char*>(bytes), size));
    return 0;
}
