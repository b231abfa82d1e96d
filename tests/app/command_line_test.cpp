#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/forms/forms.h"

namespace bigsub {
namespace {

using Action = CommandLine::Action;

CommandLine parse(std::vector<std::string_view> arguments) {
    return parse_command_line(arguments);
}

TEST(CommandLine, FormSizeAndFile) {
    struct Case {
        std::vector<std::string_view> arguments;
        Form form;
        std::optional<std::string> size;
        std::string file;
    };
    const Case cases[] = {
        {{}, Form::braces, std::nullopt, ""},
        {{"film.srt"}, Form::braces, std::nullopt, "film.srt"},
        {{"--form", "font", "film.srt"}, Form::font, std::nullopt, "film.srt"},
        {{"--form=ass", "--size", "45", "film.srt"}, Form::ass, "45", "film.srt"},
        {{"--size=28.5", "--form", "braces"}, Form::braces, "28.5", ""},
        // Named sizes and shares reach the box as the digits it takes.
        {{"--size", "large", "film.srt"}, Form::braces, "27", "film.srt"},
        {{"--size=xlarge"}, Form::braces, "37", ""},
        {{"--size", "12%"}, Form::braces, "44", ""},
        // After "--" a name that looks like an option is a file.
        {{"--", "-reverse"}, Form::braces, std::nullopt, "-reverse"},
        {{"--form", "font", "--", "--version"}, Form::font, std::nullopt, "--version"},
        // A name is bytes: GBK stays GBK.
        {{"\xD6\xD0\xCE\xC4.srt"}, Form::braces, std::nullopt, "\xD6\xD0\xCE\xC4.srt"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.arguments);
        SCOPED_TRACE(c.file);
        ASSERT_EQ(line.action, Action::run) << line.text;
        EXPECT_EQ(line.options.form, c.form);
        EXPECT_EQ(line.options.size, c.size);
        EXPECT_EQ(line.options.file, c.file);
    }
}

TEST(CommandLine, HelpAndVersionPrint) {
    const CommandLine version = parse({"--version", "film.srt"});
    EXPECT_EQ(version.action, Action::print_version);
    EXPECT_EQ(version.text, "bigsub " BIGSUB_TEST_VERSION "\n");
    for (std::string_view help : {"--help", "-h"}) {
        const CommandLine line = parse({"film.srt", help});
        EXPECT_EQ(line.action, Action::print_help);
        EXPECT_TRUE(line.text.starts_with("Usage: bigsub [--form "));
    }
}

// Every form of the table is taken by name, and offered in the usage line.
TEST(CommandLine, EveryFormOfTheTableIsTaken) {
    const std::string usage = parse({"--help"}).text;
    const std::string offered = usage.substr(0, usage.find(']'));
    for (const FormEntry& form : kForms) {
        SCOPED_TRACE(form.name);
        const std::string name(form.name);
        EXPECT_EQ(parse({"--form", name, "film.srt"}).options.form, form.form);
        EXPECT_EQ(parse({"--form=" + name}).options.form, form.form);
        EXPECT_NE(offered.find(name), std::string::npos) << offered;
    }
}

// The toolkit's own options, and everything else we do not know, are
// refused with a word instead of being taken or ignored.
TEST(CommandLine, WhatIsNotOursIsAUsageError) {
    const std::vector<std::vector<std::string_view>> cases = {
        {"-reverse"},      {"-style=x.srt"},   {"-platform", "offscreen", "film.srt"},
        {"--form", "vtt"}, {"--form"},         {"--size", "abc"},
        {"--size", "1"},   {"--size", "25%"},  {"--size", "1.5%"},
        {"--size"},        {"a.srt", "b.srt"}, {""},
    };
    for (const auto& arguments : cases) {
        const CommandLine line = parse(arguments);
        EXPECT_EQ(line.action, Action::usage_error) << arguments.front();
        EXPECT_TRUE(line.text.starts_with("bigsub: ")) << line.text;
        EXPECT_NE(line.text.find("Usage: bigsub"), std::string::npos);
    }
}

// The preview is the Linux batch command's: a window says so plainly.
TEST(CommandLine, APreviewAskedOfTheWindowNamesTheLinuxCommand) {
    for (const std::vector<std::string_view>& arguments :
         std::vector<std::vector<std::string_view>>{{"--preview", "p.png", "film.srt"},
                                                    {"--preview=p.png", "film.srt"},
                                                    {"--preview-size", "1280x720"}}) {
        const CommandLine line = parse(arguments);
        EXPECT_EQ(line.action, Action::usage_error);
        EXPECT_NE(line.text.find("the preview needs the Linux command, bigsub-cli --preview"),
                  std::string::npos)
            << line.text;
    }
}

}  // namespace
}  // namespace bigsub
