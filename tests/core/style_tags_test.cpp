#include "core/style_tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bigsub {
namespace {

class StyleTags : public ::testing::Test {
protected:
    void SetUp() override { reset_style_tags(); }
    void TearDown() override { release_style_tags(); }
};

TEST_F(StyleTags, DefaultsAreTheExactBytes) {
    EXPECT_EQ(style_tag(), "{\\3c&Hd22c01&}{\\fn\xBA\xDA\xCC\xE5\\fs30}");
    EXPECT_EQ(promo_tag(), "{}{\\fn\xCB\xCE\xCC\xE5\\fs32}");
    EXPECT_EQ(kStyleTagDefault.size(), 28u);
    EXPECT_EQ(kPromoTagDefault.size(), 16u);
    EXPECT_EQ(kStyleTagStem.size(), 25u);
    EXPECT_EQ(kPromoTagStem.size(), 13u);
}

struct BoxCase {
    std::string box;
    std::string style_end;  // what style_tag ends in after the stem
    std::string promo_end;  // likewise for promo_tag
};

TEST_F(StyleTags, AcceptedTextsRebuildBothTags) {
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
        reset_style_tags();
        EXPECT_TRUE(rebuild_style_tags(c.box)) << c.box;
        EXPECT_EQ(style_tag(), std::string(kStyleTagStem) + c.style_end) << c.box;
        EXPECT_EQ(promo_tag(), std::string(kPromoTagStem) + c.promo_end) << c.box;
    }
    // "30" gives back exactly the defaults.
    reset_style_tags();
    rebuild_style_tags("30");
    EXPECT_EQ(style_tag(), kStyleTagDefault);
    EXPECT_EQ(promo_tag(), kPromoTagDefault);
}

TEST_F(StyleTags, RefusedTextsChangeNeitherTag) {
    ASSERT_TRUE(rebuild_style_tags("35"));
    for (const std::string box :
         {"1", "0", "", "abc", "-30", "1.00000001", "1.0000000999", "-", "\xB0"}) {
        EXPECT_FALSE(rebuild_style_tags(box)) << box;
        EXPECT_EQ(style_tag(), std::string(kStyleTagStem) + "35}") << box;
        EXPECT_EQ(promo_tag(), std::string(kPromoTagStem) + "37}") << box;
    }
}

TEST_F(StyleTags, FollowTheLastAcceptedTextNotTheBox) {
    // 35, then two backspaces and a 1: the box passes through 3, "" and 1.
    for (const char* box : {"35", "3", "", "1"}) rebuild_style_tags(box);
    EXPECT_EQ(style_tag(), std::string(kStyleTagStem) + "3}");
    EXPECT_EQ(promo_tag(), std::string(kPromoTagStem) + "5}");
}

TEST_F(StyleTags, ReleaseLeavesThemEmpty) {
    release_style_tags();
    EXPECT_EQ(style_tag(), "");
    EXPECT_EQ(promo_tag(), "");
}

}  // namespace
}  // namespace bigsub
