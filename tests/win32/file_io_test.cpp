// The Windows whole-file read and safe replace, on real files under Wine.
#include "files/file_io.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>

#include "tests/support/failing_steps.h"
#include "tests/support/scratch_files.h"

namespace bigsub {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

class FileIo : public ::testing::Test {
protected:
    void SetUp() override { dir_ = make_scratch_dir("bigsub-io-"); }
    void TearDown() override {
        for (const auto& entry : fs::directory_iterator(dir_))
            SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(dir_);
    }

    std::string file(const std::string& name, const std::string& bytes) {
        write_bytes(dir_ / name, bytes);
        return (dir_ / name).string();
    }
    fs::path dir_;
};

TEST_F(FileIo, ReadsWholeFilesThatOthersOnlyRead) {
    const std::string bytes = std::string("a\0b\r\n\xC4\xE3", 7) + std::string(300000, 'x');
    const std::string path = file("a.srt", bytes);
    // Another reader does not stand in the way.
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const ReadResult read = read_whole_file(path);
    CloseHandle(reader);
    EXPECT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.bytes, bytes);
    const ReadResult empty = read_whole_file(file("empty.srt", ""));
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.bytes.empty());
}

TEST_F(FileIo, ReadFailuresSayWhy) {
    const std::string open_for_writing = file("w.srt", "x");
    HANDLE writer =
        CreateFileA(open_for_writing.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"", "no file name"},
        {(dir_ / "missing.srt").string(), "cannot open: no such file"},
        {dir_.string(), "is a directory"},
        {open_for_writing, "cannot open: the file is in use"},
    };
    for (const auto& c : cases) {
        const ReadResult read = read_whole_file(c.path);
        EXPECT_FALSE(read.ok) << c.path;
        EXPECT_TRUE(read.bytes.empty()) << c.path;
        EXPECT_EQ(read.error, c.error) << c.path;
    }
    CloseHandle(writer);
}

// ReplaceFile keeps the replaced file's attributes.
TEST_F(FileIo, ReplacesInOneStepKeepingAttributes) {
    const std::string path = file("a.srt", "old content that is longer");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    const WriteResult written = replace_file(read_whole_file(path).origin, "new\r\n");
    EXPECT_TRUE(written.ok) << written.error;
    EXPECT_EQ(slurp(path), "new\r\n");
    EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_ARCHIVE, 0u);
    EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"});
}

TEST_F(FileIo, RefusedWritesLeaveTheFileAsItWas) {
    const std::string path = file("a.srt", "original");
    const std::function<void()> no_setup = [] {};
    HANDLE other = INVALID_HANDLE_VALUE;
    const struct {
        const char* what;
        std::function<void()> before, after;
        bool source_gives_out;
    } cases[] = {
        {"read-only", [&] { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY); },
         [&] { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL); }, false},
        {"in use",
         [&] {
             other = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
         },
         [&] { CloseHandle(other); }, false},
        {"content gave out", no_setup, no_setup, true},
    };
    for (const auto& c : cases) {
        c.before();
        const ReadResult read = read_whole_file(path);
        const WriteResult written = replace_file(read.origin, [&c](const PieceSink& put) {
            put("new ");
            return !c.source_gives_out;
        });
        c.after();
        EXPECT_FALSE(written.ok) << c.what;
        EXPECT_FALSE(written.error.empty()) << c.what;
        EXPECT_EQ(slurp(path), "original") << c.what;
        EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"}) << c.what;
    }
}

// Two replaces of one file read at the same time, as two runs of the batch
// command would do: the first to reach the rename holds the file from its
// check to its rename, and the second, started then, must not report success
// too.
TEST_F(FileIo, OfTwoReplacesOfOneReadOnlyTheFirstSucceeds) {
    const std::string path = file("a.srt", "original");
    const ReadResult first = read_whole_file(path);
    const ReadResult second = read_whole_file(path);
    ASSERT_TRUE(first.ok && second.ok);
    std::future<WriteResult> other;
    test_support::FailingSteps steps;
    steps.before = [&](test_support::Step step) {
        if (step != test_support::Step::rename) return;
        other = std::async(std::launch::async,
                           [&second] { return replace_file(second.origin, "second"); });
        // Let the other replace run to its end, if it can, before this one renames.
        (void)other.wait_for(std::chrono::seconds(1));
    };
    const WriteResult written = replace_file(first.origin, test_support::whole("first"), steps);
    ASSERT_TRUE(other.valid());
    const WriteResult written_second = other.get();
    EXPECT_TRUE(written.ok) << written.error;
    EXPECT_FALSE(written_second.ok);
    EXPECT_EQ(written_second.failure, WriteResult::Failure::changed_since_read)
        << written_second.error;
    EXPECT_EQ(slurp(path), "first");
    EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"});
}

}  // namespace
}  // namespace bigsub
