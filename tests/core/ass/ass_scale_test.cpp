#include "core/ass/ass_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bigsub {
namespace {

std::string crlf(const std::string& lf) {
    std::string out;
    for (const char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string utf16(const std::string& utf8, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    append_utf16(utf8, big_endian, out);
    return out;
}

const std::string kNote = " (bigsub-cli --undo gives back the original)\n";

// Several styles, a comment, a commented-out event, overrides inside and
// outside braces, tags that only start like \fs, a positioned sign with an
// animated size, and a section renderers do not scale.
const std::string kScript = R"([Script Info]
; the fansub's own comment
Title: test
ScriptType: v4.00+
PlayResX: 640
PlayResY: 360

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,1,2,10,10,10,1
Style: Sign,Arial,13,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,0,0,5,10,10,7,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Comment: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,{\fs99}kept
Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,{\fs30\bord2\shad1}Big\N{\fscx120\fsp2\fs12.5}small \fs20 {\fs+2\bord0}
Dialogue: 0,0:00:01.00,0:00:02.00,Sign,,0,0,0,,{\pos(320,50)\an5\fs16\t(0,500,\fs24)}Sign {unclosed \fs10

[Fonts]
fontname: a.ttf
)";

// Scaled: the sign and the style only it uses are kept as they are.
const std::string kScript150 = R"([Script Info]
; BigSub scale 150%, signs kept, 10 values)" +
                               kNote + R"(; BigSub was 20,2,1,10,30,2,1,12.5,+2,0
; the fansub's own comment
Title: test
ScriptType: v4.00+
PlayResX: 640
PlayResY: 360

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Arial,30,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,3,1.5,2,10,10,15,1
Style: Sign,Arial,13,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,0,0,5,10,10,7,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Comment: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,{\fs99}kept
Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,{\fs45\bord3\shad1.5}Big\N{\fscx120\fsp2\fs18.75}small \fs20 {\fs+3\bord0}
Dialogue: 0,0:00:01.00,0:00:02.00,Sign,,0,0,0,,{\pos(320,50)\an5\fs16\t(0,500,\fs24)}Sign {unclosed \fs10

[Fonts]
fontname: a.ttf
)";

// The same scaled by a version that scaled signs like every line, and
// wrote no count: its record is still read.
const std::string kScript150Legacy = R"([Script Info]
; BigSub scale 150%)" + kNote + R"(; BigSub was 20,2,1,10,13,0,0,7,30,2,1,12.5,+2,0,16,24
; the fansub's own comment
Title: test
ScriptType: v4.00+
PlayResX: 640
PlayResY: 360

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Arial,30,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,3,1.5,2,10,10,15,1
Style: Sign,Arial,19.5,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,0,0,5,10,10,11,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Comment: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,{\fs99}kept
Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,{\fs45\bord3\shad1.5}Big\N{\fscx120\fsp2\fs18.75}small \fs20 {\fs+3\bord0}
Dialogue: 0,0:00:01.00,0:00:02.00,Sign,,0,0,0,,{\pos(320,50)\an5\fs24\t(0,500,\fs36)}Sign {unclosed \fs10

[Fonts]
fontname: a.ttf
)";

// Another order of fields, padded fields, and the text as the fifth field.
const std::string kReordered = R"([Script Info]
ScriptType: v4.00+
[V4+ Styles]
Format: Name,Fontsize,MarginV,Fontname,Outline,Shadow,PrimaryColour
Style: Top, 24 ,30,Arial,1.5,0.5,&H00FFFFFF
[Events]
Format: Layer, Start, End, Style, Text
Dialogue: 0,0:00:00.00,0:00:01.00,Top,{\fs10}a,b {\shad2\xbord1\yshad-1}
)";

const std::string kReordered200 = R"([Script Info]
; BigSub scale 200%, signs kept, 8 values)" +
                                  kNote + R"(; BigSub was 24,30,1.5,0.5,10,2,1,-1
ScriptType: v4.00+
[V4+ Styles]
Format: Name,Fontsize,MarginV,Fontname,Outline,Shadow,PrimaryColour
Style: Top, 48 ,60,Arial,3,1,&H00FFFFFF
[Events]
Format: Layer, Start, End, Style, Text
Dialogue: 0,0:00:00.00,0:00:01.00,Top,{\fs20}a,b {\shad4\xbord2\yshad-2}
)";

