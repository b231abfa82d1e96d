// Telling a subtitle file's code page from its bytes. Each code page the
// bytes may be in is decoded (a sample of them) and scored by how plausible
// its characters are for a subtitle: common Chinese characters, kana for
// Shift_JIS, common Hangul syllables for EUC-KR, letters that stand in words
// for the alphabetic code pages. The window's GBK is kept unless another
// code page reads clearly better.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/codecs/codec.h"
#include "core/codecs/encoding.h"
#include "core/codecs/utf8.h"
#include "core/text/ascii.h"

namespace bigsub {
namespace {

// Enough text for a clear answer; a whole long file would only cost time.
constexpr std::size_t kSampleBytes = 16 * 1024;
// How much better per high byte another code page must read to be taken
// over the first guess.
constexpr double kMargin = 0.25;
// How many high bytes it takes to override a first guess that reads as
// something typical: a few words. Fewer are what BigSub inserts into an
// English file (黑体, 宋体), which read as a word of Arabic or Greek too.
constexpr std::size_t kEnoughBytes = 16;
// What an alphabetic code page loses per high byte when every run of high
// bytes is of even length.
constexpr double kEvenRunsHandicap = 1.0;
// What text that is mostly common Chinese characters scores per high byte.
constexpr double kReadsAsChinese = 1.5;

// The most frequent Chinese characters of subtitles, simplified and
// traditional: a correctly decoded Chinese text is about half these, a
// wrongly decoded one a few in a hundred.
constexpr std::string_view kCommonHanzi =
    "的一是不了人我在有他这中大来上个国到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可"
    "她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三"
    "已"
    "老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问"
    "力"
    "机给等几很业最间新什打便位因重被走电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代"
    "军"
    "产入先山五太水万市眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表原车白应路期叫死"
    "常"
    "提感金何更反合放做系计或司利受光王果亲界及今京务制解各任至清物台象记边共风战干接它许八特觉望直"
    "服"
    "毛林题建南度统色字请交爱让认算论百吃义科怎元社术结六功指思非流每青管夫连远资队跟带花快条院变联"
    "言"
    "权往展该领传近留红治决周保达办运武半候七必城父强步完革深区即求品士转量空甚众技轻程告江语英基派"
    "满"
    "式李息写呢识极令黄德收脸钱党倒未持取设始版双历越史商千片容研像找友孩站广改议形委早房音火际则首"
    "单"
    "据导影失拿网香似斯专石若兵弟谁校读志飞观争究包组造落视济喜离虽坏兴切随层哪且叶根注足够准尔乎复"
    "谈"
    "证确爸妈谢吧吗啊嗯哦呀哈噢嘛哥姐妹朋喂别等快走吧黑"
    "這個國們為時會對還發過說來後麼沒現動實樣經見長開問間頭兩話兒進點種聲從與學裡邊給幾電門東關讓認"
    "愛請謝嗎覺應聽難麼們喔嗎吧呢這樣這裏誰幹嗎錢媽爸謝謝對話說們會應該還沒關係";

constexpr std::string_view kCommonHangul =
    "이다는의에가을고하지서한로기도리자사어대요나게아니해수거있그보우정내일시주면들것인전말만라상제"
    "무오부스구데적소없까네여래러장음세비은를야습죠안녕뭐왜좀잘알겠했할된되와과께님씨저너모두또더처"
    "럼"
    "같원생각람때문좋싶응예";

// The code points of a UTF-8 list, sorted, made at compile time.
consteval std::size_t count_code_points(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) utf8::next(text, i);
    return n;
}

template <std::size_t N>
consteval std::array<char32_t, N> sorted_code_points(std::string_view text) {
    std::array<char32_t, N> points{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) points[n++] = utf8::next(text, i);
    std::sort(points.begin(), points.end());
    return points;
}

constexpr auto kCommonHanziSorted =
    sorted_code_points<count_code_points(kCommonHanzi)>(kCommonHanzi);
constexpr auto kCommonHangulSorted =
    sorted_code_points<count_code_points(kCommonHangul)>(kCommonHangul);

template <std::size_t N>
bool in_sorted(const std::array<char32_t, N>& points, char32_t c) noexcept {
    return std::binary_search(points.begin(), points.end(), c);
}

bool is_latin_letter(char32_t c) noexcept {
    return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x1E00 && c <= 0x1EFF);
}
// Which alphabet a letter is of: 1 Latin (ASCII letters included), 2 Greek,
// 3 Cyrillic, 4 Hebrew, 5 Arabic; 0 for anything but a letter.
int alphabet(char32_t c) noexcept {
    if ((c < 0x80 && (c | 0x20) >= 'a' && (c | 0x20) <= 'z') || is_latin_letter(c)) return 1;
    if (c >= 0x370 && c <= 0x3FF) return 2;
    if (c >= 0x400 && c <= 0x4FF) return 3;
    if (c >= 0x5D0 && c <= 0x5EA) return 4;
    if (c >= 0x620 && c <= 0x64A) return 5;
    return 0;
}

