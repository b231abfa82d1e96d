// Conversions between the program's GBK bytes and the toolkit's Unicode
// strings, made only at the widget boundary.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace bigsub::qt {

// GBK bytes as text to show; a byte sequence GBK cannot map shows as U+FFFD.
QString from_gbk(std::string_view bytes);

// Shown text as GBK bytes; a character GBK cannot hold becomes "?".
std::string to_gbk(const QString& text);

}  // namespace bigsub::qt
