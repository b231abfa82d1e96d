#include "ui/open_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bigsub {
namespace {

using namespace std::string_literals;

struct FilterCase {
    const char* name;
    std::string text;
    std::string list;
};

TEST(FilterList, TurnsBarsIntoZeroBytesByTheRule) {
    const std::vector<FilterCase> cases = {
        {"the component's filter", "srt\xD7\xD6\xC4\xBB\xCE\xC4\xBC\xFE|*.srt",
         "srt\xD7\xD6\xC4\xBB\xCE\xC4\xBC\xFE\0*.srt\0\0"s},
        {"trailing white space removed first", "a|*.a \t\r\n", "a\0*.a\0\0"s},
        {"already closed with ||", "a|*.a||", "a\0*.a\0\0"s},
        {"two pairs", "a|*.a|b|*.b", "a\0*.a\0b\0*.b\0\0"s},
        {"a bar as a second byte stays", "\x81|x|*.x", "\x81|x\0*.x\0\0"s},
        {"a bar after a whole character is a separator", "\xB0\xA1|*.x", "\xB0\xA1\0*.x\0\0"s},
        {"empty", "", ""},
        {"white space only", " \t", ""},
    };
    for (const FilterCase& c : cases) EXPECT_EQ(filter_list(c.text), c.list) << c.name;
}

TEST(FilterList, PairsAreReadUpToTheEmptyOne) {
    EXPECT_EQ(filter_pairs(filter_list("srt\xD7\xD6\xC4\xBB\xCE\xC4\xBC\xFE|*.srt")),
              (std::vector<FileFilter>{{"srt\xD7\xD6\xC4\xBB\xCE\xC4\xBC\xFE", "*.srt"}}));
    EXPECT_EQ(filter_pairs(filter_list("a|*.a|b|*.b")),
              (std::vector<FileFilter>{{"a", "*.a"}, {"b", "*.b"}}));
    EXPECT_EQ(filter_pairs(filter_list("a|*.a||b|*.b")), (std::vector<FileFilter>{{"a", "*.a"}}));
    EXPECT_TRUE(filter_pairs("").empty());
}

TEST(FileDialogRequest, CarriesTheComponentsSettings) {
    FileDialogSettings settings;
    FileDialogRequest request = file_dialog_request(settings);
    EXPECT_FALSE(request.save);
    EXPECT_EQ(request.title, "");
    EXPECT_EQ(request.start_filter, 1);
    EXPECT_EQ(request.initial_file, "");
    EXPECT_TRUE(request.hide_read_only);
    EXPECT_TRUE(request.file_must_exist);
    EXPECT_TRUE(request.path_must_exist);
    EXPECT_TRUE(request.prompt_to_overwrite);
    EXPECT_FALSE(request.prompt_to_create);
    EXPECT_FALSE(request.keep_current_directory);

    settings.start_filter = -3;
    EXPECT_EQ(file_dialog_request(settings).start_filter, 1);
    settings.start_filter = 2;
    EXPECT_EQ(file_dialog_request(settings).start_filter, 3);
    settings.filter = "  ";
    EXPECT_EQ(file_dialog_request(settings).start_filter, 0);

    settings.file_name = std::string(300, 'n');
    EXPECT_EQ(file_dialog_request(settings).initial_file, std::string(259, 'n'));
    settings.kind = 1;
    EXPECT_TRUE(file_dialog_request(settings).save);
}

}  // namespace
}  // namespace bigsub