// How typical a letter is of the languages written in `script`: the
// letters each code page's languages use most, then the others they use.
// A letter two code pages share weighs alike in both, so that they are
// told apart by the letters they read differently.
struct Letters {
    // Sorted, made at compile time.
    std::array<char32_t, 48> most{}, more{};
    std::size_t most_count = 0, more_count = 0;
};

consteval Letters letters(std::string_view most, std::string_view more) {
    Letters made;
    for (std::size_t i = 0; i < most.size();) made.most[made.most_count++] = utf8::next(most, i);
    for (std::size_t i = 0; i < more.size();) made.more[made.more_count++] = utf8::next(more, i);
    std::sort(made.most.begin(), made.most.begin() + static_cast<std::ptrdiff_t>(made.most_count));
    std::sort(made.more.begin(), made.more.begin() + static_cast<std::ptrdiff_t>(made.more_count));
    return made;
}

double weighed(const Letters& letters, char32_t c) noexcept {
    const auto in = [c](const std::array<char32_t, 48>& list, std::size_t count) {
        return std::binary_search(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count),
                                  c);
    };
    return in(letters.most, letters.most_count)   ? 3.0
           : in(letters.more, letters.more_count) ? 1.5
                                                  : 0.3;
}

constexpr Letters kWest = letters("éàèçêüöäñáíóúãùÉ", "ôâîûëïßõìòåøæœÀÇÜÖÄÑÁÍÓÚÊÔ");
constexpr Letters kCentral =
    letters("áéíóúýöüčřěšžůłąęśćżőűľČŘŠŽŁ", "ťďňńźâîăşţđĺŕäôÁÉÍÓÚÝÖÜŚŻŐŰĎŤŇĽ");

