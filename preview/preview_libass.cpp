// Previews drawn by libass, the renderer of FFmpeg, mpv and VLC's ass
// module, written out with libpng. Fonts come through fontconfig, as they
// do for those players on Linux.
#include <ass/ass.h>
#include <fontconfig/fontconfig.h>
#include <png.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "preview/preview.h"

namespace bigsub {
namespace {

struct Rgb {
    std::uint8_t r, g, b;
};
// A mid grey that neither white text nor a dark outline disappears into.
constexpr Rgb kBackground = {0x80, 0x80, 0x80};
constexpr Rgb kLabelBand = {0x24, 0x24, 0x24};
// A pixel belongs to the caption when a channel differs from the background
// by more than a tenth of its range.
constexpr int kDrawnThreshold = 25;

int label_band_height(const PreviewRequest& request) {
    return std::max(28, std::min(request.width, request.height) / 16);
}

// What libass says it chose while one caption is drawn: "fontselect:
// (FAMILY, WEIGHT, ITALIC) -> FILE, INDEX, NAME", after "Using default font
// family" when the family is not installed, and after "Glyph ... not found"
// when a character needs another font.
struct FontLog {
    bool listening = false;
    bool next_is_fallback = false;
    struct Choice {
        std::string asked, file;
        int index = 0;
        bool for_missing_glyphs = false;
    };
    std::vector<Choice> choices;

    void take(std::string_view line) {
        if (!listening) return;
        if (line.starts_with("Glyph ") && line.find("not found") != std::string_view::npos) {
            next_is_fallback = true;
            return;
        }
        constexpr std::string_view kHead = "fontselect: (";
        if (!line.starts_with(kHead)) return;
        const std::size_t arrow = line.find(") -> ");
        if (arrow == std::string_view::npos) return;
        std::string_view asked = line.substr(kHead.size(), arrow - kHead.size());
        for (int i = 0; i < 2; ++i) {
            const std::size_t comma = asked.rfind(", ");
            if (comma == std::string_view::npos) return;
            asked = asked.substr(0, comma);
        }
        std::string_view chosen = line.substr(arrow + 5);
        const std::size_t name_comma = chosen.rfind(", ");
        if (name_comma == std::string_view::npos) return;
        const std::size_t index_comma = chosen.rfind(", ", name_comma - 1);
        if (index_comma == std::string_view::npos) return;
        Choice choice;
        choice.asked = std::string(asked);
        choice.file = std::string(chosen.substr(0, index_comma));
        choice.index = std::atoi(std::string(chosen.substr(index_comma + 2)).c_str());
        choice.for_missing_glyphs = next_is_fallback;
        next_is_fallback = false;
        for (const Choice& seen : choices) {
            if (seen.asked == choice.asked && seen.file == choice.file) return;
        }
        choices.push_back(std::move(choice));
    }
};

void on_libass_message(int level, const char* format, va_list args, void* data) {
    if (level > 4) return;  // debugging chatter
    char line[2048];
    std::vsnprintf(line, sizeof line, format, args);
    static_cast<FontLog*>(data)->take(line);
}

// Whether every font folder fontconfig is set to read has a valid cache
// (then loading the fonts takes milliseconds, else it builds the caches).
bool font_caches_ready() {
    FcConfig* config = FcInitLoadConfig();
    if (config == nullptr) return true;
    bool ready = true;
    std::vector<std::string> folders;
    if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
        while (FcChar8* dir = FcStrListNext(dirs))
            folders.emplace_back(reinterpret_cast<char*>(dir));
        FcStrListDone(dirs);
    }
    // Below each folder, the caches name the subfolders they cover.
    for (std::size_t i = 0; i < folders.size() && ready && i < 4096; ++i) {
        const auto* dir = reinterpret_cast<const FcChar8*>(folders[i].c_str());
        if (!FcFileIsDir(dir)) continue;
        FcCache* cache = FcDirCacheLoad(dir, config, nullptr);
        if (cache == nullptr) {
            ready = false;
            break;
        }
        for (int s = 0; s < FcCacheNumSubdir(cache); ++s) {
            folders.emplace_back(reinterpret_cast<const char*>(FcCacheSubdir(cache, s)));
        }
        FcDirCacheUnload(cache);
    }
    FcConfigDestroy(config);
    return ready;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The family names of a font file and whether one of them (or a full name)
// is `asked`, as libass matches names.
void describe_font(FcConfig* config, DrawnFont& font, int index) {
    if (config == nullptr) return;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(font.file.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, index);
    FcObjectSet* wanted = FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_POSTSCRIPT_NAME, nullptr);
    FcFontSet* found = FcFontList(config, pattern, wanted);
    if (found != nullptr) {
        for (int f = 0; f < found->nfont; ++f) {
            for (const char* object : {FC_FAMILY, FC_FULLNAME, FC_POSTSCRIPT_NAME}) {
                FcChar8* name = nullptr;
                for (int n = 0;
                     FcPatternGetString(found->fonts[f], object, n, &name) == FcResultMatch; ++n) {
                    const std::string_view text(reinterpret_cast<const char*>(name));
                    if (font.family.empty() && std::strcmp(object, FC_FAMILY) == 0) {
                        font.family = std::string(text);
                    }
                    font.is_asked = font.is_asked || same_name(text, font.asked);
                }
            }
        }
        FcFontSetDestroy(found);
    }
    FcObjectSetDestroy(wanted);
    FcPatternDestroy(pattern);
}

// The whole picture, RGB, row after row.
struct Canvas {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;