// SSA v4 styles (TertiaryColour, decimal colours, Marked= events), with a box.
const std::string kSsa = R"([Script Info]
ScriptType: v4.00

[V4 Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, Bold, Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding
Style: Default,Arial,18,16777215,65535,65535,0,-1,0,1,2,2,2,30,30,12,0,0

[Events]
Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: Marked=0,0:00:01.00,0:00:02.00,Default,NTP,0000,0000,0000,,{\fs20}Hi
)";

const std::string kSsa150Box = R"([Script Info]
; BigSub scale 150%, box, signs kept, 8 values)" +
                               kNote +
                               R"(; BigSub was 18,65535,0,1,2,2,12,20
ScriptType: v4.00

[V4 Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, Bold, Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding
Style: Default,Arial,27,16777215,65535,&H80000000,&H80000000,-1,0,3,3,3,2,30,30,18,0,0

[Events]
Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: Marked=0,0:00:01.00,0:00:02.00,Default,NTP,0000,0000,0000,,{\fs30}Hi
)";

// The look set for every style, without a Format line (the usual order is
// assumed); inline borders are still scaled.
const std::string kLook = R"([Script Info]
[V4+ Styles]
Style: A,Arial,20,&H00FFFFFF,&H000000FF,&H00102030,&H80000000,0,0,0,0,100,100,0,0,1,2,1,2,10,10,10,1
[Events]
Dialogue: 0,0:00:00.00,0:00:01.00,A,,0,0,0,,{\bord1}x
)";

const std::string kLook120 = R"([Script Info]
; BigSub scale 120%, outline 4, shadow 0, opaque box, margin 40, signs kept, 8 values)" +
                             kNote +
                             R"(; BigSub was 20,&H00102030,&H80000000,1,2,1,10,1
[V4+ Styles]
Style: A,Arial,24,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,3,4,0,2,10,10,40,1
[Events]
Dialogue: 0,0:00:00.00,0:00:01.00,A,,0,0,0,,{\bord1.2}x
)";

// GBK, whose trail bytes include '\' (0x5C) and '{' (0x7B): the font name
// 誠 (D5 5C) "bord5" is not a \bord, and 憑 (91 7B) starts no block.
const std::string kGbkText =  // 你好，这是一个测试字幕。
    "\xC4\xE3\xBA\xC3\xA3\xAC\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6\xB2\xE2\xCA\xD4\xD7\xD6\xC4\xBB\xA1"
    "\xA3";
const std::string kGbk =
    "[Script Info]\n[V4+ Styles]\n"
    "Style: \xBA\xDA,\xBA\xDA\xCC\xE5,20,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,"
    "100,0,0,1,2,1,2,10,10,10,134\n"
    "[Events]\n"
    "Dialogue: 0,0:00:00.00,0:00:01.00,\xBA\xDA,,0,0,0,,{\\fn\xD5\x5C"
    "bord5\\fs20}" +
    kGbkText + "\x91\x7B\\fs20}\n";
const std::string kGbk200 =
    "[Script Info]\n; BigSub scale 200%, signs kept, 5 values" + kNote +
    "; BigSub was 20,2,1,10,20\n"
    "[V4+ Styles]\n"
    "Style: \xBA\xDA,\xBA\xDA\xCC\xE5,40,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,"
    "100,0,0,1,4,2,2,10,10,20,134\n"
    "[Events]\n"
    "Dialogue: 0,0:00:00.00,0:00:01.00,\xBA\xDA,,0,0,0,,{\\fn\xD5\x5C"
    "bord5\\fs40}" +
    kGbkText + "\x91\x7B\\fs20}\n";

// Big5, the same with 功 (A5 5C) and 這是一個測試字幕。
const std::string kBig5Text =
    "\xB3o\xACO\xA4@\xAD\xD3\xB4\xFA\xB8\xD5\xA6r\xB9\xF5\xA1"
    "C";
const std::string kBig5 =
    "[Script Info]\r\n[V4 Styles]\r\n"
    "Style: Default,\xBC\xD0\xB7\xA2\xC5\xE9,18,16777215,65535,65535,0,-1,0,1,2,2,2,30,30,12,0,"
    "136\r\n[Events]\r\n"
    "Dialogue: Marked=0,0:00:01.00,0:00:02.00,Default,,0000,0000,0000,,{\\fn\xA5\x5C"
    "bord5\\fs20}" +
    kBig5Text + "\r\n";
