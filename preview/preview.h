// Drawing a preview: scripts drawn by libass at one moment each, in frames
// of the size asked for, one frame per panel with its label above it, put
// together into one PNG picture. The seam between the batch command and the
// outside libraries: standard library types only, so that nothing else
// sees libass, libpng or fontconfig. Builds without them get a stand-in
// that says so.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bigsub {

struct PreviewPanel {
    std::string label;   // UTF-8, drawn above the frame
    std::string script;  // a whole ASS or SSA script in UTF-8
    std::int64_t at_ms = 0;
};

struct PreviewRequest {
    int width = 1920;  // of each frame
    int height = 1080;
    std::vector<PreviewPanel> panels;
};

// A font the renderer drew the caption with.
struct DrawnFont {
    std::string asked;   // the family the script asks for
    std::string file;    // the font file used
    std::string family;  // its family name
    // The file is a face of the family asked for (by its family or full
    // name), not a stand-in the font provider chose.
    bool is_asked = false;
    // Taken only for characters the first font lacks.
    bool for_missing_glyphs = false;
};

struct DrawnPanel {
    // Rows of the frame the caption covers (glyphs, outline, shadow, box):
    // pixels that differ from the background by more than a tenth.
    int top = 0;
    int height = 0;  // 0 when nothing was drawn
    std::vector<DrawnFont> fonts;
};

struct DrawnPreview {
    bool ok = false;
    std::string error;
    std::string png;  // the picture's bytes
    int width = 0;    // of the whole picture
    int height = 0;
    std::vector<DrawnPanel> panels;
};

// Whether this build can draw previews at all.
bool preview_available() noexcept;

// Why not, when it cannot: a sentence for the user.
std::string_view preview_unavailable_reason() noexcept;

// Draws the panels. `note` is called with a line to show while something
// slow happens (the font cache being built on a first run).
DrawnPreview draw_preview(const PreviewRequest& request,
                          const std::function<void(std::string_view)>& note);

}  // namespace bigsub
