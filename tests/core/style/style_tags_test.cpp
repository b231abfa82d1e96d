#include "core/style/style_tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codecs/codec.h"

namespace bigsub {
namespace {

// The tags are hand-written GBK escapes: each must read as the tag it is,
// and the defaults must be what the stems make of the default size 30.
TEST(StyleTags, DefaultsReadAsTheirTagsAndFollowTheStems) {
    const StyleTags tags = default_style_tags();
    EXPECT_EQ(decode_to_utf8(codec_of(Encoding::gbk), tags.style),
              "{\\3c&Hd22c01&}{\\fn黑体\\fs30}");
    EXPECT_EQ(decode_to_utf8(codec_of(Encoding::gbk), tags.promo), "{}{\\fn宋体\\fs32}");
    EXPECT_EQ(tags.style, kStyleTagDefault);
    EXPECT_EQ(tags.promo, kPromoTagDefault);
    EXPECT_EQ(std::string(kStyleTagStem) + "30}", kStyleTagDefault);
    EXPECT_EQ(std::string(kPromoTagStem) + "32}", kPromoTagDefault);
}

struct BoxCase {
    std::string box;
    std::string style_end;  // what the style tag ends in after the stem
    std::string promo_end;  // likewise for the promotional tag
};

TEST(StyleTags, AcceptedTextsBuildBothTags) {
    const std::vector<BoxCase> cases = {
        {"30", "30}", "32}"},
        {"1.0000001", "1.0000001}", "3.0000001}"},
        {"1.5", "1.5}", "3.5}"},
        {"007", "007}", "9}"},
        {"3-0", "3-0}", "5}"},
        {"30abc", "30abc}", "32}"},
        {" 30", " 30}", "32}"},
        {"\xA3\xB3\xA3\xB0", "\xA3\xB3\xA3\xB0}", "32}"},  // ３０ kept as typed
        {"1e1", "1e1}", "12}"},
        {"2d1", "2d1}", "22}"},
        {"30}", "30}}", "32}"},
        {"1e15", "1e15}", "1e+015}"},
        {"1e400", "1e400}", "1.#INF}"},
    };
    for (const BoxCase& c : cases) {
        const std::optional<StyleTags> tags = style_tags_for(c.box);
        ASSERT_TRUE(tags) << c.box;
        EXPECT_EQ(tags->style, std::string(kStyleTagStem) + c.style_end) << c.box;
        EXPECT_EQ(tags->promo, std::string(kPromoTagStem) + c.promo_end) << c.box;
        EXPECT_EQ(tags->size, c.box) << c.box;  // what other encodings and forms are built from
    }
    // "30" gives back exactly the defaults.
    EXPECT_EQ(style_tags_for("30"), default_style_tags());
}

TEST(StyleTags, RefusedTextsGiveNothing) {
    for (const std::string box :
         {"1", "0", "", "abc", "-30", "1.00000001", "1.0000000999", "-", "\xB0"}) {
        EXPECT_EQ(style_tags_for(box), std::nullopt) << box;
    }
}

}  // namespace
}  // namespace bigsub
