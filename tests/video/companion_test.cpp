// The companion tracks' text, without any container: what a cue, an ASS
// event and a mov_text sample become, and the names that mark a companion.
#include "video/companion.h"

#include <gtest/gtest.h>

#include <string>

namespace bigsub {
namespace {

CompanionSettings settings(bool captions = false) {
    CompanionSettings made;
    made.conversion.captions = captions;
    return made;
}

TEST(Companion, TextHeaderIsTheAssFormsScriptWithItsSizeAndScriptSize) {
    const CompanionMaker maker(settings());
    ASSERT_EQ(maker.error(), "");
    const std::string& header = maker.text_header();
    EXPECT_TRUE(header.starts_with("[Script Info]\r\n; Enlarged by BigSub\r\n")) << header;
    EXPECT_NE(header.find("PlayResX: 384\r\nPlayResY: 288\r\n"), std::string::npos);
    EXPECT_NE(header.find("Style: Default,黑体,30,"), std::string::npos);
    EXPECT_TRUE(
        header.ends_with("Format: Layer, Start, End, Style, Name, MarginL, MarginR, "
                         "MarginV, Effect, Text\r\n"))
        << header;
}

TEST(Companion, CuesBecomeMatroskaEventsWithTheirMarkupAndOneCaptionEach) {
    const CompanionMaker plain(settings());
    EXPECT_EQ(plain.event_for_text("<i>Hello</i>\r\nthere", TextKind::subrip, 0, 7),
              "7,0,Default,,0,0,0,,{\\i1}Hello{\\i0}\\Nthere");
    // A line that looks like a timing line is still this cue's text.
    EXPECT_EQ(
        plain.event_for_text("a\n\n2\n00:00:01,000 --> 00:00:02,000\nb", TextKind::subrip, 3, 3),
        "3,0,Default,,0,0,0,,a\\Nb");
    const CompanionMaker captions(settings(true));
    const std::string first = captions.event_for_text("Hi", TextKind::subrip, 0, 0);
    EXPECT_NE(first.find("BigSub"), std::string::npos) << first;
    EXPECT_TRUE(first.ends_with("\\N{\\r}Hi")) << first;
    EXPECT_EQ(captions.event_for_text("Hi", TextKind::subrip, 1, 1), "1,0,Default,,0,0,0,,Hi");
}

TEST(Companion, WebVttTagsAndReferencesBecomeSubRipText) {
    EXPECT_EQ(webvtt_as_subrip("<c.yellow>Hi</c> &amp; <v Bob>you</v> <b>b</b>&lt;3"),
              "Hi & you <b>b</b><3");
    EXPECT_EQ(webvtt_as_subrip("<i.loud>x</i> <00:00:01.000>y &unknown;"), "<i>x</i> y &unknown;");
}

TEST(Companion, AssEventsAreScaledWithTheirHeaderAndKeepTheirReadOrder) {
    const std::string header =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
        "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
        "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
        "Style: Default,Arial,16,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,"
        "0,1,1,0,2,10,10,10,1\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    const CompanionMaker maker(settings());
    EXPECT_EQ(maker.scaled_event(header, "12,1,Default,Ann,0,0,0,,Hi {\\fs20}big"),
              "12,1,Default,Ann,0,0,0,,Hi {\\fs30}big");
    const auto scaled = maker.scaled_header(header);
    ASSERT_TRUE(scaled);
    EXPECT_NE(scaled->find("Style: Default,Arial,24,"), std::string::npos) << *scaled;
    EXPECT_FALSE(maker.scaled_event(header, "no fields"));
}

// A mov_text sample: its length, its text, and a style box of one record.
std::string sample_with_style(const std::string& text) {
    std::string sample;
    sample += static_cast<char>(text.size() >> 8);
    sample += static_cast<char>(text.size() & 0xFF);
    sample += text;
    sample += std::string("\0\0\0\x16styl\0\x01", 10);
    // startChar 0, endChar 2, font 2, bold, size 18, white
    sample += std::string("\0\0\0\x02\0\x02\x01\x12\xFF\xFF\xFF\xFF", 12);
    return sample;
}

TEST(Companion, MovTextSamplesGetTheSizeInTheirStylesAndTheCaptionBeforeThem) {
    const CompanionMaker plain(settings());
    const std::string out = plain.mov_text_sample(sample_with_style("Hi"), 0);
    ASSERT_EQ(out.size(), 2 + 2 + 22u);
    EXPECT_EQ(out.substr(0, 4), std::string("\0\x02Hi", 4));
    EXPECT_EQ(out.substr(4, 8), std::string("\0\0\0\x16styl", 8));
    // Same range, font 1 (the description's only font), bold kept, size 30.
    EXPECT_EQ(out.substr(14, 8), std::string("\0\0\0\x02\0\x01\x01\x1e", 8));

    const CompanionMaker captions(settings(true));
    const std::string first = captions.mov_text_sample(sample_with_style("Hi"), 0);
    const std::size_t length =
        static_cast<unsigned char>(first[0]) * 256u + static_cast<unsigned char>(first[1]);
    const std::string text = first.substr(2, length);
    ASSERT_TRUE(text.ends_with("\nHi")) << text;
    // The style's range moves past the caption's characters.
    const std::size_t shift = text.size() - 2;  // the caption is ASCII
    const std::string record = first.substr(2 + length + 10, 4);
    EXPECT_EQ(static_cast<unsigned char>(record[1]), shift);
    EXPECT_EQ(static_cast<unsigned char>(record[3]), shift + 2);
}

TEST(Companion, MovTextDescriptionHoldsTheSizeAndTheFont) {
    CompanionSettings made = settings();
    made.conversion.size = "40";
    made.conversion.font = "Noto Sans CJK SC";
    const CompanionMaker maker(made);
    const std::string out = maker.mov_text_description("");
    ASSERT_GE(out.size(), 30u);
    EXPECT_EQ(static_cast<unsigned char>(out[25]), 40);
    EXPECT_EQ(out.substr(22, 2), std::string("\0\x01", 2));
    EXPECT_EQ(out.substr(34), std::string("ftab\0\x01\0\x01\x10Noto Sans CJK SC", 25));
}

TEST(Companion, NamesSayLanguageAndSizeAndMarkTheCompanion) {
    CompanionSettings made = settings();
    made.ass_percent = 125.5;
    const CompanionMaker maker(made);
    EXPECT_EQ(maker.title("chi", "", TextKind::subrip), "中文 (BigSub 30)");
    EXPECT_EQ(maker.title("eng", "Signs", TextKind::ass), "English (BigSub 125.50%)");
    EXPECT_EQ(maker.title("xyz", "Mine", TextKind::webvtt), "Mine (BigSub 30)");
    EXPECT_EQ(maker.title("und", "", TextKind::mov_text), "Subtitles (BigSub 30)");
    EXPECT_TRUE(is_companion_title("中文 (BigSub 30)"));
    EXPECT_FALSE(is_companion_title("BigSub fans"));
    EXPECT_FALSE(is_companion_title("中文"));
}

}  // namespace
}  // namespace bigsub
