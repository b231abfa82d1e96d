#include "cli/options.h"

#include <algorithm>

#include "core/ass/ass_scale.h"
#include "core/codecs/codec.h"
#include "core/forms/file_conversion.h"
#include "core/forms/forms.h"
#include "core/layout/named_sizes.h"

namespace bigsub {
namespace {

using Refusal = std::optional<std::string>;
using Value = std::optional<std::string_view>;

// The column the help texts start at.
constexpr std::size_t kHelpColumn = 20;

std::string forms_help() {
    std::string lines;
    for (const FormEntry& form : kForms) {
        lines += std::string(form.name) + ": " + std::string(form.summary) + '\n';
    }
    return lines;
}

// The code pages --encoding takes, from their rows, in lines that fit the
// help's column.
std::string code_pages_help() {
    const std::string list = code_page_list() + " (UTF-16 also without a byte order mark)";
    std::string lines, line;
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find(' ', start);
        if (end == std::string::npos) end = list.size();
        const std::string word = list.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > 58) {
            lines += line + '\n';
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return lines + line + '\n';
}

std::string form_choices() {
    std::string choices;
    for (const FormEntry& form : kForms) {
        if (!choices.empty()) choices += '|';
        choices += form.name;
    }
    return choices;
}

constexpr OptionRow kRows[] = {
    {.spellings = "--form",
     .takes = OptionTakes::value,
     .value_name = "FORM",
     .help = "the output form, what a Yes writes (default braces):",
     .programs = kBothPrograms,
     .set = [](CommandOptions& o, Value v) -> Refusal {
         const auto named = v ? form_named(*v) : std::nullopt;
         if (!named) return "--form takes " + form_names(" or ");
         o.conversion.form = *named;
         return std::nullopt;
     },
     .more_help = forms_help,
     .choices = form_choices},
    {.spellings = "--size",
     .takes = OptionTakes::value,
     .value_name = "TEXT",
     .help = "the font size, as typed into the window's size box (default 30),\n"
             "or normal, large, xlarge (Chinese text 5%, 7.5%, 10% of the\n"
             "picture height) or N% (2 to 20)",
     .programs = kBothPrograms,
     .set = [](CommandOptions& o, Value v) -> Refusal {
         if (!v) return "--size needs a TEXT";
         auto named = named_size(*v);
         if (!named && v->ends_with('%')) return "--size takes a share N% from 2% to 20%";
         o.size = named ? std::move(*named) : std::string(*v);
         return std::nullopt;
     }},
    {.spellings = "--font",
     .takes = OptionTakes::value,
     .value_name = "NAME",
     .help = "the caption font (default \xE9\xBB\x91\xE4\xBD\x93, SimHei)",
     .set = [](CommandOptions& o, Value v) -> Refusal {
         if (!v) return "--font needs a NAME";
         const std::string problem = font_name_problem(*v);
         if (!problem.empty()) return "--font: " + problem;
         o.conversion.font = std::string(*v);
         return std::nullopt;
     }},
    {.spellings = "--break-lines",
     .help = "with --form braces, break caption lines too wide for a 16:9\n"
             "picture as the font and ass forms always do",
     .set = [](CommandOptions& o, Value) -> Refusal {
         o.conversion.break_lines = true;
         return std::nullopt;
     }},
    {.spellings = "--encoding",
     .takes = OptionTakes::value,
     .value_name = "NAME",
     .help = "the file's code page, when detection gets it wrong:",
     .set = [](CommandOptions& o, Value v) -> Refusal {
         const Codec* codec = v ? codec_named(*v) : nullptr;
         if (codec == nullptr) {
             return "--encoding: unknown code page" +
                    (v ? " '" + std::string(*v) + "'" : std::string()) + " (see --help)";
         }
         o.conversion.encoding = codec->encoding;
         return std::nullopt;
     },
     .more_help = code_pages_help},
    {.spellings = "--outline-colour",
     .takes = OptionTakes::value,
     .value_name = "RRGGBB",
     .help = "the caption outline colour (default 012CD2)",
     .set = [](CommandOptions& o, Value v) -> Refusal {
         const auto rgb = v ? rgb_from_hex(*v) : std::nullopt;
         if (!rgb) return "--outline-colour takes six hexadecimal digits RRGGBB";
         o.conversion.outline = *rgb;
         return std::nullopt;
     }},
    {.spellings = "--no-captions",
     .help = "leave out the five promotional captions",
     .set = [](CommandOptions& o, Value) -> Refusal {
         o.conversion.captions = false;
         return std::nullopt;
     }},
    {.spellings = "--line-ends",
     .takes = OptionTakes::value,
     .value_name = "ENDS",
     .help = "follow: CR LF when most of the file's line ends are, else\n"
             "its own LF or CR (default); crlf: only CR LF ends a line;\n"
             "any: CR LF, LF and CR all do",
     .set = [](CommandOptions& o, Value v) -> Refusal {
         const auto named = v ? line_ends_named(*v) : std::nullopt;
         if (!named) return "--line-ends takes follow, crlf or any";
         o.conversion.line_ends = *named;
         return std::nullopt;
     }},
    {.spellings = "--overwrite",
     .help = "with a form written beside the file, replace an existing one",
     .set = [](CommandOptions& o, Value) -> Refusal {
         o.overwrite = true;
         return std::nullopt;
     }},
    {.spellings = "--stdout",
     .help = "write the converted bytes of the one FILE to standard output",
     .set = [](CommandOptions& o, Value) -> Refusal {
         o.to_stdout = true;
         return std::nullopt;
     }},
    {.spellings = "--dry-run",
     .help = "count the timing lines only; write nothing",
     .set = [](CommandOptions& o, Value) -> Refusal {
         o.dry_run = true;
         return std::nullopt;
     }},
    {.spellings = "--undo",
     .help = "give each FILE back as it was before BigSub converted it; with\n"
             "--form ass, remove NAME.ass if BigSub wrote it and it is unchanged;\n"
             "a SCRIPT back as it was before BigSub scaled it; a VIDEO without\n"
             "BigSub's tracks, its own default flags back",
     .set = [](CommandOptions& o, Value) -> Refusal {
         o.undo = true;
         return std::nullopt;
     }},
    {.spellings = "-r, --recursive",
     .help = "take FOLDERs: every *.srt below them (any case; with --scale\n"
             "every *.ass and *.ssa, with --undo all three), and every video\n"
             "(.mkv .mka .webm .mp4 .m4v .mov; not with --scale), in the order\n"
             "of their names; links to folders are not followed; a line\n"
             "'N converted, M failed[, K unchanged][ (V videos)]' ends the run",
     .set = [](CommandOptions& o, Value) -> Refusal {
         o.recursive = true;
         return std::nullopt;
     }},
    {.spellings = "-j, --jobs",
     .takes = OptionTakes::value,
     .value_name = "N",
     .help = "convert N files at once (1 to 64; default: twice the processors,\n"
             "at most 16); each is still replaced safely on its own, and the\n"
             "lines come out in the order of the names",
     .set = [](CommandOptions& o, Value v) -> Refusal {
         unsigned n = 0;
         for (const char c : v.value_or("")) {
             if (c < '0' || c > '9' || n > 64) return "--jobs takes a number N from 1 to 64";
             n = n * 10 + static_cast<unsigned>(c - '0');
         }
         if (n < 1 || n > 64) return "--jobs takes a number N from 1 to 64";
         o.jobs = n;
         return std::nullopt;
     }},
    {.spellings = "--scale",
     .takes = OptionTakes::value,
     .value_name = "PERCENT",
     .help = "multiply every style's font size, outline, shadow and vertical\n"
             "margin, and the \\fs, \\bord and \\shad overrides (\\xbord...),\n"
             "by PERCENT (10 to 1000), but keep typeset signs and the styles\n"
             "only they use; everything else stays byte for byte.\n"
             "Scaling a scaled script again starts from its original. For a\n"
             "VIDEO: how much its ASS tracks' companions grow (default 150)",
     .set = [](CommandOptions& o, Value v) -> Refusal {
         o.scale = v ? scale_percent_from_text(*v) : std::nullopt;
         if (!o.scale) return "--scale takes a PERCENT from 10 to 1000";
         return std::nullopt;
     },
     .starts_group = true,
     .heading = "Existing .ass and .ssa scripts (SCRIPT), changed in place in their own encoding:"},
    // Typeset signs are kept as they are unless asked for.
    {.spellings = "--scale-signs",
     .help = "scale typeset signs too (lines placed or drawn by hand: \\pos,\n"
             "\\move, \\clip, \\iclip, \\org, \\p), whole around their anchor:\n"
             "sizes, clip rectangles, drawings; by default they stay as they are",
     .set = [](CommandOptions& o, Value) -> Refusal {
         o.scale_signs = true;
         return std::nullopt;
     }},
    {.spellings = "--outline",
     .takes = OptionTakes::value,
     .value_name = "WIDTH",
     .help = "the outline width (0 to 100)",
     .set = [](CommandOptions& o, Value v) -> Refusal {
         o.look.outline = v ? look_width_from_text(*v) : std::nullopt;
         if (!o.look.outline) return "--outline takes a WIDTH from 0 to 100";
         return std::nullopt;
     },
     .starts_group = true,
     .heading = "Legibility, with --scale or --form ass (every style; default: as it is):"},
    {.spellings = "--shadow",
     .takes = OptionTakes::value,
     .value_name = "DEPTH",
     .help = "the shadow depth (0 to 100)",
     .set = [](CommandOptions& o, Value v) -> Refusal {
         o.look.shadow = v ? look_width_from_text(*v) : std::nullopt;
         if (!o.look.shadow) return "--shadow takes a DEPTH from 0 to 100";
         return std::nullopt;
     }},
    {.spellings = "--box",
     .takes = OptionTakes::optional_value,
     .value_name = "[=opaque]",
     .help = "a half-transparent (or opaque) black box behind the text",
     .set = [](CommandOptions& o, Value v) -> Refusal {
         if (v && *v != "opaque") return "--box takes no value but =opaque";
         o.look.box = v ? AssBox::opaque : AssBox::half_transparent;
         return std::nullopt;
     }},
    {.spellings = "--margin",
     .takes = OptionTakes::value,
     .value_name = "PIXELS",
     .help = "the vertical margin, to keep captions clear of a TV's overscan\n"
             "(0 to 10000, the script's pixels)",
     .set = [](CommandOptions& o, Value v) -> Refusal {
         o.look.margin = v ? look_margin_from_text(*v) : std::nullopt;
         if (!o.look.margin) return "--margin takes whole PIXELS from 0 to 10000";
         return std::nullopt;
     }},
    {.spellings = "--preview",
     .takes = OptionTakes::value,
     .value_name = "PICTURE.png",
     .help = "write nothing else: draw with libass the caption of the one FILE\n"
             "(or SCRIPT, with --scale; or a VIDEO's first text subtitle track, as\n"
             "its companion track) as it is now and as it will be with the other\n"
             "options, into a PNG picture; say the font file used and the caption's\n"
             "height",
     .set = [](CommandOptions& o, Value v) -> Refusal {
         if (!v || v->empty()) return "--preview needs a PICTURE.png";
         o.preview = std::string(*v);
         return std::nullopt;
     },
     .starts_group = true,
     .heading = "Preview (Linux; the file stays as it is):"},
    {.spellings = "--preview-size",
     .takes = OptionTakes::value,
     .value_name = "WIDTHxHEIGHT",
     .help = "the frame each caption is drawn in (default 1920x1080; each side\n"
             "64 to 4096)",
     .set = [](CommandOptions& o, Value v) -> Refusal {
         o.preview_size = v ? preview_size_from_text(*v) : std::nullopt;
         if (!o.preview_size) {
             return "--preview-size takes WIDTHxHEIGHT, each side 64 to 4096 (1280x720, say)";
         }
         return std::nullopt;
     }},
    {.spellings = "--at",
     .takes = OptionTakes::value,
     .value_name = "TIME",
     .help = "the moment shown: seconds, M:SS or H:MM:SS[.mmm] (default: the\n"
             "first caption with text; between captions, the next one)",
     .set = [](CommandOptions& o, Value v) -> Refusal {
         o.preview_at = v ? preview_time_from_text(*v) : std::nullopt;
         if (!o.preview_at) return "--at takes a TIME: seconds, M:SS or H:MM:SS[.mmm]";
         return std::nullopt;
     }},
    {.spellings = "-h, --help",
     .help = "show this help",
     .programs = kBothPrograms,
     .action = OptionAction::print_help,
     .starts_group = true},
    {.spellings = "--version",
     .help = "show the version",
     .programs = kBothPrograms,
     .action = OptionAction::print_version},
    {.spellings = "--",
     .help = "what follows is FILEs, even when it starts with -",
     .programs = kBothPrograms,
     .action = OptionAction::end_of_options},
};

// Control characters, ESC among them, as \xHH: an option is echoed to a
// terminal in the usage error.
std::string printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

// The spellings of a row, one after another.
template <class Visit>
void for_each_spelling(const OptionRow& row, Visit visit) {
    std::string_view rest = row.spellings;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        visit(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
        while (rest.starts_with(' ')) rest.remove_prefix(1);
    }
}

}  // namespace

std::span<const OptionRow> option_rows() {
    return kRows;
}

std::string_view long_spelling(const OptionRow& row) {
    const std::size_t last = row.spellings.rfind(' ');
    return last == std::string_view::npos ? row.spellings : row.spellings.substr(last + 1);
}

bool spells(const OptionRow& row, std::string_view arg) {
    bool found = false;
    for_each_spelling(row, [&](std::string_view spelling) { found = found || spelling == arg; });
    return found;
}

ParsedCommand parse_command(std::span<const std::string_view> args, OptionProgram program) {
    ParsedCommand parsed;
    const auto refuse = [&](std::string why) {
        parsed.action = ParsedCommand::Action::usage_error;
        parsed.error = std::move(why);
        return parsed;
    };
    bool only_files = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (only_files || arg == "-" || !arg.starts_with("-")) {
            parsed.options.files.emplace_back(arg);
            continue;
        }
        // "--name VALUE" and "--name=VALUE" alike; "--box" or "--box=opaque".
        const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
        const std::string_view name = arg.substr(0, equals);
        const OptionRow* row = nullptr;
        for (const OptionRow& candidate : kRows) {
            if ((candidate.programs & program) != 0 && spells(candidate, name)) row = &candidate;
        }
        if (row == nullptr) return refuse("unknown option '" + printable(arg) + "'");
        Value value;
        if (equals != std::string_view::npos) {
            if (row->takes == OptionTakes::nothing) {
                return refuse(std::string(name) + " takes no value");
            }
            value = arg.substr(equals + 1);
        } else if (row->takes == OptionTakes::value && i + 1 < args.size()) {
            value = args[++i];
        }
        switch (row->action) {
            case OptionAction::print_help:
                parsed.action = ParsedCommand::Action::print_help;
                return parsed;
            case OptionAction::print_version:
                parsed.action = ParsedCommand::Action::print_version;
                return parsed;
            case OptionAction::end_of_options:
                only_files = true;
                break;
            case OptionAction::set:
                if (auto refusal = row->set(parsed.options, value))
                    return refuse(std::move(*refusal));
                break;
        }
    }
    return parsed;
}