    void fill(int x0, int y0, int w, int h, Rgb c) {
        for (int y = y0; y < y0 + h; ++y) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x0) * 3];
            for (int x = 0; x < w; ++x, p += 3) {
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
        }
    }

    // libass's images over the region at (x0, y0) of size w x h.
    void blend(const ASS_Image* image, int x0, int y0, int w, int h) {
        for (; image != nullptr; image = image->next) {
            const std::uint32_t colour = image->color;
            const int r = colour >> 24, g = (colour >> 16) & 0xFF, b = (colour >> 8) & 0xFF;
            const int opacity = 255 - static_cast<int>(colour & 0xFF);
            for (int y = 0; y < image->h; ++y) {
                const int fy = image->dst_y + y;
                if (fy < 0 || fy >= h) continue;
                const unsigned char* row =
                    image->bitmap + static_cast<std::ptrdiff_t>(y) * image->stride;
                for (int x = 0; x < image->w; ++x) {
                    const int fx = image->dst_x + x;
                    if (fx < 0 || fx >= w || row[x] == 0) continue;
                    const int a = row[x] * opacity / 255;
                    std::uint8_t* p =
                        &pixels[(static_cast<std::size_t>(y0 + fy) * width + x0 + fx) * 3];
                    p[0] = static_cast<std::uint8_t>((r * a + p[0] * (255 - a) + 127) / 255);
                    p[1] = static_cast<std::uint8_t>((g * a + p[1] * (255 - a) + 127) / 255);
                    p[2] = static_cast<std::uint8_t>((b * a + p[2] * (255 - a) + 127) / 255);
                }
            }
        }
    }

    // The rows of the region that differ from `background`.
    void measure(int x0, int y0, int w, int h, Rgb background, DrawnPanel& panel) const {
        int first = -1, last = -1;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y0 + y) * width + x0) * 3];
            for (int x = 0; x < w; ++x, p += 3) {
                if (std::abs(p[0] - background.r) > kDrawnThreshold ||
                    std::abs(p[1] - background.g) > kDrawnThreshold ||
                    std::abs(p[2] - background.b) > kDrawnThreshold) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
            }
        }
        panel.top = first < 0 ? 0 : first;
        panel.height = first < 0 ? 0 : last - first + 1;
    }
};

void write_png_bytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

// libpng reports errors by longjmp: nothing here may need a destructor.
bool encode_png(const Canvas& canvas, std::string& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, write_png_bytes, no_flush);
    // Flat colour and text compress well even at the fastest level, which
    // keeps a 1080p pair well under a tenth of a second.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.width),
                 static_cast<png_uint_32>(canvas.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < canvas.height; ++y) {
        png_write_row(png, canvas.pixels.data() + static_cast<std::size_t>(y) * canvas.width * 3);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// A label as a script of the band's own size: left, middle, in white.
std::string label_script(std::string_view label, int width, int band) {
    std::string text;
    for (const char c : label) {
        // Braces and backslashes would be read as tags.
        text += c == '{' ? '(' : c == '}' ? ')' : c == '\\' ? '/' : c;
    }
    const int size = band * 55 / 100;
    return "[Script Info]\nScriptType: v4.00+\nPlayResX: " + std::to_string(width) +
           "\nPlayResY: " + std::to_string(band) +
           "\nWrapStyle: 2\n\n[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
           "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
           "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
           "Style: Label,DejaVu Sans," +
           std::to_string(size) + ",&H00F0F0F0,&H00F0F0F0,&H0,&H0,0,0,0,0,100,100,0,0,1,0,0,4," +
           std::to_string(band / 3) +
           ",0,0,1\n\n[Events]\n"
           "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
           "Dialogue: 0,0:00:00.00,0:00:01.00,Label,,0,0,0,," +
           text + "\n";
}

struct LibraryDeleter {
    void operator()(ASS_Library* library) const { ass_library_done(library); }
};
struct RendererDeleter {
    void operator()(ASS_Renderer* renderer) const { ass_renderer_done(renderer); }
};
struct TrackDeleter {
    void operator()(ASS_Track* track) const { ass_free_track(track); }
};
using Track = std::unique_ptr<ASS_Track, TrackDeleter>;

Track read_track(ASS_Library* library, const std::string& script) {
    std::string copy = script;  // libass reads a writable buffer
    return Track(ass_read_memory(library, copy.data(), copy.size(), nullptr));
}

}  // namespace

