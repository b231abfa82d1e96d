#include "ui/window_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "core/codecs/codec.h"
#include "ui/messages.h"

namespace bigsub {
namespace {

std::string as_utf8(std::string_view gbk) {
    return decode_to_utf8(codec_of(Encoding::gbk), gbk);
}

// Every text is hand-written as GBK escapes; each must read as the Chinese
// it is meant to show. A slip in one escape shows as a readable difference
// (or a replacement character), and a full-width comma or colon where the
// program has an ASCII one shows too.
TEST(WindowModel, TextsReadAsTheirChinese) {
    struct Case {
        std::string_view gbk;
        std::string_view utf8;
    };
    const ByteText filter = FileDialogSettings{}.filter;
    const ByteText confirmation = confirmation_text(1051);
    const Case cases[] = {
        {kMainWindow.name, "窗口"},
        {control_settings(ControlId::open_button).name, "按钮1"},
        {control_settings(ControlId::open_dialog).name, "通用对话框1"},
        {control_settings(ControlId::content_box).name, "编辑框1"},
        {control_settings(ControlId::size_box).name, "编辑框2"},
        {control_settings(ControlId::size_label).name, "标签1"},
        {control_settings(ControlId::notice_label).name, "标签2"},
        {control_settings(ControlId::open_button).text, "打开srt字幕文件"},
        {control_settings(ControlId::size_label).text, "字体大小"},
        {control_settings(ControlId::size_box).text, "30"},
        {control_settings(ControlId::notice_label).text,
         "提示:生成了字幕文件后不能用其它软件再编辑,否则字幕文件会失效\r\n\r\n"
         "本软件由 BigSub 团队制作 https://bigsub.example\r\n\r\n"
         "承接各类软件定制开发,联系邮箱: contact@bigsub.example"},
        {filter, "srt字幕文件|*.srt"},
        {kDefaultCaption, "信息："},
        {kConfirmCaption, "字幕加大"},
        {confirmation, "一共找到了 1051 处 并且已加大\r\n\r\n是否进行文件写入?"},
        {kWriteSucceeded, "写出文件成功!"},
        {kWriteFailed, "写出文件失败!"},
        {kReadFailed, "读取文件失败!"},
        {kZeroByteRefused, "文件中含有零字节(可能是UTF-16编码),不能转换,文件未做任何修改。"},
        {kChangedSinceRead, "文件已被其他程序修改,未写入。"},
        {kInvalidUtf16Refused, "文件不是有效的UTF-16编码,不能转换,文件未做任何修改。"},
        {kUtf32Refused, "文件是UTF-32编码,不能转换,请另存为UTF-8或UTF-16,文件未做任何修改。"},
        {kScriptNotOurs, "已有同名的ASS字幕文件,不是本软件生成的,未覆盖。"},
        {kOutOfMemory, "内存不足,文件未做任何修改。"},
        {kWindowNotCreated, "无法创建主窗口。"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(is_well_formed(codec_of(Encoding::gbk), c.gbk)) << c.utf8;
        EXPECT_EQ(as_utf8(c.gbk), c.utf8);
    }
}

bool overlap(const Rect& a, const Rect& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

// The backends check each control against the real client area; here, that
// the model itself is a layout: every visible control within the window's
// outer size, and no two of them on top of each other.
TEST(WindowModel, VisibleControlsFitTheWindowAndDoNotOverlap) {
    for (const ControlSettings& a : kControls) {
        if (!a.visible) continue;
        EXPECT_GE(a.place.left, 0) << a.name;
        EXPECT_GE(a.place.top, 0) << a.name;
        EXPECT_GT(a.place.width, 0) << a.name;
        EXPECT_GT(a.place.height, 0) << a.name;
        EXPECT_LE(a.place.left + a.place.width, kMainWindow.outer_width) << a.name;
        EXPECT_LE(a.place.top + a.place.height, kMainWindow.outer_height) << a.name;
        for (const ControlSettings& b : kControls) {
            if (&a == &b || !b.visible) continue;
            EXPECT_FALSE(overlap(a.place, b.place)) << a.name << " " << b.name;
        }
    }
}

// The focus order holds exactly the controls that take the focus, each once.
TEST(WindowModel, FocusOrderHoldsExactlyTheFocusableControls) {
    for (const ControlSettings& settings : kControls) {
        const auto times = std::count(kFocusOrder.begin(), kFocusOrder.end(), settings.id);
        EXPECT_EQ(times, settings.takes_focus ? 1 : 0) << settings.name;
        if (settings.takes_focus) {
            EXPECT_TRUE(settings.visible) << settings.name;
        }
    }
    EXPECT_EQ(std::count(kFocusOrder.begin(), kFocusOrder.end(), ControlId::window), 0);
}

}  // namespace
}  // namespace bigsub
