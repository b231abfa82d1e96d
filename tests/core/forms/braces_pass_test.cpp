#include "core/forms/braces_pass.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/codecs/encoding.h"
#include "core/forms/file_conversion.h"
#include "core/srt/timing_line.h"
#include "core/style/style_tags.h"
#include "tests/support/braces_of.h"
#include "tests/support/byte_text_extras.h"
#include "tests/support/conversion_check.h"

namespace bigsub {
namespace {

using test_support::braces_of;
using test_support::BracesOutput;

const std::string kStyle(kStyleTagDefault);
const std::string kPromo(kPromoTagDefault);

std::string caption(std::size_t i) {
    return std::string(promo_captions[i].text);
}

// The block the pass puts after a timing line, with or without caption i.
std::string after_timing(int caption_index = -1) {
    std::string block = "\r\r\n";
    if (caption_index >= 0)
        block += kPromo + caption(static_cast<std::size_t>(caption_index)) + "\r\n";
    return block + kStyle + "\r\n";
}

// One SRT cue per timing line, numbered from `first`.
std::string cues(int count, int first = 1) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += std::to_string(first + i) + "\r\n00:00:01,000 --> 00:00:02,000\r\nline " +
                std::to_string(i) + "\r\n\r\n";
    }
    return text;
}

// Each golden GBK CR LF NAME.srt converts, with the default tags, to the
// bytes of NAME.braces.expected, and counts one timing line per style line
// it gained.
TEST(BracesPass, GoldenFiles) {
    namespace fs = std::filesystem;
    const auto read = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::vector<fs::path> inputs;
    for (const fs::directory_entry& entry : fs::directory_iterator(BIGSUB_GOLDEN_DIR)) {
        const std::string name = entry.path().filename().string();
        // The window's pass is the braces form of a GBK CR LF file.
        if (name.ends_with(".srt") &&
            fs::exists(fs::path(entry.path()).replace_extension(".braces.expected")) &&
            read(entry.path()).find("\r\n") != std::string::npos &&
            detect_encoding(read(entry.path())) == Encoding::gbk) {
            inputs.push_back(entry.path());
        }
    }
    ASSERT_FALSE(inputs.empty()) << BIGSUB_GOLDEN_DIR;
    for (const fs::path& input : inputs) {
        const fs::path expected = fs::path(input).replace_extension(".braces.expected");
        ASSERT_TRUE(fs::exists(expected)) << expected;
        const BracesOutput result = braces_of(read(input), kStyle, kPromo);
        const std::string wanted = read(expected);
        EXPECT_EQ(result.output, wanted) << input.filename();
        std::int32_t style_lines = 0;
        const std::string style_line = "\r\n" + kStyle + "\r\n";
        for (std::size_t at = wanted.find(style_line); at != std::string::npos;
             at = wanted.find(style_line, at + 1))
            ++style_lines;
        EXPECT_EQ(result.count, style_lines) << input.filename();
    }
}

struct ConvertCase {
    const char* name;
    std::string text;
    std::string output;
    std::int32_t count;
};

TEST(BracesPass, LineLayoutEdgeCases) {
    const std::vector<ConvertCase> cases = {
        {"empty text", "", "", 0},
        {"no line end: one line gains CR LF", "Hello", "Hello\r\n", 0},
        {"ends in CR LF: no line added", "a\r\nb\r\n", "a\r\nb\r\n", 0},
        {"empty lines each give CR LF", "\r\n\r\na\r\n\r\n\r\nb", "\r\n\r\na\r\n\r\n\r\nb\r\n", 0},
        {"LF only: one line", "1\n00:00:01,000 --> x\n", "1\n00:00:01,000 --> x\n\r\n", 0},
        {"LF only, starting with a time", "00:00:01,000\nx\n",
         "00:00:01,000\nx\n" + after_timing(0), 1},
        {"8 bytes that read are no timing line", "00:00:01\r\n", "00:00:01\r\n", 0},
        {"a ninth byte makes one", "00:00:01 \r\n", "00:00:01 " + after_timing(0), 1},
        {"timing line without final line end", "00:00:01,000 --> 00:00:02,000",
         "00:00:01,000 --> 00:00:02,000" + after_timing(0), 1},
        {"own output fed back: the line keeps one CR", "00:00:01,000\r\r\nx\r\n",
         "00:00:01,000\r" + after_timing(0) + "x\r\n", 1},
        {"CR LF after a lead byte stays in the line", "\xA1\r\n00:00:01,000\r\n",
         "\xA1\r\n00:00:01,000\r\n", 0},
        {"lone CR and LF copied as they are", "a\rb\nc\r\n", "a\rb\nc\r\n", 0},
        {"text ends at its zero byte", std::string("00:00:01,000\r\nx\0y", 17),
         "00:00:01,000" + after_timing(0) + "x\r\n", 1},
    };
    for (const ConvertCase& c : cases) {
        const BracesOutput result = braces_of(c.text, kStyle, kPromo);
        EXPECT_EQ(result.output, c.output) << c.name;
        EXPECT_EQ(result.count, c.count) << c.name;
    }
}

