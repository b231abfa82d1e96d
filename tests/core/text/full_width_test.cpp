#include "core/text/full_width.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace bigsub {
namespace {

TEST(FoldFullWidth, FoldsTheTableAndCopiesTheRest) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\xA3\xB1\xA3\xB2", "12"},  // full-width digits
        {"\xB0\xA1", "\xB0\xA1"},    // an ordinary character
        {"\xA1\xA1", " "},           // ideographic space
        {"\xA3\xA0", "\xA3\xA0"},    // just below the full-width range
        {"\xA3\xFF", "\xA3\xFF"},    // just above it
        {"\xB0", ""},                // lone lead byte at the end
        {"\xA3\xA4", "$"},
        {"\xA3\xFE", "~"},
        {"\xA1\xAB", "~"},
        {"\xA1\xEE", "*"},
        {"\xA1\xEF", "*"},
        {"\xA3\xBA", ":"},
        {"\x81"
         "0",
         "\x81"
         "0"},  // the partner is taken whatever it is
        {"a \t\x7F", "a \t\x7F"},
        {"", ""},
    };
    for (const auto& [text, folded] : cases) EXPECT_EQ(fold_full_width(text), folded) << text;
}

}  // namespace
}  // namespace bigsub
