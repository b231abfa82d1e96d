#include "core/layout/line_breaks.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/codecs/codec.h"
#include "core/forms/file_conversion.h"
#include "core/forms/unconvert.h"
#include "core/layout/named_sizes.h"

namespace bigsub {
namespace {

std::string as_view(const ByteBuffer& bytes) {
    return std::string(bytes.data(), bytes.size());
}

// The line with '|' where BigSub breaks it.
std::string marked(std::string_view line, const std::vector<std::size_t>& breaks) {
    std::string out;
    put_with_breaks(line, breaks, "|", [&](std::string_view piece) { out += piece; });
    return out;
}

struct Case {
    const char* what;
    const char* line;      // UTF-8
    const char* expected;  // '|' at each break, at the xlarge size
};

// At xlarge (37) a line holds 14 Chinese characters.
const Case kCases[] = {
    {"Chinese, split in the middle", "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸",
     "一二三四五六七八九十|甲乙丙丁戊己庚辛壬癸"},
    {"Chinese that just fits", "一二三四五六七八九十甲乙丙丁", "一二三四五六七八九十甲乙丙丁"},
    {"one character more", "一二三四五六七八九十甲乙丙丁戊", "一二三四五六七八|九十甲乙丙丁戊"},
    {"no closing punctuation starts a line", "一二三四五六七八九，十甲乙丙丁戊己庚辛",
     "一二三四五六七八九，|十甲乙丙丁戊己庚辛"},
    {"no opening punctuation ends a line", "一二三四五六七八九「十甲乙丙丁戊己庚辛」",
     "一二三四五六七八九「十|甲乙丙丁戊己庚辛」"},
    {"Japanese with kana, no small kana first",
     "今日はとても良い天気ですね、散歩に行きましょうか。",
     "今日はとても良い天気です|ね、散歩に行きましょうか。"},
    {"Korean at a space", "오늘은 날씨가 정말 좋아서 우리는 공원에 산책하러 갑니다",
     "오늘은 날씨가 정말 좋아서 |우리는 공원에 산책하러 갑니다"},
    {"Latin and Chinese", "我们明天一起去Starbucks喝咖啡然后去看电影好不好",
     "我们明天一起去Starbucks|喝咖啡然后去看电影好不好"},
    {"English at spaces, three even lines",
     "This is a rather long English line that should be broken in two.",
     "This is a rather long |English line that should |be broken in two."},
    {"one long word, broken inside as the last resort",
     "Pneumonoultramicroscopicsilicovolcanoconiosis",
     "Pneumonoultramicrosco|picsilicovolcanoconiosis"},
    {"markup is not drawn and never cut", "<i>一二三四五六七八九十</i>{\\an8}甲乙丙丁戊己庚辛壬癸",
     "<i>一二三四五六七八九十</i>{\\an8}|甲乙丙丁戊己庚辛壬癸"},
    {"a \\N of the user's is kept, each part on its own", "一二三四五六七八九十甲乙丙丁戊\\N一二三",
     "一二三四五六七八|九十甲乙丙丁戊\\N一二三"},
};

TEST(LineBreaks, TableOfLines) {
    const Codec& utf8 = codec_of(Encoding::utf8);
    const std::int64_t room = line_room(std::stod(*named_size("xlarge")));
    for (const Case& c : kCases) {
        EXPECT_EQ(marked(c.line, line_breaks(c.line, utf8, room)), c.expected) << c.what;
        // Every part fits, unless it is one character too wide alone.
        std::string_view rest = c.expected;
        for (std::size_t bar; rest.size() > 0;
             rest.remove_prefix(bar == rest.npos ? rest.size() : bar + 1)) {
            bar = rest.find('|');
            EXPECT_LE(line_width(rest.substr(0, bar), utf8), room) << c.what;
        }
    }
}

TEST(LineBreaks, SameBreaksInEveryCodePage) {
    const std::int64_t room = line_room(37);
    const std::string utf8 = "一二三四五六七八九，十甲乙丙丁戊己庚辛";
    for (const Encoding encoding : {Encoding::gbk, Encoding::big5, Encoding::shift_jis}) {
        const Codec& codec = codec_of(encoding);
        const std::string line = *encode_from_utf8(codec, utf8);
        const std::string back =
            decode_to_utf8(codec, marked(line, line_breaks(line, codec, room)));
        EXPECT_EQ(back, "一二三四五六七八九，|十甲乙丙丁戊己庚辛") << codec.name;
    }
}

// A cue of each line of the table in each form: the breaks expected, and
// --undo and a re-run give back exactly what was there.
TEST(LineBreaks, FormsBreakAndUndo) {
    for (const Case& c : kCases) {
        const std::string srt =
            std::string("1\r\n00:00:01,000 --> 00:00:02,000\r\n") + c.line + "\r\n\r\n";
        std::string broken_srt = c.expected;
        for (std::size_t at; (at = broken_srt.find('|')) != std::string::npos;) {
            broken_srt.replace(at, 1, kSrtBreak);
        }
        struct FormCase {
            Form form;
            bool option;
            std::string wanted;  // in the output, or "" when the line must stay whole
        };
        const FormCase forms[] = {
            {Form::braces, false, ""},
            {Form::braces, true, broken_srt},
            {Form::font, false, broken_srt},
        };
        for (const FormCase& f : forms) {
            ConversionOptions options;
            options.form = f.form;
            options.break_lines = f.option;
            options.size = "37";
            options.encoding = Encoding::utf8;
            const ConvertedOutput out = convert_file(srt, options);
            ASSERT_TRUE(out.ok) << c.what;
            const std::string_view output(out.output.data(), out.output.size());
            if (f.wanted.empty()) {
                EXPECT_NE(output.find(std::string(c.line) + "\r\n"), std::string_view::npos)
                    << c.what;
                EXPECT_EQ(output.find(kSrtBreak), std::string_view::npos) << c.what;
            } else {
                EXPECT_NE(output.find(f.wanted), std::string_view::npos) << c.what << " " << output;
            }
            const Unconverted undone = unconvert_file(output, options);
            EXPECT_EQ(as_view(undone.original()), srt) << c.what;
            // Converted again at another size: as the original would be.
            ConversionOptions other = options;
            other.size = "18";
            const ConvertedOutput again = convert_file(as_view(undone.original()), other);
            const ConvertedOutput direct = convert_file(srt, other);
            EXPECT_EQ(again.output, direct.output) << c.what;
        }
        ConversionOptions ass;
        ass.form = Form::ass;
        ass.size = "37";
        ass.captions = false;
        ass.encoding = Encoding::utf8;
        const ConvertedOutput script = convert_file(srt, ass);
        std::string ass_line = c.expected;
        for (std::size_t at; (at = ass_line.find('|')) != std::string::npos;)
            ass_line.replace(at, 1, "\\N");
        if (ass_line.find("<i>") == std::string::npos) {
            EXPECT_NE(std::string_view(script.output.data(), script.output.size())
                          .find(",," + ass_line + "\r\n"),
                      std::string_view::npos)
                << c.what;
        }
    }
}

TEST(LineBreaks, ABreakTheUserWroteStaysThroughUndo) {
    // A bare \N and even {\wrap}\N outside BigSub's cue text are the user's.
    const std::string srt = "{\\wrap}\\N\r\n1\r\n00:00:01,000 --> 00:00:02,000\r\nA\\NB\r\n\r\n";
    for (const Form form : {Form::braces, Form::font}) {
        ConversionOptions options;
        options.form = form;
        options.break_lines = true;
        options.encoding = Encoding::utf8;
        const ConvertedOutput out = convert_file(srt, options);
        const Unconverted undone =
            unconvert_file(std::string_view(out.output.data(), out.output.size()), options);
        EXPECT_EQ(as_view(undone.original()), srt);
    }
}

TEST(NamedSizes, WordsAndShares) {
    EXPECT_EQ(named_size("normal"), "18");
    EXPECT_EQ(named_size("large"), "27");
    EXPECT_EQ(named_size("xlarge"), "37");
    EXPECT_EQ(named_size("2%"), "7");
    EXPECT_EQ(named_size("7.5%"), "27");
    EXPECT_EQ(named_size("20%"), "73");
    for (const char* refused : {"1%", "21%", "%", "5.%", "5.55%", "x%", "Large", "30", "-5%", ""}) {
        EXPECT_EQ(named_size(refused), std::nullopt) << refused;
    }
    EXPECT_EQ(percent_text(height_percent(37)), "10.1%");
}

// What TVs honour: the size in the Default style of a script of explicit
// PlayResX/PlayResY, never as an inline \fs in the dialogue.
TEST(LineBreaks, TheAssFormKeepsTheSizeInItsStyle) {
    ConversionOptions options;
    options.form = Form::ass;
    options.size = *named_size("large");
    options.captions = false;
    options.encoding = Encoding::utf8;
    const ConvertedOutput script = convert_file(
        "1\r\n00:00:01,000 --> 00:00:02,000\r\n<i>"
        "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89</i>\r\n\r\n",
        options);
    const std::string_view text(script.output.data(), script.output.size());
    EXPECT_NE(text.find("\r\nPlayResX: 384\r\nPlayResY: 288\r\n"), std::string_view::npos);
    EXPECT_NE(text.find("\r\nStyle: Default,\xE9\xBB\x91\xE4\xBD\x93,27,"), std::string_view::npos);
    const std::string_view events = text.substr(text.find("[Events]"));
    EXPECT_EQ(events.find("\\fs"), std::string_view::npos) << events;
    EXPECT_NE(events.find("Dialogue: "), std::string_view::npos);
}

}  // namespace
}  // namespace bigsub