const std::string kBig5150 =
    "[Script Info]\r\n; BigSub scale 150%, signs kept, 5 values" + crlf(kNote) +
    "; BigSub was 18,2,2,12,20\r\n[V4 Styles]\r\n"
    "Style: Default,\xBC\xD0\xB7\xA2\xC5\xE9,27,16777215,65535,65535,0,-1,0,1,3,3,2,30,30,18,0,"
    "136\r\n[Events]\r\n"
    "Dialogue: Marked=0,0:00:01.00,0:00:02.00,Default,,0000,0000,0000,,{\\fn\xA5\x5C"
    "bord5\\fs30}" +
    kBig5Text + "\r\n";

// Shift_JIS, the same with 表 (95 5C), then これは字幕のテストです。 and
// half-width ｱｲｳ, single bytes of 0xA1 and above that take no partner.
const std::string kSjisText =
    "\x82\xB1\x82\xEA\x82\xCD\x8E\x9A\x96\x8B\x82\xCC\x83"
    "e\x83X\x83g\x82\xC5\x82\xB7\x81"
    "B\xB1\xB2\xB3";
const std::string kSjis =
    "[Script Info]\n[Events]\nDialogue: 0,0:00:00.00,0:00:01.00,A,,0,0,0,,{\\fn\x95\x5C"
    "bord5\\fs20}" +
    kSjisText + "{\\fs20}\n";
const std::string kSjis200 =
    "[Script Info]\n; BigSub scale 200%, signs kept, 2 values" + kNote +
    "; BigSub was 20,20\n[Events]\nDialogue: 0,0:00:00.00,0:00:01.00,A,,0,0,0,,{\\fn\x95\x5C"
    "bord5\\fs40}" +
    kSjisText + "{\\fs40}\n";

// UTF-8 text (你好) in the events.
const std::string kUtf8Text = "\xE4\xBD\xA0\xE5\xA5\xBD";

struct ScaleCase {
    const char* name;
    std::string script;
    double percent;
    AssLook look;
    std::string expected;
    std::optional<Encoding> encoding = std::nullopt;  // detected when not named
};

std::vector<ScaleCase> scale_cases() {
    const AssLook none;
    AssLook look;
    look.outline = 4;
    look.shadow = 0;
    look.box = AssBox::opaque;
    look.margin = 40;
    AssLook box;
    box.box = AssBox::half_transparent;
    const std::string with_text =
        kScript + "Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,," + kUtf8Text + "\n";
    const std::string with_text150 =
        kScript150 + "Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,," + kUtf8Text + "\n";
    return {
        {"styles, overrides and a sign, LF", kScript, 150, none, kScript150},
        {"the same, CR LF", crlf(kScript), 150, none, crlf(kScript150)},
        {"fields in another order, CR LF", crlf(kReordered), 200, none, crlf(kReordered200)},
        {"SSA v4 styles with a box", kSsa, 150, box, kSsa150Box},
        {"the look, no Format lines", kLook, 120, look, kLook120},
        // Named: detection takes this short text with 憑 for ISO-8859-5.
        {"GBK with 0x5C and 0x7B trail bytes", kGbk, 200, none, kGbk200, Encoding::gbk},
        {"Big5 with a 0x5C trail byte", kBig5, 150, none, kBig5150},
        {"Shift_JIS with a 0x5C trail byte and half-width kana", kSjis, 200, none, kSjis200},
        {"UTF-8 without BOM", with_text, 150, none, with_text150},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + crlf(with_text), 150, none,
         "\xEF\xBB\xBF" + crlf(with_text150)},
        {"UTF-16LE", utf16(crlf(with_text), false), 150, none, utf16(crlf(with_text150), false)},
        {"UTF-16BE", utf16(with_text, true), 150, none, utf16(with_text150, true)},
    };
}

TEST(ScaleScript, ChangesTheSizesAndKeepsEveryOtherByte) {
    for (const ScaleCase& c : scale_cases()) {
        const ScaledScript scaled = scale_script(c.script, c.percent, c.look, c.encoding);
        ASSERT_TRUE(scaled.ok) << c.name << ": " << scaled.error;
        EXPECT_EQ(scaled.output, c.expected) << c.name;
        EXPECT_FALSE(scaled.was_scaled) << c.name;
        EXPECT_TRUE(is_scaled_script(scaled.output, c.encoding)) << c.name;
        EXPECT_FALSE(is_scaled_script(c.script, c.encoding)) << c.name;
    }
}