double letter_weight(char32_t c, char32_t before, char32_t after, Script script) {
    static constexpr Letters kTurkish = letters("çğıİöşüÇĞÖŞÜ", "âîûé");
    static constexpr Letters kBaltic = letters("ąčęėįšųūžāēģīķļņõäöü", "ōŗĄČĘĖĮŠŲŪŽĀĒĢĪĶĻŅ");
    static constexpr Letters kVietnamese = letters("ăđơưâêô", "àáãèéìíòóõùúýÀÁÂĂĐƠƯ");
    static constexpr Letters kCyrillic = letters("оеаинтсрвлкмдпуя", "ыьгзбчйхжшюцщэфъёіїєґ");
    static constexpr Letters kArabic = letters("اليمونهرتبعدكف", "ةسحقأإآجخذزشصضطظغثءئؤى");
    static constexpr Letters kGreek = letters("αοειτνσςρκπμλυηάέίόήύώ", "γδζθξφχψωϊϋ");
    const bool latin = is_latin_letter(c);
    const bool cyrillic = c >= 0x400 && c <= 0x4FF;
    const bool greek = c >= 0x370 && c <= 0x3FF;
    switch (script) {
        case Script::latin_west:
            // Portuguese writes õ before e or a (ões, põe); elsewhere it is
            // Hungarian's ő read in the wrong code page.
            if (c == 0xF5 && after != 'e' && after != 'a' && after != 's') return 0.3;
            // French and Italian è is never followed by a vowel; Czech č,
            // which has its byte in the central code pages, mostly is.
            if (c == 0xE8 && after < 0x80 &&
                std::string_view("aeiouy").find(static_cast<char>(after)) !=
                    std::string_view::npos) {
                return 0.3;
            }
            return latin ? weighed(kWest, c) : 0.0;
        case Script::latin_central:
            // Czech writes ů after a consonant; after a vowel it is the ù of
            // French où read in the wrong code page.
            if (c == 0x16F && alphabet(before) == 1 &&
                std::string_view("aeiouy").find(static_cast<char>(before)) !=
                    std::string_view::npos) {
                return 0.3;
            }
            return latin ? weighed(kCentral, c) : 0.0;
        case Script::latin_turkish:
            return latin ? std::max(weighed(kTurkish, c), weighed(kWest, c) - 1.5) : 0.0;
        case Script::latin_baltic:
            return latin ? weighed(kBaltic, c) : 0.0;
        case Script::latin_vietnamese:
            return latin ? weighed(kVietnamese, c) : 0.0;
        case Script::cyrillic:
            return cyrillic ? weighed(kCyrillic, c) : 0.0;
        case Script::greek:
            return greek ? weighed(kGreek, c) : 0.0;
        case Script::hebrew:
            return c >= 0x5D0 && c <= 0x5EA ? 3.0 : 0.0;
        case Script::arabic:
            return c >= 0x620 && c <= 0x64A ? weighed(kArabic, c) : 0.0;
        case Script::chinese:
        case Script::japanese:
        case Script::korean:
            return 0.0;
        case Script::any:
            if (latin) return std::max(weighed(kWest, c), weighed(kCentral, c));
            if (cyrillic) return weighed(kCyrillic, c);
            if (greek) return weighed(kGreek, c);
            return (c >= 0x5D0 && c <= 0x5EA) || (c >= 0x620 && c <= 0x64A) ? 2.0 : 0.5;
    }
    return 0.0;
}

bool is_plain_or_mark(char32_t c) noexcept {
    return (c < 0x80 && alphabet(c) == 1) || (c >= 0x300 && c <= 0x36F);
}

// Upper and lower case of the alphabets read here (0 for neither).
int letter_case(char32_t c) noexcept {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3A9) || (c >= 0x400 && c <= 0x42F)) {
        return 1;
    }
    if ((c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) ||
        (c >= 0x3AC && c <= 0x3CE) || (c >= 0x430 && c <= 0x45F)) {
        return -1;
    }
    // Latin Extended-A pairs capital and small letter by letter: the
    // capital at even code points, but from Ĺ to ň and from Ź on at odd ones.
    if (c >= 0x100 && c <= 0x17E && c != 0x138 && c != 0x149 && c != 0x178) {
        const bool odd_capitals = (c >= 0x139 && c <= 0x148) || c >= 0x179;
        return (c % 2 == 1) == odd_capitals ? 1 : -1;
    }
    return 0;
}

// Letters that end a word: Hebrew's final forms (ך ם ן ף ץ), Greek's final
// sigma, Arabic's tā' marbūṭa and alif maqṣūra.
bool ends_a_word(char32_t c) noexcept {
    return c == 0x5DA || c == 0x5DD || c == 0x5DF || c == 0x5E3 || c == 0x5E5 || c == 0x3C2 ||
           c == 0x629 || c == 0x649;
}

// A character that counts as evidence for a code page: plausible and
// typical of the text it is in.
constexpr double kStrong = 2.0;

