#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace bigsub {

// Gathers the small pieces of a conversion into large writes; remembers the
// first error and ignores everything after it. WriteAll takes a piece and
// writes all of it, giving an empty (value-initialized) error on success.
template <typename WriteAll>
class BufferedWriter {
public:
    using Error = std::invoke_result_t<WriteAll&, std::string_view>;

    explicit BufferedWriter(WriteAll write_all)
        : write_all_(std::move(write_all)), buffer_(kCapacity) {}

    void put(std::string_view bytes) {
        if (failed_) return;
        if (bytes.size() > kCapacity - used_) {
            flush();
            // Large pieces go out directly rather than through the buffer.
            if (bytes.size() >= kCapacity) {
                write(bytes);
                return;
            }
        }
        std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(used_));
        used_ += bytes.size();
    }

    // Gives the empty error, or the error of the first failure.
    Error finish() {
        flush();
        return error_;
    }

private:
    static constexpr std::size_t kCapacity = 256 * 1024;

    void flush() {
        write({buffer_.data(), used_});
        used_ = 0;
    }

    void write(std::string_view bytes) {
        if (failed_ || bytes.empty()) return;
        error_ = write_all_(bytes);
        failed_ = error_ != Error{};
    }

    WriteAll write_all_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    Error error_{};
    bool failed_ = false;
};

// Writes all that `content` hands over, gathered into large writes. Gives
// the error of the first write that failed, or one of its own when the
// content could not all be produced; the empty text when all went out.
template <typename WriteAll, typename Content>
std::string write_content(WriteAll write_all, const Content& content) {
    BufferedWriter writer(std::move(write_all));
    const bool complete = content([&writer](std::string_view piece) { writer.put(piece); });
    std::string error = writer.finish();
    if (error.empty() && !complete) error = "cannot write: the content was cut short";
    return error;
}

}  // namespace bigsub