TEST(ScaleScript, ScalingAgainStartsFromTheOriginalAndUndoGivesItBack) {
    AssLook look;
    look.outline = 1.5;
    look.margin = 25;
    look.box = AssBox::half_transparent;
    for (const ScaleCase& c : scale_cases()) {
        const ScaledScript once = scale_script(c.script, c.percent, c.look, c.encoding);
        ASSERT_TRUE(once.ok) << c.name;
        for (const double percent : {200.0, 75.0, 133.333, 100.0}) {
            for (const AssLook& second : {AssLook{}, look}) {
                const ScaledScript again = scale_script(once.output, percent, second, c.encoding);
                const ScaledScript direct = scale_script(c.script, percent, second, c.encoding);
                ASSERT_TRUE(again.ok && direct.ok) << c.name << " " << percent;
                EXPECT_TRUE(again.was_scaled) << c.name;
                EXPECT_EQ(again.output, direct.output) << c.name << " " << percent;

                const UndoneScript undone = undo_script_scale(again.output, c.encoding);
                if (percent == 100 && second.empty()) {
                    EXPECT_EQ(again.output, c.script) << c.name << ": 100% is the original";
                    EXPECT_EQ(undone.outcome, UndoneScript::Outcome::nothing) << c.name;
                } else {
                    ASSERT_EQ(undone.outcome, UndoneScript::Outcome::undone)
                        << c.name << " " << percent << ": " << undone.error;
                    EXPECT_EQ(undone.output, c.script) << c.name << " " << percent;
                }
            }
        }
    }
}

TEST(UndoScriptScale, NothingToUndoForAScriptBigSubNeverScaled) {
    for (const ScaleCase& c : scale_cases()) {
        const UndoneScript undone = undo_script_scale(c.script, c.encoding);
        EXPECT_EQ(undone.outcome, UndoneScript::Outcome::nothing) << c.name;
        EXPECT_EQ(undone.output, "") << c.name;
    }
}

TEST(UndoScriptScale, RefusesAScaledScriptWhoseValuesWereEditedSince) {
    const std::string scaled = scale_script(kScript, 150, {}).output;
    const auto edited = [&scaled](const std::string& from, const std::string& to) {
        std::string text = scaled;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"a style's size", edited("Arial,30,", "Arial,31,")},
        {"an override", edited("\\fs45", "\\fs46")},
        {"an override removed", edited("\\fs45", "")},
        {"an override added", edited("Big\\N", "Big{\\fs1}\\N")},
        {"a style added",
         edited("\n\n[Events]", "\nStyle: X,Arial,5,,,,,,,,,,,,,,,,,,,,\n\n[Events]")},
        {"a value dropped from the record", edited(",+2,0\n", ",+2\n")},
        {"a record head with another count", edited("10 values", "9 values")},
    };
    for (const auto& c : cases) {
        const UndoneScript undone = undo_script_scale(c.text);
        EXPECT_EQ(undone.outcome, UndoneScript::Outcome::failed) << c.name;
        EXPECT_NE(undone.error, "") << c.name;
        const ScaledScript rescaled = scale_script(c.text, 200, {});
        EXPECT_FALSE(rescaled.ok) << c.name;
    }
    // Text outside the scaled values may change: undo keeps that edit.
    const UndoneScript retitled = undo_script_scale(edited("Title: test", "Title: mine"));
    ASSERT_EQ(retitled.outcome, UndoneScript::Outcome::undone) << retitled.error;
    EXPECT_NE(retitled.output.find("Title: mine\n"), std::string::npos);
}

TEST(ScaleScript, RefusesWhatItCannotScaleOrWriteBack) {
    const struct {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"no [Script Info]", "[V4+ Styles]\nStyle: A,Arial,20\n", "not an ASS or SSA script"},
        {"an SRT file", "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n", "not an ASS or SSA script"},
        {"a zero byte", std::string("[Script Info]\n\0x\n", 17), "zero byte"},
        {"invalid UTF-16", std::string("\xFF\xFE\x00\xD8", 4), "invalid UTF-16"},
    };
    for (const auto& c : cases) {
        const ScaledScript scaled = scale_script(c.bytes, 150, {});
        EXPECT_FALSE(scaled.ok) << c.name;
        EXPECT_NE(scaled.error.find(c.error), std::string::npos) << c.name << ": " << scaled.error;
        EXPECT_EQ(scaled.output, "") << c.name;
    }
}