// One character's plausibility, given its neighbours and whether the word
// it stands in mixes alphabets (letters of one alphabet glued to another's
// are one alphabet read in the wrong code page).
double plausibility(char32_t c, char32_t before, char32_t after, Encoding encoding,
                    bool mixed_word = false) {
    if (c < 0x80) return 0.0;
    const Script script = codec_of(encoding).script;
    // Vietnamese puts its tone marks after the vowel they sit on.
    if (c == 0x300 || c == 0x301 || c == 0x303 || c == 0x309 || c == 0x323) {
        return script == Script::latin_vietnamese && alphabet(before) == 1 ? 2.5 : -1.0;
    }
    if (c == 0xFFFD || c < 0xA0 || (c >= 0xE000 && c <= 0xF8FF)) return -6.0;
    if (c >= 0x4E00 && c <= 0x9FFF) return in_sorted(kCommonHanziSorted, c) ? 4.0 : 1.0;
    if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF5E)) return 2.0;
    const bool japanese = script == Script::japanese || script == Script::any;
    if (c >= 0x3040 && c <= 0x30FF) return japanese ? 3.0 : -2.0;
    // Half-width kana are rare in real text, and every GBK character's
    // first byte reads as one in Shift_JIS.
    if (c >= 0xFF61 && c <= 0xFF9F) return japanese ? 0.2 : -2.0;
    if (c >= 0xAC00 && c <= 0xD7A3) {
        if (script != Script::korean && script != Script::any) return -2.0;
        return in_sorted(kCommonHangulSorted, c) ? 4.0 : 1.0;
    }
    if (const int own = alphabet(c)) {
        // Letters stand in words of their own alphabet: a Cyrillic letter
        // glued to Latin ones is a Latin letter read in the wrong code page.
        const int a = alphabet(before), b = alphabet(after);
        double context = a == own || b == own ? 1.0 : (a != 0 || b != 0) ? -1.5 : -0.5;
        // An accented Latin letter stands beside plain ones (or carries a
        // tone mark): words of accented letters alone are Chinese or
        // another alphabet read as Latin.
        if ((own == 1 && context > 0 && !is_plain_or_mark(before) && !is_plain_or_mark(after)) ||
            mixed_word) {
            context = -1.5;
        }
        // Some letters end a word (see ends_a_word), and no word turns to
        // capitals after a small letter (Chinese read as
        // Cyrillic does, all the time).
        const bool ends_early = ends_a_word(c) && b == own;
        const double misplaced =
            (ends_early ? -4.0 : 0.0) +
            (a == own && letter_case(before) < 0 && letter_case(c) > 0 ? -4.0 : 0.0) +
            (b != 0 && letter_case(c) < 0 && letter_case(after) > 0 ? -4.0 : 0.0);
        return letter_weight(c, before, after, script) + context + misplaced;
    }
    // Spanish opens a sentence with ¡ or ¿.
    if ((c == 0xA1 || c == 0xBF) && letter_case(after) > 0) return 2.0;
    // Punctuation subtitles use: quotes, dashes, the ellipsis, degrees,
    // the euro, Spanish's opening marks.
    if ((c >= 0x2013 && c <= 0x201E) || c == 0x2026 || c == 0xAB || c == 0xBB || c == 0xB0 ||
        c == 0x20AC || c == 0xBF || c == 0xA1) {
        return 1.0;
    }
    return -1.0;
}

struct Score {
    double total = 0;
    std::size_t strong = 0;  // characters of kStrong plausibility or more
};

bool is_multi_byte(const Codec& codec) noexcept {
    return codec.stepping == Stepping::gbk_pairs || codec.stepping == Stepping::double_byte ||
           codec.stepping == Stepping::gb18030;
}

// A single-byte code page or UTF-8: each character with its neighbours.
Score score_characters(const Codec& codec, std::string_view sample) {
    std::vector<char32_t> text;
    text.reserve(sample.size() + 2);
    text.push_back(' ');
    for (std::size_t i = 0; i < sample.size();) {
        const CharacterRead read = read_character(codec, sample.substr(i, 4));
        text.push_back(read.c);
        i += read.length;
    }
    text.push_back(' ');
    Score score;
    // Word by word: the alphabets a word's letters are of.
    std::size_t word_end = 0;
    bool mixed = false;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (i >= word_end) {
            int first = 0;
            mixed = false;
            word_end = i;
            while (word_end + 1 < text.size() &&
                   (alphabet(text[word_end]) != 0 ||
                    (text[word_end] >= 0x300 && text[word_end] <= 0x36F))) {
                const int a = alphabet(text[word_end]);
                if (a != 0 && first != 0 && a != first) mixed = true;
                if (first == 0) first = a;
                ++word_end;
            }
            if (word_end == i) word_end = i + 1;
        }
        const double p = plausibility(text[i], text[i - 1], text[i + 1], codec.encoding, mixed);
        score.total += p;
        score.strong += p >= kStrong ? 1 : 0;
    }
    return score;
}

