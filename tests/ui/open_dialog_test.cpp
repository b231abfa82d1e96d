#include "ui/open_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bigsub {
namespace {

struct FilterCase {
    const char* name;
    std::string text;
    std::vector<FileFilter> pairs;
};

TEST(FilterPairs, SplitAtBarsByTheRule) {
    const std::vector<FilterCase> cases = {
        {"the component's filter",
         "srt\xD7\xD6\xC4\xBB\xCE\xC4\xBC\xFE|*.srt",
         {{"srt\xD7\xD6\xC4\xBB\xCE\xC4\xBC\xFE", "*.srt"}}},
        {"trailing white space removed first", "a|*.a \t\r\n", {{"a", "*.a"}}},
        {"already closed with ||", "a|*.a||", {{"a", "*.a"}}},
        {"two pairs", "a|*.a|b|*.b", {{"a", "*.a"}, {"b", "*.b"}}},
        {"read up to the empty pair", "a|*.a||b|*.b", {{"a", "*.a"}}},
        {"a description without a pattern", "a|*.a|b", {{"a", "*.a"}, {"b", ""}}},
        {"a bar as a second byte stays", "\x81|x|*.x", {{"\x81|x", "*.x"}}},
        {"a bar after a whole character is a separator", "\xB0\xA1|*.x", {{"\xB0\xA1", "*.x"}}},
        {"a bar closing a two-byte character", "\x81|", {{"\x81|", ""}}},
        {"empty", "", {}},
        {"white space only", " \t", {}},
        {"an empty first description", "|*.a", {}},
    };
    for (const FilterCase& c : cases) EXPECT_EQ(filter_pairs(c.text), c.pairs) << c.name;
}

TEST(FileDialogRequest, CarriesTheComponentsSettings) {
    FileDialogSettings settings;
    FileDialogRequest request = file_dialog_request(settings);
    EXPECT_FALSE(request.save);
    EXPECT_EQ(request.title, "");
    EXPECT_EQ(request.filters,
              (std::vector<FileFilter>{{"srt\xD7\xD6\xC4\xBB\xCE\xC4\xBC\xFE", "*.srt"}}));
    EXPECT_EQ(request.start_filter, 1);
    EXPECT_EQ(request.initial_file, "");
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
