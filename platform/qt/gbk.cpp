#include "platform/qt/gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace bigsub::qt {
namespace {

// One conversion through iconv; what cannot be converted is replaced, and
// `skip` tells how many input bytes the unconvertible unit takes.
template <typename Skip>
std::string convert(const char* to, const char* from, std::string_view in,
                    std::string_view replacement, Skip skip) {
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    std::vector<char> buffer(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    while (src_left > 0) {
        char* dst = buffer.data();
        std::size_t dst_left = buffer.size();
        const std::size_t result = iconv(cd, &src, &src_left, &dst, &dst_left);
        out.append(buffer.data(), static_cast<std::size_t>(dst - buffer.data()));
        if (result != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        out.append(replacement);
        const std::size_t step = std::min(src_left, skip(static_cast<unsigned char>(*src)));
        src += step;
        src_left -= step;
    }
    iconv_close(cd);
    return out;
}

}  // namespace

QString from_gbk(std::string_view bytes) {
    const std::string utf8 = convert("UTF-8", "GBK", bytes, "\xEF\xBF\xBD",
                                     [](unsigned char) { return std::size_t{1}; });
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string to_gbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // Skipping a whole UTF-8 sequence keeps the rest aligned.
    return convert("GBK", "UTF-8", {utf8.constData(), static_cast<std::size_t>(utf8.size())}, "?",
                   [](unsigned char lead) -> std::size_t {
                       return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                   });
}

}  // namespace bigsub::qt