bool preview_available() noexcept {
    return true;
}

std::string_view preview_unavailable_reason() noexcept {
    return {};
}

DrawnPreview draw_preview(const PreviewRequest& request,
                          const std::function<void(std::string_view)>& note) {
    DrawnPreview drawn;
    if (!font_caches_ready()) {
        note(
            "building the font cache (fontconfig), once: this can take a minute with many "
            "fonts");
    }
    FontLog log;
    std::unique_ptr<ASS_Library, LibraryDeleter> library(ass_library_init());
    if (!library) {
        drawn.error = "libass could not start";
        return drawn;
    }
    ass_set_message_cb(library.get(), on_libass_message, &log);

    const int band = label_band_height(request);
    const int count = static_cast<int>(request.panels.size());
    // Wide frames go one above the other, tall ones side by side.
    const bool stacked = request.width >= request.height;
    const int cell_w = request.width, cell_h = band + request.height;
    Canvas canvas;
    canvas.width = stacked ? cell_w : cell_w * count;
    canvas.height = stacked ? cell_h * count : cell_h;
    canvas.pixels.resize(static_cast<std::size_t>(canvas.width) * canvas.height * 3);

    FcConfig* names = nullptr;  // for the chosen fonts' names, once the caches exist
    for (int i = 0; i < count; ++i) {
        const PreviewPanel& panel = request.panels[static_cast<std::size_t>(i)];
        const int x0 = stacked ? 0 : i * cell_w;
        const int y0 = stacked ? i * cell_h : 0;
        canvas.fill(x0, y0, cell_w, band, kLabelBand);
        canvas.fill(x0, y0 + band, cell_w, request.height, kBackground);

        // A renderer of its own per panel: libass says which font it chose
        // only the first time a renderer is asked for a family.
        std::unique_ptr<ASS_Renderer, RendererDeleter> renderer(ass_renderer_init(library.get()));
        if (!renderer) {
            drawn.error = "libass could not start its renderer";
            return drawn;
        }
        // As FFmpeg's subtitles filter sets it up: fontconfig, its defaults.
        ass_set_fonts(renderer.get(), nullptr, nullptr, ASS_FONTPROVIDER_FONTCONFIG, nullptr, 1);

        const Track caption = read_track(library.get(), panel.script);
        if (!caption) {
            drawn.error = "libass could not read the script for '" + panel.label + "'";
            return drawn;
        }
        // The video's size is the storage size, as players give it: a
        // script without ScaledBorderAndShadow keeps its outline in frame
        // pixels.
        ass_set_frame_size(renderer.get(), request.width, request.height);
        ass_set_storage_size(renderer.get(), request.width, request.height);
        log.choices.clear();
        log.listening = true;
        int changed = 0;
        const ASS_Image* images =
            ass_render_frame(renderer.get(), caption.get(), panel.at_ms, &changed);
        log.listening = false;
        canvas.blend(images, x0, y0 + band, request.width, request.height);
        DrawnPanel result;
        canvas.measure(x0, y0 + band, request.width, request.height, kBackground, result);

        if (names == nullptr && !log.choices.empty()) names = FcInitLoadConfigAndFonts();
        for (const FontLog::Choice& choice : log.choices) {
            DrawnFont font;
            font.asked = choice.asked;
            font.file = choice.file;
            font.for_missing_glyphs = choice.for_missing_glyphs;
            describe_font(names, font, choice.index);
            result.fonts.push_back(std::move(font));
        }
        drawn.panels.push_back(std::move(result));

        const Track label = read_track(library.get(), label_script(panel.label, cell_w, band));
        if (label) {
            ass_set_frame_size(renderer.get(), cell_w, band);
            ass_set_storage_size(renderer.get(), cell_w, band);  // else it is stretched
            canvas.blend(ass_render_frame(renderer.get(), label.get(), 500, &changed), x0, y0,
                         cell_w, band);
        }
    }
    if (names != nullptr) FcConfigDestroy(names);

    if (!encode_png(canvas, drawn.png)) {
        drawn.error = "the picture could not be encoded as PNG";
        return drawn;
    }
    drawn.width = canvas.width;
    drawn.height = canvas.height;
    drawn.ok = true;
    return drawn;
}

}  // namespace bigsub