std::string options_help(OptionProgram program) {
    std::string help;
    const std::string indent(kHelpColumn, ' ');
    for (const OptionRow& row : kRows) {
        if ((row.programs & program) == 0) continue;
        if (row.starts_group && program == kBatchProgram) {
            help += '\n';
            if (!row.heading.empty()) help += std::string(row.heading) + '\n';
        }
        std::string head = "  " + std::string(row.spellings);
        if (!row.value_name.empty()) {
            if (row.takes == OptionTakes::value) head += ' ';
            head += row.value_name;
        }
        help += head;
        help += head.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - head.size(), ' ')
                                               : "\n" + indent;
        std::string_view text = row.help;
        for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
            help += std::string(text.substr(0, end)) + '\n' + indent;
            text.remove_prefix(end + 1);
        }
        help += std::string(text) + '\n';
        if (row.more_help != nullptr) {
            std::string more = row.more_help();
            for (std::size_t start = 0; start < more.size();) {
                const std::size_t end = more.find('\n', start);
                help += indent + more.substr(start, end - start) + '\n';
                start = end == std::string::npos ? more.size() : end + 1;
            }
        }
    }
    return help;
}

std::string options_synopsis(OptionProgram program) {
    std::string synopsis;
    for (const OptionRow& row : kRows) {
        if ((row.programs & program) == 0 || row.action == OptionAction::print_help ||
            row.action == OptionAction::print_version) {
            continue;
        }
        if (!synopsis.empty()) synopsis += ' ';
        synopsis += '[' + std::string(long_spelling(row));
        if (row.takes == OptionTakes::value) {
            synopsis +=
                ' ' + (row.choices != nullptr ? row.choices() : std::string(row.value_name));
        } else if (row.takes == OptionTakes::optional_value) {
            synopsis += row.value_name;
        }
        synopsis += ']';
    }
    return synopsis;
}

}  // namespace bigsub
