// The write system call itself interrupted, cut short, failing half way or
// making no progress, under the replace and the creation of a new file. The
// test program is linked with --wrap=write, so that every write of the file
// code comes here first.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "files/file_io.h"
#include "tests/support/scratch_files.h"

extern "C" ssize_t __real_write(int fd, const void* data, std::size_t size);

namespace {
// Stands in for the system's write while a test sets it.
std::function<ssize_t(int, const void*, std::size_t)> write_call;
}  // namespace

extern "C" ssize_t __wrap_write(int fd, const void* data, std::size_t size) {
    if (write_call) return write_call(fd, data, size);
    return __real_write(fd, data, size);
}

namespace bigsub {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

class WriteCall : public ScratchFolder {
protected:
    WriteCall() : ScratchFolder("bigsub-write-") {}
    void TearDown() override {
        write_call = nullptr;
        ScratchFolder::TearDown();
    }
};

const std::string kContent = [] {
    std::string text;
    for (int i = 0; i < 60000; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
}();

WriteResult replace_whole(const std::string& path) {
    return replace_file(read_whole_file(path).origin, kContent);
}

WriteResult create_whole(const std::string& path) {
    return create_new_file(path, [](const PieceSink& put) {
        put(kContent);
        return true;
    });
}

TEST_F(WriteCall, InterruptedAndShortWritesGoOnToTheEnd) {
    const struct {
        const char* what;
        std::function<ssize_t(int, const void*, std::size_t)> call;
    } cases[] = {
        {"interrupted every other call",
         [calls = 0](int fd, const void* data, std::size_t size) mutable -> ssize_t {
             if (++calls % 2 == 1) {
                 errno = EINTR;
                 return -1;
             }
             return __real_write(fd, data, size);
         }},
        {"a few bytes at a time",
         [](int fd, const void* data, std::size_t size) {
             return __real_write(fd, data, size < 4093 ? size : 4093);
         }},
    };
    for (const auto& c : cases) {
        for (const bool create : {false, true}) {
            const std::string path = (dir_ / "a.srt").string();
            fs::remove(path);
            if (!create) write_bytes(path, "original");
            write_call = c.call;
            const WriteResult written = create ? create_whole(path) : replace_whole(path);
            write_call = nullptr;
            EXPECT_TRUE(written.ok) << c.what << ": " << written.error;
            EXPECT_TRUE(slurp(path) == kContent) << c.what;
            EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"}) << c.what;
        }
    }
}

TEST_F(WriteCall, AWriteThatFailsOrStallsLeavesEverythingAsItWas) {
    const struct {
        const char* what;
        std::function<ssize_t(int, const void*, std::size_t)> call;
        const char* error;
    } cases[] = {
        {"disk full half way",
         [written = std::size_t{0}](int fd, const void* data, std::size_t size) mutable -> ssize_t {
             constexpr std::size_t kRoom = 100000;
             if (written == kRoom) {
                 errno = ENOSPC;
                 return -1;
             }
             const ssize_t put = __real_write(fd, data, std::min(size, kRoom - written));
             if (put > 0) written += static_cast<std::size_t>(put);
             return put;
         },
         "cannot write: No space left on device"},
        // A write that takes nothing would otherwise be asked again for ever.
        {"no progress", [](int, const void*, std::size_t) -> ssize_t { return 0; },
         "cannot write: Input/output error"},
    };
    for (const auto& c : cases) {
        for (const bool create : {false, true}) {
            const std::string path = (dir_ / "a.srt").string();
            fs::remove(path);
            if (!create) write_bytes(path, "original");
            write_call = c.call;
            const WriteResult written = create ? create_whole(path) : replace_whole(path);
            write_call = nullptr;
            EXPECT_FALSE(written.ok) << c.what;
            EXPECT_EQ(written.error, c.error) << c.what;
            if (create) {
                EXPECT_EQ(entries(dir_), std::set<std::string>{}) << c.what;
            } else {
                EXPECT_EQ(slurp(path), "original") << c.what;
                EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"}) << c.what;
            }
        }
    }
}

}  // namespace
}  // namespace bigsub
