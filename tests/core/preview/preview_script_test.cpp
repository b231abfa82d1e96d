#include "core/preview/preview_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bigsub {
namespace {

TEST(PreviewSize, TakesWidthByHeightWithinBounds) {
    struct Case {
        std::string_view text;
        std::optional<PreviewSize> expected;
    };
    const Case cases[] = {
        {"1920x1080", PreviewSize{1920, 1080}},
        {"1280X720", PreviewSize{1280, 720}},
        {"64x4096", PreviewSize{64, 4096}},
        {"63x100", std::nullopt},
        {"100x4097", std::nullopt},
        {"1920", std::nullopt},
        {"1920x", std::nullopt},
        {"x1080", std::nullopt},
        {"1920x1080x3", std::nullopt},
        {"1920 x 1080", std::nullopt},
        {"-1920x1080", std::nullopt},
        {"99999999999x1080", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto size = preview_size_from_text(c.text);
        ASSERT_EQ(size.has_value(), c.expected.has_value()) << c.text;
        if (size) {
            EXPECT_EQ(size->width, c.expected->width) << c.text;
            EXPECT_EQ(size->height, c.expected->height) << c.text;
        }
    }
}

TEST(PreviewTime, ReadsSecondsMinutesAndHours) {
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> ms;
    };
    const Case cases[] = {
        {"0", 0},
        {"95", 95000},
        {"95.5", 95500},
        {"1:35", 95000},
        {"1:02:03,456", 3723456},
        {"0:00:01.05", 1050},
        {"1:60", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"1.", std::nullopt},
        {"1:", std::nullopt},
        {"-1", std::nullopt},
        {"1s", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(preview_time_from_text(c.text), c.ms) << c.text;
    }
    EXPECT_EQ(preview_time_text(3723456), "1:02:03.456");
    EXPECT_EQ(preview_time_text(50), "0:00:00.050");
}

// Cue 0 has no text, then two cues with a gap between them.
TEST(PickShown, BeforeBetweenInsideAndAfterTheCues) {
    const std::vector<ShownSpan> spans = {{0, 900, false}, {1000, 2000, true}, {3000, 4000, true}};
    EXPECT_EQ(pick_shown(spans, std::nullopt), 1u);    // the first with text
    EXPECT_EQ(pick_shown(spans, 0), 1u);               // before: the next
    EXPECT_EQ(pick_shown(spans, 1500), 1u);            // inside
    EXPECT_EQ(pick_shown(spans, 2000), 2u);            // its end is past it: the next
    EXPECT_EQ(pick_shown(spans, 2500), 2u);            // between
    EXPECT_EQ(pick_shown(spans, 4000), std::nullopt);  // after
    EXPECT_EQ(pick_shown(std::vector<ShownSpan>{{0, 900, false}}, std::nullopt), std::nullopt);
    EXPECT_EQ(pick_shown(std::vector<ShownSpan>{}, std::nullopt), std::nullopt);
    EXPECT_EQ(drawn_moment(spans[1]), 1500);
}

TEST(PickShown, CuesOutOfOrderGiveTheOneStartingSoonest) {
    const std::vector<ShownSpan> spans = {{5000, 6000, true}, {3000, 4000, true}};
    EXPECT_EQ(pick_shown(spans, 2000), 1u);
}

// FFmpeg keeps {\anN} and drops every other brace tag, which is why the
// braces form draws no bigger there; <font> becomes tags it undoes.
TEST(PlayerDialogueText, ReadsMarkupAsFfmpegDoes) {
    struct Case {
        std::vector<std::string_view> lines;
        std::string_view expected;
    };
    const std::vector<Case> cases = {
        {{"{\\3c&Hd22c01&}{\\fn\xE9\xBB\x91\xE4\xBD\x93\\fs30}", "Hello"}, "\\NHello"},
        {{"{\\an8}top"}, "{\\an8}top"},
        {{"<font face=\"Arial\" size=\"30\">big</font> <i>x</i>"},
         "{\\fnArial}{\\fs30}big{\\fs}{\\fn} {\\i1}x{\\i0}"},
        {{"<font color=#FF8000>c</font>"}, "{\\c&H0080FF&}c{\\c}"},
        {{"<b>one", "two</b>\r"}, "{\\b1}one\\Ntwo{\\b0}"},
        {{"a < b > c <x>"}, "a < b > c <x>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(player_dialogue_text(c.lines), c.expected) << c.lines.front();
    }
}

TEST(PlayerScript, HasFfmpegsDefaultsAndTheCue) {
    const std::vector<SrtCue> cues =
        read_srt_cues("1\r\n00:00:01,234 --> 00:00:02,000\r\n<i>Hi</i>\r\n");
    ASSERT_EQ(cues.size(), 1u);
    const std::string script = player_script(cues[0]);
    EXPECT_NE(script.find("PlayResX: 384\nPlayResY: 288\n"), std::string::npos);
    EXPECT_NE(script.find("Style: Default,Arial,16,"), std::string::npos);
    EXPECT_NE(script.find("Dialogue: 0,0:00:01.23,0:00:02.00,Default,,0,0,0,,{\\i1}Hi{\\i0}\n"),
              std::string::npos);
}

TEST(ScriptShownSpans, FollowsTheFormatLineAndSkipsComments) {
    const std::string script =
        "[Script Info]\nPlayResY: 720\n\n[Events]\n"
        "Format: Start, End, Layer, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Comment: 0:00:00.00,0:00:09.00,0,Default,,0,0,0,,not shown\n"
        "Dialogue: 0:00:01.00,0:00:02.50,0,Default,,0,0,0,,{\\p1}m 0 0 l 1 1{\\p0}\n"
        "Dialogue: 0:00:03.00,0:00:04.00,0,Default,,0,0,0,,{\\an8}\\N\n"
        "Dialogue: 0:00:05.00,0:00:06.00,0,Default,,0,0,0,,Hi, there\n"
        "Dialogue: broken\n";
    const std::vector<ShownSpan> spans = script_shown_spans(script);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].start_ms, 1000);
    EXPECT_EQ(spans[0].end_ms, 2500);
    EXPECT_FALSE(spans[1].has_text);
    EXPECT_TRUE(spans[2].has_text);
    EXPECT_EQ(spans[2].start_ms, 5000);
}

}  // namespace
}  // namespace bigsub
