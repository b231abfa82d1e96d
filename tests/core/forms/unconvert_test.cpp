#include "core/forms/unconvert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/forms/file_conversion.h"
#include "core/forms/forms.h"
#include "core/text/line_reader.h"
#include "tests/support/unconvert_check.h"

namespace bigsub {
namespace {

using test_support::closed;

std::string convert(const std::string& bytes, const ConversionOptions& options) {
    const ConvertedOutput result = convert_file(bytes, options);
    EXPECT_TRUE(result.ok) << result.error;
    return result.output;
}

std::string to_utf16(const std::string& utf8, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    append_utf16(utf8, big_endian, out);
    return out;
}

std::vector<ConversionOptions> option_sets() {
    std::vector<ConversionOptions> sets;
    for (const Form form : {Form::braces, Form::font}) {
        for (const LineEnds ends : {LineEnds::crlf, LineEnds::any}) {
            for (const bool captions : {true, false}) {
                ConversionOptions options;
                options.form = form;
                options.line_ends = ends;
                options.captions = captions;
                sets.push_back(options);
            }
        }
    }
    ConversionOptions other;
    other.size = "41.5";
    other.font = "Noto Sans CJK SC";
    other.outline = {0xAB, 0xCD, 0xEF};
    sets.push_back(other);
    other.form = Form::font;
    other.size = "1e15";
    other.font = "\xE6\xA5\xB7\xE4\xBD\x93";  // 楷体, in GBK files as GBK
    sets.push_back(other);
    ConversionOptions typed;
    typed.size = "30abc";  // the braces form keeps the size as typed
    typed.line_ends = LineEnds::any;
    sets.push_back(typed);
    return sets;
}

// Random files built from pieces that matter here: timing lines, every line
// end, GBK pairs that swallow a CR, look-alikes of each insert.
std::string random_file(std::mt19937& random, bool utf8) {
    static const std::vector<std::string> common = {
        "\r\n",
        "\r\n",
        "\n",
        "\r",
        "00:00:01,000 --> 00:00:02,000",
        "00:00:01,000 --> 00:00:02,000\r\n",
        "00:00:01",
        "12:34:56",
        "1\r\n",
        " ",
        "x",
        "7",
        "</font>",
        "<font color=\"red\">",
        "{\\an8}",
        "{\\3c&Hd22c01&}{\\fnArial\\fs30}",
        "{\\3c&H0000FF&}{\\fnArial\\fs30}",
        "<font face=\"Arial\" size=\"20\">",
        "<font face=\"Arial\" size=\"020\">",
        "{}{\\fnArial\\fs32}BigSub https://bigsub.example",
        "bigsub.example",
        "BigSub https://bigsub.example!",
    };
    static const std::vector<std::string> gbk = {"\xC4\xE3", "\xA1", "\xBA\xDA\xCC\xE5",
                                                 "\xCB\xCE\xCC\xE5"};
    static const std::vector<std::string> utf8_pieces = {"\xE4\xB8\xAD", "\xE5\xAE\x8B\xE4\xBD\x93",
                                                         "\xC3\xA9"};
    const std::vector<std::string>& own = utf8 ? utf8_pieces : gbk;
    std::string text;
    for (int i = static_cast<int>(random() % 40); i > 0; --i) {
        text += random() % 5 == 0 ? own[random() % own.size()] : common[random() % common.size()];
    }
    return text;
}

TEST(Unconvert, TakesOutExactlyWhatAnyConversionInserted) {
    const std::vector<ConversionOptions> sets = option_sets();
    std::mt19937 random(14);
    int checked = 0;
    for (int round = 0; round < 20000; ++round) {
        const int kind = round % 5;  // GBK, UTF-8, UTF-8 with BOM, UTF-16LE, UTF-16BE
        std::string original = random_file(random, kind != 0);
        if (kind == 1) original = "\xE4\xB8\xAD" + original;
        if (kind == 2) original = "\xEF\xBB\xBF" + original;
        if (kind >= 3) original = to_utf16(original, kind == 4);
        if (!test_support::outside_undo_limits(original)) continue;
        // Random bytes may read as another code page than their kind: each
        // round keeps to the one its original is detected in.
        ConversionOptions first = sets[random() % sets.size()];
        ConversionOptions second = sets[random() % sets.size()];
        first.encoding = second.encoding = detect_encoding(original);
        // An original that holds an insert's exact shape at its place (once
        // its last line is ended) is not one; the conversion's own output
        // is tried below.
        if (unconvert_file(closed(original, first), first).found) continue;
        const ConvertedOutput once = convert_file(original, first);
        if (!once.ok) continue;
        ++checked;
        const Unconverted back = unconvert_file(once.output, first);
        const std::string expected = closed(original, first);
        ASSERT_EQ(back.found, once.output != expected)
            << round << ::testing::PrintToString(original) << " form "
            << static_cast<int>(first.form) << " ends " << static_cast<int>(first.line_ends)
            << ::testing::PrintToString(once.output);
        if (back.found) {
            ASSERT_EQ(back.original(), expected) << round;
            ASSERT_EQ(back.text.encoding, *first.encoding) << round;
        }
        // Converting again replaces: the same as converting once.
        const std::string again = back.found ? back.original() : once.output;
        // (unless the second font is one the code page cannot hold)
        const ConvertedOutput reference = convert_file(expected, second);
        if (!reference.ok) continue;
        ASSERT_EQ(convert(again, second), reference.output) << round;
        // Layers stack when the window converts twice (it splits at CR LF
        // only); all of them go.
        if (first.line_ends != LineEnds::crlf || second.line_ends != LineEnds::crlf) continue;
        const Unconverted twice = unconvert_file(convert(once.output, second), second);
        if (twice.found) {
            ASSERT_EQ(twice.original(), closed(expected, second)) << round;
        }
    }
    EXPECT_GT(checked, 5000);
}

// Sentences of every script the code pages hold, so that each code page gets
// the texts it can write.
const std::vector<std::string> kSentences = {
    "你好，我们走吧。",
    "这是什么？我不知道。",
    "谢谢你的帮助",
    "請不要離開我",
    "我們明天見",
    "こんにちは、元気ですか",
    "ありがとうございます",
    "ｱﾘｶﾞﾄｳ",
    "ｺﾝﾆﾁﾊ ｻﾖｳﾅﾗ",
    "本当に大丈夫",
    "안녕하세요",
    "감사합니다, 친구",
    "Привет, как дела?",
    "Спасибо, до свидания",
    "Добре, їжак",
    "Καλημέρα, τι κάνεις;",
    "שלום, מה שלומך?",
    "Teşekkürler, görüşürüz",
    "Příliš žluťoučký kůň",
    "Árvíztűrő tükörfúrógép",
    "Ça va très bien, merci",
    "Grüße aus Köln",
    "Labas rytas, ačiū",
    "Xin chào, cảm ơn",
    "مرحبا كيف حالك",
    "Hello there, how are you?",
    "OK",
    "84°F outside",
};

// A subtitle text of a few cues from `pool`, with one kind of line end
// (and perhaps a CR LF at the end of a lone CR file), the last line ended
// or not.
std::string random_subtitles(std::mt19937& random, const std::vector<std::string>& pool) {
    static const std::vector<std::string> ends = {"\r\n", "\n", "\r"};
    const std::string end = ends[random() % ends.size()];
    static const std::vector<std::string> timings = {
        "00:00:01,000 --> 00:00:02,000", "0:0:1,5 --> 0:0:2,5", "-00:00:01,000 --> 00:00:02,000",
        "00:00:03.250 --> 00:00:04.000", "01:02:03,004 --> 01:02:05,000 X1:10"};
    std::string text;
    const int cues = 1 + static_cast<int>(random() % 4);
    for (int cue = 1; cue <= cues; ++cue) {
        if (random() % 4 != 0) text += std::to_string(cue) + end;
        text += timings[random() % timings.size()] + end;
        for (int line = static_cast<int>(random() % 3); line > 0; --line) {
            text += pool[random() % pool.size()] + end;
        }
        if (cue < cues) text += end;
    }
    if (random() % 3 == 0) {
        while (text.ends_with(end)) text.resize(text.size() - end.size());
    }
    if (end == "\r" && random() % 4 == 0) text += "\r\n";
    return text;
}

// Converting never changes what a file is taken to be in: undo and re-runs
// find the code page the original was detected in, undo gives back its
// bytes, and converting the converted file again gives the same bytes.
TEST(Unconvert, EveryFormAndCodePageRoundTrips) {
    std::mt19937 random(23);
    int checked = 0;
    for (const Codec& codec : all_codecs()) {
        const bool utf16 =
            codec.stepping == Stepping::utf16le || codec.stepping == Stepping::utf16be;
        std::vector<std::string> pool;
        for (const std::string& sentence : kSentences) {
            if (utf16 || codec.stepping == Stepping::utf8) {
                pool.push_back(sentence);
            } else if (const auto encoded = encode_from_utf8(codec, sentence)) {
                pool.push_back(*encoded);
            }
        }
        ASSERT_FALSE(pool.empty()) << codec.name;
        for (int round = 0; round < 150; ++round) {
            std::string original = std::string(codec.bom) + random_subtitles(random, pool);
            if (utf16) {
                std::string text = original.substr(codec.bom.size());
                original = std::string(codec.bom);
                append_utf16(text, codec.stepping == Stepping::utf16be, original);
            }
            const Encoding detected = detect_encoding(original);
            for (const FormEntry& form : kForms) {
                ConversionOptions options;
                options.form = form.form;
                options.captions = round % 2 == 0;
                options.size = round % 3 == 0 ? "41.5" : "30";
                const std::string at = std::string(codec.name) + " " + std::string(form.name) +
                                       " " + ::testing::PrintToString(original);
                const ConvertedOutput once = convert_file(original, options);
                ASSERT_TRUE(once.ok) << at << once.error;
                ASSERT_EQ(once.encoding, detected) << at;
                ++checked;
                if (!form.side_extension.empty()) {
                    // The script goes beside the file: the file stays, and the
                    // script is told as BigSub's and written alike again.
                    EXPECT_TRUE(is_bigsub_script(once.output)) << at;
                    EXPECT_EQ(convert_file(original, options).output, once.output) << at;
                    EXPECT_FALSE(unconvert_file(original).found) << at;
                    continue;
                }
                // (A GBK reading with a high byte right before a line end
                // is a known limit of undoing, as in the test above.)
                if (!test_support::outside_undo_limits(original)) continue;
                // (A file whose only timing line ends it without a line end,
                // or whose timing lines the braces form does not take, gets
                // nothing.)
                const std::string expected = test_support::closed(original, options);
                const Unconverted back = unconvert_file(once.output);
                ASSERT_EQ(back.found, once.output != expected) << at;
                if (back.found) {
                    EXPECT_EQ(back.text.encoding, detected) << at;
                    EXPECT_EQ(back.original(), expected) << at;
                }
                const ConvertedOutput again =
                    convert_file(back.found ? back.original() : once.output, options);
                EXPECT_EQ(again.encoding, detected) << at;
                EXPECT_EQ(again.output, once.output) << at;
            }
        }
    }
    EXPECT_GT(checked, 10000);
}

// A GBK file converted as windows-1252 (named by hand) holds the Latin
// font names and captions; undone without a name, as GBK, all of them go.
TEST(Unconvert, TakesOutLatinInsertsOfACodePageNamedByHand) {
    std::string original;
    for (int cue = 1; cue <= 160; ++cue) {
        original +=
            std::to_string(cue) + "\r\n00:00:01,000 --> 00:00:02,000\r\n\xC4\xE3\xBA\xC3\r\n\r\n";
    }
    ASSERT_EQ(detect_encoding(original), Encoding::gbk);
    for (const Form form : {Form::braces, Form::font}) {
        ConversionOptions named;
        named.form = form;
        named.encoding = Encoding::windows_1252;
        const ConvertedOutput once = convert_file(original, named);
        ASSERT_TRUE(once.ok) << once.error;
        ASSERT_NE(once.output.find("BigSub batch command bigsub-cli"), std::string::npos);
        const Unconverted back = unconvert_file(once.output);
        EXPECT_TRUE(back.found);
        EXPECT_EQ(back.text.encoding, Encoding::gbk);
        EXPECT_EQ(back.original(), original) << static_cast<int>(form);
    }
}

TEST(Unconvert, LeavesLookAlikesOfTheInserts) {
    // Each is an original: the shapes are near ours, or ours at another place.
    const std::string t = "1\r\n00:00:01,000 --> 00:00:02,000";
    const std::vector<std::string> originals = {
        t + "\r\n{\\an8}Top\r\n",
        t + "\r\n<font color=\"#ff0000\">Red</font>\r\n",
        t + "\r\nText\r\n{\\3c&Hd22c01&}{\\fn\xBA\xDA\xCC\xE5\\fs30}\r\n",
        // A style line after the timing line, but without the extra CR.
        t + "\r\n{\\3c&Hd22c01&}{\\fn\xBA\xDA\xCC\xE5\\fs30}\r\nText\r\n",
        // Upper-case colour digits, a size the box refuses, a font name that
        // cannot be ours.
        t + "\r\r\n{\\3c&HD22C01&}{\\fnArial\\fs30}\r\n",
        t + "\r\r\n{\\3c&Hd22c01&}{\\fnArial\\fs1}\r\n",
        t + "\r\r\n{\\3c&Hd22c01&}{\\fnA,B\\fs30}\r\n",
        // A caption that is not exactly one of ours.
        t + "\r\r\n{}{\\fn\xCB\xCE\xCC\xE5\\fs32}BigSub!\r\n{\\3c&Hd22c01&}{\\fnArial\\fs30}x\r\n",
        // A <font face size> that does not close the cue, or sits after its
        // first line.
        t + "\r\n<font face=\"Arial\" size=\"20\">One\r\nTwo\r\n",
        t + "\r\nOne\r\n<font face=\"Arial\" size=\"20\">Two</font>\r\n",
        t + "\r\n<font face=\"Arial\" size=\"20\">One</font>\r\nTwo\r\n",
        t + "\r\n<font face=\"Arial\" size=\"1\">One</font>\r\n",
        // LF file: an empty line between the timing line and the tag.
        "00:00:01,000 --> 00:00:02,000\n\n{\\3c&Hd22c01&}{\\fnArial\\fs30}\n",
    };
    for (const std::string& original : originals) {
        EXPECT_FALSE(unconvert_file(original).found) << original;
        for (const ConversionOptions& options : option_sets()) {
            const std::string once = convert(original, options);
            const Unconverted back = unconvert_file(once);
            EXPECT_EQ(back.found, once != closed(original, options)) << original;
            if (back.found) {
                EXPECT_EQ(back.original(), closed(original, options)) << original;
            }
        }
    }
}

TEST(Unconvert, TakesOutAnyNumberOfLayersAtOnce) {
    // A file converted again and again (the window does not look for its
    // own tags), with sizes that differ from run to run.
    const std::string crlf =
        "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n"
        "2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\n";
    std::string lf;
    for (const char c : crlf) {
        if (c != '\r') lf += c;
    }
    for (const auto& [original, ends] :
         {std::pair{crlf, LineEnds::crlf}, std::pair{lf, LineEnds::any}}) {
        std::string stacked = original;
        ConversionOptions options;
        options.line_ends = ends;
        for (int run = 0; run < 300; ++run) {
            options.size = std::to_string(20 + run % 30);
            stacked = convert(stacked, options);
        }
        const Unconverted back = unconvert_file(stacked);
        EXPECT_TRUE(back.found);
        EXPECT_EQ(back.original(), original);
    }
}

TEST(Unconvert, FindsNothingInFilesItCannotHaveWritten) {
    EXPECT_FALSE(unconvert_file("").found);
    EXPECT_FALSE(unconvert_file(std::string("{\\3c&H\0", 7)).found);
    EXPECT_FALSE(unconvert_file("\xFF\xFE\x00\xDC").found);  // invalid UTF-16
    EXPECT_TRUE(unconvert_file("").original().empty());
}

TEST(Unconvert, GivesBackTheGoldenOriginals) {
    namespace fs = std::filesystem;
    const auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    int pairs = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(BIGSUB_GOLDEN_DIR)) {
        if (entry.path().extension() != ".srt") continue;
        const std::string original = read(entry.path());
        // Every form that rewrites the subtitle file itself.
        for (const FormEntry& form : kForms) {
            if (!form.side_extension.empty()) continue;
            const fs::path converted =
                fs::path(entry.path()).replace_extension(std::string(form.name) + ".expected");
            ConversionOptions options;
            options.form = form.form;
            const Unconverted back = unconvert_file(read(converted));
            EXPECT_TRUE(back.found) << converted.filename();
            // The last line had no line end, and got one.
            EXPECT_EQ(back.original(), closed(original, options)) << converted.filename();
            ++pairs;
        }
    }
    EXPECT_GE(pairs, 2);
}

}  // namespace
}  // namespace bigsub
