#include "ui/input_rules.h"

#include <gtest/gtest.h>

namespace bigsub {
namespace {

// What a key typed into the size box gives the box: the digits and "-"
// are typed, the editing and clipboard keys (which arrive as control
// characters) do their work, and every other character is refused.
TEST(InputRules, SizeBoxTakesDigitsMinusAndEditingKeysOnly) {
    struct Key {
        unsigned character;
        bool accepted;
        const char* what;
    };
    const Key keys[] = {
        {'0', true, "the first digit"},
        {'5', true, "a digit"},
        {'9', true, "the last digit"},
        {'-', true, "minus"},
        {'\b', true, "Backspace"},
        {'\t', true, "Tab"},
        {'\r', true, "Enter"},
        {0x03, true, "Ctrl+C"},
        {0x16, true, "Ctrl+V"},
        {0x18, true, "Ctrl+X"},
        {0x1A, true, "Ctrl+Z"},
        {0x1B, true, "Esc"},
        {0x1F, true, "the last control character"},
        {' ', false, "space"},
        {'/', false, "the character before 0"},
        {':', false, "the character after 9"},
        {'+', false, "plus"},
        {'.', false, "a decimal point"},
        {',', false, "a comma"},
        {'a', false, "a letter"},
        {'X', false, "a capital"},
        {0x7F, false, "DEL as a character"},
        {0xA3, false, "the lead byte of a full-width digit"},
        {0xB0, false, "a full-width digit's trail byte"},
        {0xFF, false, "the last byte"},
        {0xFF10, false, "a full-width digit as a character (U+FF10)"},
        {0x0660, false, "another script's digit (U+0660)"},
    };
    for (const Key& key : keys)
        EXPECT_EQ(size_box_accepts(key.character), key.accepted) << key.what;
}

}  // namespace
}  // namespace bigsub
