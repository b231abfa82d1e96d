#include "ui/window_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "ui/messages.h"

namespace bigsub {
namespace {

// The texts are hand-written GBK escapes: their lengths and a few key bytes
// catch a slip in one of them.
TEST(WindowModel, TextsAreTheirExactBytes) {
    EXPECT_EQ(control_settings(ControlId::open_button).text.size(), 15u);
    EXPECT_EQ(control_settings(ControlId::size_label).text.size(), 8u);
    EXPECT_EQ(control_settings(ControlId::size_box).text, "30");
    EXPECT_EQ(FileDialogSettings{}.filter.size(), 17u);
    EXPECT_EQ(kDefaultCaption.size(), 6u);
    EXPECT_EQ(kConfirmCaption.size(), 8u);
    EXPECT_EQ(kConfirmBefore.size(), 11u);
    EXPECT_EQ(kConfirmAfter.size(), 35u);
    EXPECT_EQ(kWriteSucceeded.size(), 13u);
    EXPECT_EQ(kWriteFailed.size(), 13u);
    EXPECT_EQ(kChangedSinceRead.size(), 29u);

    // The notice: the warning of 60 bytes, then two more paragraphs, each
    // after CR LF CR LF, and no line end at the end.
    const std::string_view notice = control_settings(ControlId::notice_label).text;
    const std::size_t first_break = notice.find("\r\n\r\n");
    EXPECT_EQ(first_break, 60u);
    EXPECT_EQ(notice.substr(4, 1), ":");  // the ASCII colon after 提示
    EXPECT_NE(notice.find("\r\n\r\n", first_break + 4), std::string_view::npos);
    EXPECT_FALSE(notice.ends_with("\n"));
    EXPECT_NE(notice.find("bigsub.example"), std::string_view::npos);
}

TEST(WindowModel, PlacesAndOrders) {
    EXPECT_EQ(kMainWindow.outer_width, 380);
    EXPECT_EQ(kMainWindow.outer_height, 268);
    const Rect edit1 = control_settings(ControlId::content_box).place;
    EXPECT_EQ(edit1.left + edit1.width, 368);
    EXPECT_EQ(control_settings(ControlId::notice_label).text_colour, (Rgb{192, 96, 0}));
    EXPECT_FALSE(control_settings(ControlId::open_dialog).visible);
    // Only the three focusable controls are in the focus order.
    for (const ControlSettings& settings : kControls) {
        const bool in_order =
            std::find(kFocusOrder.begin(), kFocusOrder.end(), settings.id) != kFocusOrder.end();
        EXPECT_EQ(settings.takes_focus, in_order);
    }
}

}  // namespace
}  // namespace bigsub