// A double-byte code page, read the way that makes the most sense of it: a
// stray byte costs one character and puts the pairs after it back in step,
// as decoders that skip a bad byte read it.
Score score_pairs(const Codec& codec, std::string_view sample) {
    constexpr double kStray = -3.0;
    struct Step {
        double total;
        std::size_t strong;
        bool reached;
    };
    std::vector<Step> best(sample.size() + 1, Step{0, 0, false});
    best[0].reached = true;
    const auto relax = [&](std::size_t to, const Step& from, double p) {
        const Step next{from.total + p, from.strong + (p >= kStrong ? 1 : 0), true};
        if (!best[to].reached || next.total > best[to].total) best[to] = next;
    };
    for (std::size_t i = 0; i < sample.size(); ++i) {
        const Step here = best[i];
        if (!here.reached) continue;
        const auto b = static_cast<std::uint8_t>(sample[i]);
        if (b < 0x80) {
            relax(i + 1, here, 0.0);
            continue;
        }
        relax(i + 1, here, kStray);
        const CharacterRead read = read_character(codec, sample.substr(i, 4));
        if (read.c == utf8::kReplacement) continue;
        double p = plausibility(read.c, ' ', ' ', codec.encoding);
        // An uncommon character whose second byte is ASCII is what a lone
        // high byte before a letter makes: no evidence of Chinese.
        if (read.length == 2 && !ascii::is_high(sample[i + 1]) && p > 0 && p < kStrong) p = 0;
        relax(i + read.length, here, p);
    }
    return {best[sample.size()].total, best[sample.size()].strong};
}

Score score(const Codec& codec, std::string_view sample) {
    return is_multi_byte(codec) ? score_pairs(codec, sample) : score_characters(codec, sample);
}

struct Utf8Shape {
    bool valid = true;
    std::size_t longest = 1;  // the longest sequence met
};

Utf8Shape utf8_shape(std::string_view bytes) noexcept {
    Utf8Shape shape;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8::read(bytes, i).length;
        if (length == 0) {
            shape.valid = false;
            return shape;
        }
        shape.longest = std::max(shape.longest, length);
        i += length;
    }
    return shape;
}

bool has_gb18030_four_byte(std::string_view sample) noexcept {
    const Codec& gb18030 = codec_of(Encoding::gb18030);
    for (std::size_t i = 0; i < sample.size();) {
        const std::size_t length = character_length(gb18030, sample.substr(i, 4));
        if (length == 4) return true;
        i += length;
    }
    return false;
}

// The order in which equally plausible code pages are preferred: the
// first guess, then windows-1252 (the most common of those that share
// their letters), then the rows' order.
std::vector<const Codec*> race_order(Encoding first_guess) {
    std::vector<const Codec*> order = {&codec_of(first_guess)};
    if (first_guess != Encoding::windows_1252) order.push_back(&codec_of(Encoding::windows_1252));
    for (const Codec& codec : all_codecs()) {
        if (codec.encoding != first_guess && codec.encoding != Encoding::windows_1252) {
            order.push_back(&codec);
        }
    }
    return order;
}

}  // namespace

