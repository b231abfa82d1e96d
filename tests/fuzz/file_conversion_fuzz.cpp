// Fuzz target for the file conversion: the bytes go through encoding
// detection, the SRT cue reader and the file conversion in every form, with
// options taken from the first byte: output must stay valid in the file's
// own encoding, and undoing it must give the input back. Converting must not
// change what the file is taken to be in: undo finds the code page the
// input was detected in, and converting the undone file again gives the same
// bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/codecs/encoding.h"
#include "core/forms/file_conversion.h"
#include "core/forms/unconvert.h"
#include "core/srt/srt_cues.h"
#include "core/srt/timing_line.h"
#include "core/style/style_tags.h"
#include "tests/support/braces_of.h"
#include "tests/support/unconvert_check.h"

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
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
    // Detected, not named: undo and a re-run take the converted file to be
    // in the code page its original was detected in, whatever the inserts
    // make it look like.
    if (!options.encoding && form.output == FormOutput::file_encoding &&
        test_support::outside_undo_limits(input) && !unconvert_file(expected).found) {
        const Unconverted back = unconvert_file(result.output);
        require(back.found == (result.output != expected), "undo finds what was inserted");
        if (back.found) {
            require(back.text.encoding == result.encoding, "undo reads the original's code page");
            require(back.original() == expected, "undo gives the original back");
        }
        const ConvertedOutput again =
            convert_file(back.found ? back.original() : std::string(out), options);
        require(again.ok && again.output == out, "converting again changes nothing");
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
    file_forms(std::string_view(reinterpret_cast<const char*>(bytes), size));
    return 0;
}