TEST(ScaleScript, ValuesBeforeScriptInfoAndOddNumbersStayAsTheyAre) {
    const std::string script =
        "[V4+ Styles]\nStyle: Early,Arial,20,,,,,,,,,,,,,,2,1,,,,10,\n"
        "[Script Info]\n[V4+ Styles]\n"
        "Style: A,Arial,big,,,,,,,,,,,,,,0,,,,,007,\n"
        "[Events]\nDialogue: 0,0,0,A,,0,0,0,,{\\fs1.5.5\\bord\\shad-1}x\n";
    const ScaledScript scaled = scale_script(script, 200, {});
    ASSERT_TRUE(scaled.ok) << scaled.error;
    EXPECT_NE(scaled.output.find("Style: Early,Arial,20,,,,,,,,,,,,,,2,1,,,,10,\n"),
              std::string::npos);
    EXPECT_NE(scaled.output.find("Style: A,Arial,big,,,,,,,,,,,,,,0,,,,,14,\n"), std::string::npos);
    EXPECT_NE(scaled.output.find("{\\fs1.5.5\\bord\\shad-2}x"), std::string::npos);
    EXPECT_EQ(scaled.styles, 1);
    EXPECT_EQ(scaled.overrides, 1);
    EXPECT_EQ(undo_script_scale(scaled.output).output, script);
}

TEST(ScaleScript, ABoxGetsAnOutlineToReachAroundTheText) {
    AssLook box;
    box.box = AssBox::half_transparent;
    const std::string scaled =
        scale_script(kScript, 150, box, std::nullopt, SignScaling::whole).output;
    // Sign had no outline, so no box would be drawn; Default's 3 stays.
    EXPECT_NE(scaled.find("Style: Sign,Arial,19.5,&H00FFFFFF,&H000000FF,&H80000000,&H80000000,0,0,"
                          "0,0,100,100,0,0,3,2,0,5,10,10,11,1\n"),
              std::string::npos)
        << scaled;
    EXPECT_NE(scaled.find(",3,3,1.5,2,10,10,15,1\n"), std::string::npos);
    box.outline = 0;  // asked for: no box in libass, but what was asked
    EXPECT_NE(scale_script(kScript, 150, box, std::nullopt, SignScaling::whole)
                  .output.find(",3,0,0,5,10,10,11,1\n"),
              std::string::npos);
}

