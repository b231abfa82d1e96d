#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "files/file_io.h"

namespace {

// Standard output through one large buffer. The converted file goes out in
// many small pieces, and the library's own buffer for standard output cannot
// be enlarged once it is open: at 8 KiB it costs a system call every few
// hundred lines.
class LargeOutputBuffer final : public std::streambuf {
public:
    LargeOutputBuffer() : buffer_(kSize) { reset(); }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        if (count > epptr() - pptr()) {
            if (!drain()) return 0;
            // Large pieces go out directly rather than through the buffer.
            if (count >= static_cast<std::streamsize>(kSize)) {
                return static_cast<std::streamsize>(
                    std::fwrite(bytes, 1, static_cast<std::size_t>(count), stdout));
            }
        }
        std::memcpy(pptr(), bytes, static_cast<std::size_t>(count));
        pbump(static_cast<int>(count));
        return count;
    }

    int sync() override { return drain() && std::fflush(stdout) == 0 ? 0 : -1; }

private:
    static constexpr std::size_t kSize = 256 * 1024;

    void reset() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

    bool drain() {
        const auto used = static_cast<std::size_t>(pptr() - pbase());
        const bool written = used == 0 || std::fwrite(pbase(), 1, used, stdout) == used;
        reset();
        return written;
    }

    std::vector<char> buffer_;
};

}  // namespace

int main(int argc, char** argv) {
    bigsub::use_binary_standard_streams();
    std::ios::sync_with_stdio(false);
#ifdef SIGXFSZ
    // Past the file size limit a write should fail and be cleaned up, not
    // kill the process half way.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    LargeOutputBuffer output_buffer;
    std::ostream out(&output_buffer);
    const std::vector<std::string> args = bigsub::program_arguments(argc, argv);
    const int status = bigsub::run_cli(args, std::cin, out, std::cerr);
    out.flush();
    return status;
}