TEST(BracesPass, CaptionsFollowTheirTimingLinesOnly) {
    // Captions go to the 1st, 157th, 486th, 713th and 1051st timing lines and
    // to no other, however long the file.
    const BracesOutput result = braces_of(cues(1100), kStyle, kPromo);
    EXPECT_EQ(result.count, 1100);
    std::string expected;
    int next_caption = 0;
    const int caption_lines[] = {1, 157, 486, 713, 1051};
    for (int i = 1; i <= 1100; ++i) {
        const bool captioned = next_caption < 5 && caption_lines[next_caption] == i;
        expected += std::to_string(i) + "\r\n00:00:01,000 --> 00:00:02,000" +
                    after_timing(captioned ? next_caption++ : -1) + "line " +
                    std::to_string(i - 1) + "\r\n\r\n";
    }
    EXPECT_EQ(result.output, expected);
}

TEST(BracesPass, CaptionsAppearOnceEachInTableOrder) {
    const auto positions = [](const std::string& output) {
        std::vector<std::size_t> found;
        for (const PromoCaption& c : promo_captions) {
            const std::string line = kPromo + std::string(c.text) + "\r\n";
            const std::size_t at = output.find(line);
            found.push_back(at);
            if (at != std::string::npos) {
                EXPECT_EQ(output.find(line, at + 1), std::string::npos);
            }
        }
        return found;
    };
    const std::vector<std::size_t> all = positions(braces_of(cues(1051), kStyle, kPromo).output);
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_NE(all[i], std::string::npos) << i;
        if (i > 0) {
            EXPECT_LT(all[i - 1], all[i]);
        }
    }
    const std::vector<std::size_t> some = positions(braces_of(cues(157), kStyle, kPromo).output);
    EXPECT_NE(some[1], std::string::npos);
    EXPECT_EQ(some[2], std::string::npos);
    EXPECT_EQ(braces_of(cues(156), kStyle, kPromo).output.find(caption(1)), std::string::npos);
}

TEST(BracesPass, StreamedPiecesMakeTheSameOutput) {
    // The file conversion hands the pass's pieces on as they come; built
    // whole, they are the same bytes.
    const std::string text = cues(200) + "00:00:01,000 no line end";
    std::string streamed;
    const ConversionReport streaming = convert_file_to(
        text, ConversionOptions{}, [&](std::string_view piece) { streamed.append(piece); });
    const BracesOutput whole = braces_of(text, kStyle, kPromo);
    EXPECT_EQ(streamed, whole.output);
    EXPECT_EQ(streaming.count, whole.count);
    EXPECT_EQ(streaming.count, 201);
}

TEST(BracesPass, UsesTheTagsItIsGiven) {
    const BracesOutput empty_tags = braces_of("00:00:01,000\r\n", "", "");
    EXPECT_EQ(empty_tags.output, "00:00:01,000\r\r\n" + caption(0) + "\r\n\r\n");
    const BracesOutput custom = braces_of("x\r\n00:00:01,000\r\n00:00:02,000\r\n", "S", "P");
    EXPECT_EQ(custom.output,
              "x\r\n00:00:01,000\r\r\nP" + caption(0) + "\r\nS\r\n00:00:02,000\r\r\nS\r\n");
}

TEST(BracesPass, RemovingTheInsertedBlocksGivesBackTheLines) {
    const std::vector<std::string> pieces = {
        "\r\n",     "\n", "\r", "00:00:01,000 --> 00:00:02,000", "12:34:56", " ", "\xA1",
        "\xB0\xA1", "x",  "1"};
    std::mt19937 random(99);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int i = random() % 60; i > 0; --i) text += pieces[random() % pieces.size()];
        const BracesOutput result = braces_of(text, kStyle, kPromo);
        ASSERT_EQ(test_support::check_only_blocks_inserted(text, result, kStyle, kPromo), "")
            << round;
        std::int32_t timing = 0;
        for (const std::string& line : test_support::split_lines(text))
            timing += is_timing_line(line) ? 1 : 0;
        ASSERT_EQ(result.count, timing);
    }
}

}  // namespace
}  // namespace bigsub