TEST(ScaleScript, ManyValuesSpreadOverRecordLinesAndComeBack) {
    std::string script = "[Script Info]\r\n[Events]\r\n";
    for (int i = 1; i <= 100; ++i) {
        script +=
            "Dialogue: 0,0:00:00.00,0:00:01.00,A,,0,0,0,,{\\fs" + std::to_string(i) + "}x\r\n";
    }
    const ScaledScript scaled = scale_script(script, 300, {});
    ASSERT_TRUE(scaled.ok) << scaled.error;
    EXPECT_EQ(scaled.overrides, 100);
    EXPECT_NE(scaled.output.find("{\\fs300}x"), std::string::npos);
    // 40 values a line: three lines, each a comment ending like the file's.
    std::size_t lines = 0;
    for (std::size_t at = scaled.output.find("; BigSub was "); at != std::string::npos;
         at = scaled.output.find("; BigSub was ", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 3u);
    EXPECT_NE(scaled.output.find(",40\r\n; BigSub was 41,"), std::string::npos);
    EXPECT_EQ(undo_script_scale(scaled.output).output, script);
}

// A typeset script as fansubs make them: a title cut from clip strips, a
// lyric on a white drawn box, a moving sign, a rotated one with \org, a
// positioned line and a reset on the dialogue's own style, and dialogue.
const std::string kTypesetHead = R"([Script Info]
ScriptType: v4.00+
PlayResX: 1280
PlayResY: 720

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Arial,48,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,1,2,10,10,30,1
Style: Title,Arial,60,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,3,0,5,10,10,10,1
Style: *Lyrics,Arial,36,&H00000000,&H000000FF,&H00FFFFFF,&H80000000,0,0,0,0,100,100,0,0,1,0,0,7,10,10,10,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
)";
const std::vector<std::string> kTypesetEvents = {
    "Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\fs40}Hello there",
    "Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\pos(640,100)}Placed by hand",
    "Dialogue: 1,0:00:00.00,0:00:02.00,Title,,0,0,0,,{\\clip(0,200,1280,230)\\pos(640,230)}TITLE",
    "Dialogue: "
    "1,0:00:00.00,0:00:02.00,Title,,0,0,0,,{\\pos(640,230)\\iclip(0,230,1280,260)\\c&H0000FF&}"
    "TITLE",
    "Dialogue: 0,0:00:00.00,0:00:02.00,Lyrics,,0,0,0,,{\\pos(100,600)\\p1\\c&HFFFFFF&}m 0 0 l 400 "
    "0 400 60 0 60{\\p0}",
    "Dialogue: 1,0:00:00.00,0:00:02.00,Lyrics,,0,0,0,,{\\pos(110,605)\\bord0\\fs30\\blur0.6}a "
    "lyric line",
    "Dialogue: 0,0:00:00.00,0:00:02.00,Title,,0,0,0,,{\\move(100,100,500,100)\\fs50}moving",
    "Dialogue: "
    "0,0:00:00.00,0:00:02.00,Title,,0,0,0,,{\\pos(300,300)\\org(320,320)\\frz30\\fsp2}turned",
    "Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\pos(10,10)}a{\\r\\fs20}b",
    "Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\clip(2,m 0 0 l 200 0 200 200)}unplaced",
};
std::string typeset(const std::vector<std::string>& events) {
    std::string script = kTypesetHead;
    for (const std::string& event : events) script += event + "\n";
    return script;
}

TEST(ScaleScript, KeepsTypesetSignsAndTheStylesOnlyTheyUse) {
    const std::string script = typeset(kTypesetEvents);
    const ScaledScript scaled = scale_script(script, 150, {});
    ASSERT_TRUE(scaled.ok) << scaled.error;
    // Dialogue grows; every sign keeps its tags, and on the dialogue's own
    // style gets that style's sizes back, also after a reset.
    std::vector<std::string> expected = kTypesetEvents;
    expected[0] = "Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\fs60}Hello there";
    expected[1] =
        "Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\fs48\\bord2\\shad1}{\\pos(640,100)}"
        "Placed by hand";
    expected[8] =
        "Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\fs48\\bord2\\shad1}{\\pos(10,10)}a{"
        "\\r\\fs48\\bord2\\shad1\\fs20}b";
    expected[9] =
        "Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,{\\fs48\\bord2\\shad1}{\\clip(2,m 0 0 "
        "l 200 0 200 200)}unplaced";
    std::string want = typeset(expected);
    want.replace(want.find("Default,Arial,48"), 16, "Default,Arial,72");
    want.replace(want.find(",1,2,1,2,10,10,30,1"), 19, ",1,3,1.5,2,10,10,45,1");
    want.insert(want.find("ScriptType"), "; BigSub scale 150%, signs kept, 5 values" + kNote +
                                             "; BigSub was 48,2,1,30,40\n");
    EXPECT_EQ(scaled.output, want);
    EXPECT_EQ(scaled.styles, 1);
    EXPECT_EQ(scaled.overrides, 1);
    EXPECT_EQ(scaled.signs_kept, 9);
    EXPECT_EQ(undo_script_scale(scaled.output).output, script);
    // Rescaled from the original, as every script.
    const ScaledScript again = scale_script(scaled.output, 200, {});
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.output, scale_script(script, 200, {}).output);
    // A style only signs use is still a style used by dialogue elsewhere.
    std::vector<std::string> shared = kTypesetEvents;
    shared.push_back("Dialogue: 0,0:00:00.00,0:00:02.00,Title,,0,0,0,,plain");
    const ScaledScript sharing = scale_script(typeset(shared), 150, {});
    ASSERT_TRUE(sharing.ok) << sharing.error;
    EXPECT_NE(sharing.output.find("Style: Title,Arial,90,"), std::string::npos);
    EXPECT_NE(sharing.output.find("{\\fs60\\bord3}{\\clip(0,200,1280,230)"), std::string::npos);
    EXPECT_EQ(undo_script_scale(sharing.output).output, typeset(shared));
}

