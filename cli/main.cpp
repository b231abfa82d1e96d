#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "cli/cli.h"
#include "files/buffered_writer.h"
#include "files/file_io.h"
#include "files/folder_walk.h"

#if defined(__linux__)
// A whole file and each text made from it is tens of megabytes touched once
// from end to end, so the system's cost of handing out its pages (a fault
// and a cleared page per 4 KiB) is as large as the conversion's own: a third
// of the ass form's time. Large blocks ask for huge pages, one fault per
// 2 MiB; the kernel gives them where it can and ordinary pages otherwise.
void* operator new(std::size_t size) {
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    for (;;) {
        if (void* block = std::malloc(size == 0 ? 1 : size)) {
            if (size >= 2 * kHuge) {
                const auto start =
                    (reinterpret_cast<std::uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
                const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kHuge - 1);
                if (end > start)
                    (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
            }
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
#endif

namespace {

// Writes a piece to standard output, giving the empty text or why not.
struct WriteToStandardOutput {
    std::string operator()(std::string_view bytes) const {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size()) return {};
        return "cannot write standard output";
    }
};

// Standard output through the files' buffered writer. The converted file
// goes out in many small pieces, and the library's own buffer for standard
// output cannot be enlarged once it is open: at 8 KiB it costs a system call
// every few hundred lines.
class StandardOutputBuffer final : public std::streambuf {
protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char byte = traits_type::to_char_type(c);
            writer_.put({&byte, 1});
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        writer_.put({bytes, static_cast<std::size_t>(count)});
        return count;
    }

    // A failed write shows here, and so on the stream, at its next flush.
    int sync() override { return writer_.finish().empty() && std::fflush(stdout) == 0 ? 0 : -1; }

private:
    bigsub::BufferedWriter<WriteToStandardOutput> writer_{WriteToStandardOutput{}};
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
    StandardOutputBuffer output_buffer;
    std::ostream out(&output_buffer);
    const std::vector<std::string> args = bigsub::program_arguments(argc, argv);
    const int status =
        bigsub::run_cli(args, std::cin, out, std::cerr, bigsub::standard_error_is_terminal());
    out.flush();
    return status;
}
