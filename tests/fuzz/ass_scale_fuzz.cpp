// Fuzz target for scaling existing scripts. The first byte picks the
// percentage, the look and a byte order mark; three pieces of the input go
// into a script's info, style and event lines and the rest follows them.
// Nothing may crash; a scale that succeeds must undo to exactly the script,
// scaling it again must equal scaling the script once, and scaling it to
// what it already is must change nothing; with signs kept and scaled whole.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ass/ass_scale.h"

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// Takes a piece whose length is given by the next byte.
std::string take(std::string_view& data) {
    if (data.empty()) return {};
    const std::size_t length = static_cast<unsigned char>(data[0]) % 48;
    data.remove_prefix(1);
    const std::string_view piece = data.substr(0, length);
    data.remove_prefix(piece.size());
    return std::string(piece);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace bigsub;
    std::string_view data(reinterpret_cast<const char*>(bytes), size);
    if (data.empty()) return 0;
    const auto pick = static_cast<unsigned char>(data[0]);
    data.remove_prefix(1);
    const std::string info = take(data), style = take(data), event = take(data);
    static const std::string_view kBoms[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    const std::string script = std::string(kBoms[pick % 4]) + "[Script Info]\n" + info +
                               "\n[V4+ Styles]\nStyle: " + style +
                               "\n[Events]\nDialogue: 0,0,0,A,,0,0,0,," + event + "\n" +
                               std::string(data);
    AssLook look;
    if ((pick & 4) != 0) look.box = AssBox::opaque;
    if ((pick & 8) != 0) look.margin = 33;
    if ((pick & 16) != 0) look.outline = 2.5;
    const double percent = 10 + (pick >> 5) * 45.5;  // never 100
    if (is_scaled_script(script)) return 0;

    for (const SignScaling signs : {SignScaling::kept, SignScaling::whole}) {
        const ScaledScript scaled = scale_script(script, percent, look, std::nullopt, signs);
        if (!scaled.ok) {
            require(scaled.output.empty() && !scaled.error.empty(), "a refused scale says why");
            continue;
        }
        const UndoneScript undone = undo_script_scale(scaled.output);
        require(undone.outcome == UndoneScript::Outcome::undone && undone.output == script,
                "undo gives back the script's bytes");
        const ScaledScript again = scale_script(scaled.output, 200, {});
        const ScaledScript once = scale_script(script, 200, {});
        require(again.ok && once.ok && again.output == once.output, "scaling again starts afresh");
        const ScaledScript same = scale_script(scaled.output, percent, look, std::nullopt, signs);
        require(same.ok && same.unchanged, "scaling to what it is changes nothing");
    }
    return 0;
}
