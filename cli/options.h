// The command-line options of both programs as one table: each option is a
// row (its spellings, its value, its help, what it sets), and the parsing,
// the usage line and the help of `bigsub` and `bigsub-cli` are all read from
// it. A new option is one row.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ass/ass_look.h"
#include "core/forms/conversion_options.h"
#include "core/preview/preview_script.h"

namespace bigsub {

// Everything either program can be told on its command line.
struct CommandOptions {
    std::optional<std::string> size;  // as typed; each program checks it its own way
    ConversionOptions conversion;
    bool overwrite = false;
    bool to_stdout = false;
    bool dry_run = false;
    bool undo = false;  // subtitle files, their NAME.ass, and scaled scripts
    bool recursive = false;
    // Existing scripts: --scale; the look goes with it and with --form ass.
    std::optional<double> scale;
    AssLook look;
    bool scale_signs = false;  // typeset signs scaled whole rather than kept
    // Files converted at once; unset: from the number of processors.
    std::optional<unsigned> jobs;
    // --preview: the picture to write instead of converting, the frame's
    // size and the moment shown.
    std::optional<std::string> preview;
    std::optional<PreviewSize> preview_size;
    std::optional<std::int64_t> preview_at;
    std::vector<std::string> files;  // operands, in order ("-" is standard input)
};

// Which program offers an option.
enum OptionProgram : unsigned {
    kWindowProgram = 1,  // bigsub, the window
    kBatchProgram = 2,   // bigsub-cli
    kBothPrograms = kWindowProgram | kBatchProgram,
};

enum class OptionTakes { nothing, value, optional_value };
enum class OptionAction { set, print_help, print_version, end_of_options };

struct OptionRow {
    // Every spelling, the long one last: "-r, --recursive".
    std::string_view spellings = {};
    OptionTakes takes = OptionTakes::nothing;
    std::string_view value_name = {};  // "TEXT"; for optional_value, "[=opaque]"
    // The help; each '\n' starts a line of its own under the first.
    std::string_view help = {};
    unsigned programs = kBatchProgram;
    // Sets what the option says; a text saying why when the value is
    // refused. Null for the rows that act instead of setting (help...).
    std::optional<std::string> (*set)(CommandOptions&, std::optional<std::string_view>) = nullptr;
    OptionAction action = OptionAction::set;
    // Lines the help adds from another table (the forms, the code pages).
    std::string (*more_help)() = nullptr;
    // The values in the usage line, when they are a short list ("braces|font|ass").
    std::string (*choices)() = nullptr;
    // A group of options starts here: a blank line in the help, then the
    // heading when there is one.
    bool starts_group = false;
    std::string_view heading = {};
};

std::span<const OptionRow> option_rows();

// The long spelling of a row ("--recursive"), and whether `arg` spells it.
std::string_view long_spelling(const OptionRow& row);
bool spells(const OptionRow& row, std::string_view arg);

struct ParsedCommand {
    enum class Action { run, print_help, print_version, usage_error };
    Action action = Action::run;
    CommandOptions options;
    std::string error;  // for usage_error: why, without the program's name
};

// Reads `args` (without the program's name) as `program` takes them. What
// starts with "-" and is no option of that program is an error; "-" alone
// and everything after "--" are operands.
ParsedCommand parse_command(std::span<const std::string_view> args, OptionProgram program);

// The option list of `program`'s help, one row after another, aligned.
std::string options_help(OptionProgram program);

// "[--form braces|font|ass] [--size TEXT]": every option of `program` that
// sets something, for a short usage line.
std::string options_synopsis(OptionProgram program);

}  // namespace bigsub