TEST(ScaleScript, ScalesSignsWholeAroundTheirAnchorWhenAsked) {
    const std::string script = typeset(kTypesetEvents);
    const ScaledScript scaled = scale_script(script, 150, {}, std::nullopt, SignScaling::whole);
    ASSERT_TRUE(scaled.ok) << scaled.error;
    const struct {
        std::string_view from, to;
    } changes[] = {
        {"{\\fs40}Hello", "{\\fs60}Hello"},
        // Clip rectangles, drawings and the \org point grow with the text
        // around the \pos or \move point, which stays.
        {"\\clip(0,200,1280,230)\\pos(640,230)", "\\clip(-320,185,1600,230)\\pos(640,230)"},
        {"\\iclip(0,230,1280,260)", "\\iclip(-320,230,1600,275)"},
        {"m 0 0 l 400 0 400 60 0 60{", "m 0 0 l 600 0 600 90 0 90{"},
        {"\\bord0\\fs30\\blur0.6}", "\\bord0\\fs45\\blur0.9}"},
        {"\\move(100,100,500,100)\\fs50}", "\\move(100,100,500,100)\\fs75}"},
        {"\\org(320,320)\\frz30\\fsp2}", "\\org(330,330)\\frz30\\fsp3}"},
        {"{\\pos(10,10)}a{\\r\\fs20}b", "{\\pos(10,10)}a{\\r\\fs30}b"},
        // No anchor to grow around: kept, on a style that grows.
        {"{\\clip(2,m 0 0", "{\\fs48\\bord2\\shad1}{\\clip(2,m 0 0"},
        {"Default,Arial,48,", "Default,Arial,72,"},
        {",1,2,1,2,10,10,30,1", ",1,3,1.5,2,10,10,45,1"},
        {"Title,Arial,60,", "Title,Arial,90,"},
        {",1,3,0,5,10,10,10,1", ",1,4.5,0,5,10,10,15,1"},
        {"Lyrics,Arial,36,", "Lyrics,Arial,54,"},
        {",1,0,0,7,10,10,10,1", ",1,0,0,7,10,10,15,1"},
    };
    std::string want = script;
    for (const auto& change : changes) {
        const std::size_t at = want.find(change.from);
        ASSERT_NE(at, std::string::npos) << change.from;
        want.replace(at, change.from.size(), change.to);
    }
    EXPECT_EQ(scaled.output.substr(scaled.output.find("\n[V4+"), std::string::npos),
              want.substr(want.find("\n[V4+")));
    EXPECT_NE(scaled.output.find("; BigSub scale 150%, signs scaled, "), std::string::npos);
    EXPECT_EQ(scaled.signs_kept, 1);
    EXPECT_EQ(undo_script_scale(scaled.output).output, script);
    // Kept and whole give each other's scripts back through a rescale.
    const ScaledScript kept = scale_script(scaled.output, 150, {});
    ASSERT_TRUE(kept.ok) << kept.error;
    EXPECT_EQ(kept.output, scale_script(script, 150, {}).output);
}

TEST(ScaleScript, TellsItsRecordFromTheScriptsOwnComments) {
    const std::string body =
        "[V4+ Styles]\nStyle: A,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,"
        "100,0,0,1,2,1,2,10,10,10,1\n[Events]\nDialogue: 0,0,0,A,,0,0,0,,{\\fs20}x\n";
    for (const std::string own : {
             "; BigSub scale notes: 150% was too big\n",
             "; BigSub scale 150% (bigsub-cli --undo gives back the original), by hand\n",
             "; BigSub scale 150%, signs kept (bigsub-cli --undo gives back the original)\n",
             "; BigSub was here\n",
             "; BigSub scale 150%, signs kept, 5 values\n; BigSub was 1,2\n",
         }) {
        const std::string script = "[Script Info]\n" + own + "Title: mine\n" + body;
        EXPECT_FALSE(is_scaled_script(script)) << own;
        EXPECT_EQ(undo_script_scale(script).outcome, UndoneScript::Outcome::nothing) << own;
        const ScaledScript scaled = scale_script(script, 150, {});
        ASSERT_TRUE(scaled.ok) << own << scaled.error;
        EXPECT_NE(scaled.output.find("; BigSub was 20,2,1,10,20\n" + own + "Title: mine\n"),
                  std::string::npos)
            << scaled.output;
        EXPECT_EQ(undo_script_scale(scaled.output).output, script) << own;
        const ScaledScript again = scale_script(scaled.output, 200, {});
        ASSERT_TRUE(again.ok) << own << again.error;
        EXPECT_EQ(again.output, scale_script(script, 200, {}).output) << own;
    }
}