Encoding detect_encoding(std::string_view bytes, Encoding first_guess) {
    if (bytes.starts_with(byte_order_mark(Encoding::utf8_bom))) return Encoding::utf8_bom;
    if (bytes.starts_with(byte_order_mark(Encoding::utf16le))) return Encoding::utf16le;
    if (bytes.starts_with(byte_order_mark(Encoding::utf16be))) return Encoding::utf16be;
    const Codec& guess = codec_of(first_guess);
    if (guess.stepping == Stepping::utf16le || guess.stepping == Stepping::utf16be ||
        first_guess == Encoding::utf8_bom) {
        first_guess = Encoding::gbk;
    }
    const auto high = std::find_if(bytes.begin(), bytes.end(), ascii::is_high);
    if (high == bytes.end()) return first_guess;

    const Utf8Shape utf8 = utf8_shape(bytes);
    // Three- and four-byte sequences throughout a file are UTF-8's alone.
    if (utf8.valid && utf8.longest > 2) return Encoding::utf8;

    // The sample starts at the first byte of 0x80 or above, at a line start.
    std::size_t from = static_cast<std::size_t>(high - bytes.begin());
    from = bytes.rfind('\n', from) == std::string_view::npos ? 0 : bytes.rfind('\n', from) + 1;
    std::string_view sample = bytes.substr(from, kSampleBytes);
    // Not cut in the middle of a line: the last one may be incomplete.
    if (sample.size() == kSampleBytes && sample.rfind('\n') != std::string_view::npos) {
        sample = sample.substr(0, sample.rfind('\n') + 1);
    }
    std::size_t high_bytes = 0, longest_run = 0, run = 0;
    bool all_even = true;
    for (std::size_t i = 0; i <= sample.size(); ++i) {
        if (i < sample.size() && ascii::is_high(sample[i])) {
            ++high_bytes;
            ++run;
            continue;
        }
        longest_run = std::max(longest_run, run);
        all_even = all_even && run % 2 == 0;
        run = 0;
    }
    if (has_gb18030_four_byte(sample) && is_well_formed(codec_of(Encoding::gb18030), sample)) {
        return Encoding::gb18030;
    }

    // A double-byte text has high bytes side by side; lone ones between
    // ASCII (84°F, café) are never evidence for it.
    const bool only_lone = longest_run < 2;
    const auto per_byte = [&](const Score& s) { return s.total / static_cast<double>(high_bytes); };
    Score guess_score = score(codec_of(first_guess), sample);
    const bool guess_eligible = !(only_lone && is_multi_byte(codec_of(first_guess)));
    if (utf8.valid) {
        const double utf8_score = per_byte(score(codec_of(Encoding::utf8), sample));
        const double guess_per_byte = guess_eligible ? per_byte(guess_score) : -1e9;
        // Chinese that reads as common characters is taken for what it is,
        // however well its bytes pair as UTF-8 (谢谢 is also лл).
        const bool reads_as_chinese =
            guess_per_byte >= kReadsAsChinese && guess_per_byte + kMargin >= utf8_score;
        return reads_as_chinese || guess_per_byte > utf8_score + kMargin ? first_guess
                                                                         : Encoding::utf8;
    }
    // A first guess that reads as nothing typical holds no ground: then
    // whatever reads best is taken, however short the text.
    const bool guess_holds = guess_eligible && guess_score.strong > 0;
    // A short text that reads well in the first guess keeps it: a few words
    // of another alphabet are no better evidence than a few characters.
    const bool guess_reads_well = guess_holds && per_byte(guess_score) >= 1.0;
    // Nor does anything else read so well as to beat text that is mostly
    // common Chinese characters: a few of them (the inserted font names in
    // an English file) read as plausibly as a word of any alphabet.
    if (guess_eligible && per_byte(guess_score) >= kReadsAsChinese) return first_guess;
    Encoding best = first_guess;
    double best_score = guess_eligible ? per_byte(guess_score) + kMargin : -1e9;
    for (const Codec* codec : race_order(first_guess)) {
        if (codec->encoding == first_guess) continue;
        const bool double_byte = is_multi_byte(*codec) && codec->stepping != Stepping::gb18030;
        // Big5 and Shift_JIS take trail bytes below 0x80, so their runs are
        // not always even: double-byte code pages are always in the race.
        const bool candidate =
            (double_byte && !only_lone) || codec->stepping == Stepping::single_byte;
        if (!candidate) continue;
        double s = per_byte(score(*codec, sample));
        // Runs of high bytes all of even length are a double-byte text's:
        // an alphabet's words are seldom all of even length.
        if (codec->stepping == Stepping::single_byte && all_even) s -= kEvenRunsHandicap;
        // A few stray bytes are no evidence: the lead must hold over the text.
        const bool enough =
            !guess_holds || ((high_bytes >= kEnoughBytes || !guess_reads_well) &&
                             (s - per_byte(guess_score)) * static_cast<double>(high_bytes) >= 4.0);
        if (s > best_score && enough) {
            best = codec->encoding;
            best_score = s;
        }
    }
    return best;
}

}  // namespace bigsub
