// The texts the program shows, as GBK bytes, and the message box.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/byte_text.h"
#include "ui/platform.h"

namespace bigsub {

inline constexpr std::string_view kDefaultCaption = "\xD0\xC5\xCF\xA2\xA3\xBA";  // 信息：
inline constexpr std::string_view kConfirmCaption = "\xD7\xD6\xC4\xBB\xBC\xD3\xB4\xF3";  // 字幕加大
// 一共找到了 , then the count, then  处 并且已加大 CR LF CR LF 是否进行文件写入?
inline constexpr std::string_view kConfirmBefore = "\xD2\xBB\xB9\xB2\xD5\xD2\xB5\xBD\xC1\xCB ";
inline constexpr std::string_view kConfirmAfter =
    " \xB4\xA6 \xB2\xA2\xC7\xD2\xD2\xD1\xBC\xD3\xB4\xF3\r\n\r\n"
    "\xCA\xC7\xB7\xF1\xBD\xF8\xD0\xD0\xCE\xC4\xBC\xFE\xD0\xB4\xC8\xEB?";
inline constexpr std::string_view kWriteSucceeded =
    "\xD0\xB4\xB3\xF6\xCE\xC4\xBC\xFE\xB3\xC9\xB9\xA6!";  // 写出文件成功!
inline constexpr std::string_view kWriteFailed =
    "\xD0\xB4\xB3\xF6\xCE\xC4\xBC\xFE\xCA\xA7\xB0\xDC!";  // 写出文件失败!
inline constexpr std::string_view kReadFailed =
    "\xB6\xC1\xC8\xA1\xCE\xC4\xBC\xFE\xCA\xA7\xB0\xDC!";  // 读取文件失败!
// 文件中含有零字节(可能是UTF-16编码),不能转换,文件未做任何修改。
inline constexpr std::string_view kZeroByteRefused =
    "\xCE\xC4\xBC\xFE\xD6\xD0\xBA\xAC\xD3\xD0\xC1\xE3\xD7\xD6\xBD\xDA(\xBF\xC9\xC4\xDC\xCA\xC7UTF-"
    "16"
    "\xB1\xE0\xC2\xEB),\xB2\xBB\xC4\xDC\xD7\xAA\xBB\xBB,"
    "\xCE\xC4\xBC\xFE\xCE\xB4\xD7\xF6\xC8\xCE\xBA\xCE"
    "\xD0\xDE\xB8\xC4\xA1\xA3";
// 文件已被其他程序修改,未写入。
inline constexpr std::string_view kChangedSinceRead =
    "\xCE\xC4\xBC\xFE\xD2\xD1\xB1\xBB\xC6\xE4\xCB\xFB\xB3\xCC\xD0\xF2\xD0\xDE\xB8\xC4,"
    "\xCE\xB4\xD0\xB4\xC8\xEB\xA1\xA3";
// 文件不是有效的UTF-16编码,不能转换,文件未做任何修改。
inline constexpr std::string_view kInvalidUtf16Refused =
    "\xCE\xC4\xBC\xFE\xB2\xBB\xCA\xC7\xD3\xD0\xD0\xA7\xB5\xC4UTF-16\xB1\xE0\xC2\xEB,"
    "\xB2\xBB\xC4\xDC\xD7\xAA\xBB\xBB,\xCE\xC4\xBC\xFE\xCE\xB4\xD7\xF6\xC8\xCE\xBA\xCE"
    "\xD0\xDE\xB8\xC4\xA1\xA3";
// 已有同名的ASS字幕文件,不是本软件生成的,未覆盖。
inline constexpr std::string_view kScriptNotOurs =
    "\xD2\xD1\xD3\xD0\xCD\xAC\xC3\xFB\xB5\xC4"
    "ASS"
    "\xD7\xD6\xC4\xBB\xCE\xC4\xBC\xFE,\xB2\xBB\xCA\xC7\xB1\xBE\xC8\xED\xBC\xFE"
    "\xC9\xFA\xB3\xC9\xB5\xC4,\xCE\xB4\xB8\xB2\xB8\xC7\xA1\xA3";
// 内存不足,文件未做任何修改。
inline constexpr std::string_view kOutOfMemory =
    "\xC4\xDA\xB4\xE6\xB2\xBB\xD7\xE3,\xCE\xC4\xBC\xFE\xCE\xB4\xD7\xF6\xC8\xCE"
    "\xBA\xCE\xD0\xDE\xB8\xC4\xA1\xA3";
// 无法创建主窗口。
inline constexpr std::string_view kWindowNotCreated =
    "\xCE\xDE\xB7\xA8\xB4\xB4\xBD\xA8\xD6\xF7\xB4\xB0\xBF\xDA\xA1\xA3";

// 一共找到了 <count> 处 并且已加大, an empty line, 是否进行文件写入?
ByteText confirmation_text(std::int32_t count);

// Shows a message box with an OK button, captioned 信息：.
void show_message(Platform& platform, std::string_view text, MessageIcon icon = MessageIcon::none);

// Asks a question in a message box with Yes and No. True only for Yes: No,
// and a box that could not be shown, count as No.
bool ask_yes_no(Platform& platform, std::string_view question, std::string_view caption);

}  // namespace bigsub