TEST(ScaleScript, AScriptAlreadyAsAskedComesOutUnchanged) {
    const ScaledScript once = scale_script(kScript, 150, {});
    ASSERT_TRUE(once.ok);
    EXPECT_FALSE(once.unchanged);
    const ScaledScript same = scale_script(once.output, 150, {});
    ASSERT_TRUE(same.ok) << same.error;
    EXPECT_TRUE(same.unchanged);
    EXPECT_EQ(same.output, once.output);
    for (const auto& [percent, signs] :
         {std::pair{200.0, SignScaling::kept}, std::pair{150.0, SignScaling::whole}}) {
        const ScaledScript other = scale_script(once.output, percent, {}, std::nullopt, signs);
        ASSERT_TRUE(other.ok) << other.error;
        EXPECT_FALSE(other.unchanged) << percent;
    }
    EXPECT_TRUE(scale_script(kScript, 100, {}).unchanged);
}

TEST(UndoScriptScale, GivesBackAScriptAnEarlierVersionScaled) {
    // Signs were scaled like every line then; the record says so by what it
    // lacks.
    const UndoneScript undone = undo_script_scale(kScript150Legacy);
    ASSERT_EQ(undone.outcome, UndoneScript::Outcome::undone) << undone.error;
    EXPECT_EQ(undone.output, kScript);
    const ScaledScript again = scale_script(kScript150Legacy, 200, {});
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.output, scale_script(kScript, 200, {}).output);
}

TEST(AssLookValue, GivesAWriterTheSameFieldsAsAScaledScript) {
    EXPECT_EQ(ass_look_value(AssStyleField::outline, "2", {}), "2");
    AssLook look;
    look.box = AssBox::half_transparent;
    look.margin = 40;
    EXPECT_EQ(ass_look_value(AssStyleField::outline, "0", look), "2");
    EXPECT_EQ(ass_look_value(AssStyleField::outline, "3", look), "3");
    EXPECT_EQ(ass_look_value(AssStyleField::shadow, "1", look), "1");
    EXPECT_EQ(ass_look_value(AssStyleField::margin, "10", look), "40");
    EXPECT_EQ(ass_look_value(AssStyleField::border_style, "1", look), "3");
    EXPECT_EQ(ass_look_value(AssStyleField::outline_colour, "&H00D22C01", look), "&H80000000");
    EXPECT_EQ(ass_look_value(AssStyleField::back_colour, "&H80000000", look), "&H80000000");
    look.outline = 0.5;
    look.shadow = 4;
    EXPECT_EQ(ass_look_value(AssStyleField::outline, "2", look), "0.5");
    EXPECT_EQ(ass_look_value(AssStyleField::shadow, "1", look), "4");
}

TEST(ScriptOptionValues, ReadOnlySaneNumbers) {
    EXPECT_EQ(scale_percent_from_text("150"), 150);
    EXPECT_EQ(scale_percent_from_text("150%"), 150);
    EXPECT_EQ(scale_percent_from_text("10"), 10);
    EXPECT_EQ(scale_percent_from_text("1000"), 1000);
    EXPECT_EQ(scale_percent_from_text("133.333"), 133.33);
    for (const char* bad : {"", "%", "9.99", "1000.5", "0", "-150", "1e3", "abc", "150 ", "1.5x"}) {
        EXPECT_EQ(scale_percent_from_text(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(look_width_from_text("0"), 0);
    EXPECT_EQ(look_width_from_text("2.5"), 2.5);
    for (const char* bad : {"", "-1", "+1", "100.5", "x"}) {
        EXPECT_EQ(look_width_from_text(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(look_margin_from_text("40"), 40);
    for (const char* bad : {"", "-1", "4.5", "10001", "99999999999"}) {
        EXPECT_EQ(look_margin_from_text(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace bigsub
