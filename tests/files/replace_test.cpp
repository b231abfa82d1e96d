// The read and the replace on real files, on every system: one step failing
// at a time, and a file changed by another program between the two.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "files/create_steps.h"
#include "files/file_io.h"
#include "files/replace_steps.h"
#include "tests/support/failing_steps.h"
#include "tests/support/scratch_files.h"

namespace bigsub {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

class Replace : public ScratchFolder {
protected:
    Replace() : ScratchFolder("bigsub-replace-") {}
};

const ContentSource kNew = [](const PieceSink& put) {
    put("new ");
    put(std::string(300000, 'y'));
    return true;
};
const std::string kNewBytes = "new " + std::string(300000, 'y');

TEST_F(Replace, ReplacesTheFileThatWasRead) {
    const std::string path = file("a.srt", "original");
    const ReadResult read = read_whole_file(path);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.bytes, "original");
    const WriteResult written = replace_file(read.origin, kNew);
    EXPECT_TRUE(written.ok) << written.error;
    EXPECT_EQ(slurp(path), kNewBytes);
    EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"});
    // Down to nothing, from a fresh read.
    EXPECT_TRUE(replace_file(read_whole_file(path).origin, "").ok);
    EXPECT_EQ(slurp(path), "");
}

TEST_F(Replace, AnyStepThatFailsLeavesTheFileAndNoTrace) {
    for (const bool proc_mounted : {true, false}) {
        for (const Step step : kAllSteps) {
            const std::string path = file("a.srt", "original");
            const ReadResult read = read_whole_file(path);
            ASSERT_TRUE(read.ok) << read.error;
            FailingSteps steps(step);
            steps.proc_mounted = proc_mounted;
            const WriteResult written = replace_file(read.origin, kNew, steps);
            const auto what = ::testing::Message()
                              << "step " << static_cast<int>(step) << ", /proc " << proc_mounted;
            EXPECT_FALSE(written.ok) << what;
            EXPECT_NE(written.error.find("injected failure"), std::string::npos) << what;
            if (step == Step::sync_folder) {
                // Only then is the file already replaced, and the failure says so.
                EXPECT_EQ(written.failure, WriteResult::Failure::not_synced) << what;
                EXPECT_EQ(slurp(path), kNewBytes) << what;
            } else {
                EXPECT_EQ(written.failure, WriteResult::Failure::left_unchanged) << what;
                EXPECT_EQ(slurp(path), "original") << what;
            }
            EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"}) << what;
        }
    }
}

// A new file beside the one that was read, one step failing at a time:
// nothing is left under the name or beside it, except after the last step,
// when the file is there and the failure says it may not last a crash.
TEST_F(Replace, CreateBesideFailingAtEachStepLeavesNoTrace) {
    const std::string srt = file("film.srt", "subtitles");
    const ReadResult read = read_whole_file(srt);
    ASSERT_TRUE(read.ok) << read.error;
    for (const CreateStep step : kAllCreateSteps) {
        const auto what = static_cast<int>(step);
        FailingCreateSteps steps(read.origin, "film.ass", step);
        const WriteResult written = create_file(steps, kNew);
        EXPECT_FALSE(written.ok) << what;
        EXPECT_NE(written.error.find("injected failure"), std::string::npos) << what;
        if (step == CreateStep::sync_folder) {
            EXPECT_EQ(written.failure, WriteResult::Failure::not_synced) << what;
            EXPECT_EQ(slurp(dir_ / "film.ass"), kNewBytes) << what;
            fs::remove(dir_ / "film.ass");
        } else {
            EXPECT_EQ(written.failure, WriteResult::Failure::left_unchanged) << what;
        }
        EXPECT_EQ(entries(dir_), std::set<std::string>{"film.srt"}) << what;
    }
    // A file that takes the name while the content is written stays, and is
    // said to be there.
    FailingCreateSteps steps(read.origin, "film.ass");
    steps.before = [&](CreateStep step) {
        if (step == CreateStep::flush) write_bytes(dir_ / "film.ass", "came meanwhile");
    };
    const WriteResult written = create_file(steps, kNew);
    EXPECT_EQ(written.failure, WriteResult::Failure::exists) << written.error;
    EXPECT_EQ(written.error, "exists already; left alone");
    EXPECT_EQ(slurp(dir_ / "film.ass"), "came meanwhile");
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"film.ass", "film.srt"}));
    FailingCreateSteps clean(read.origin, "clean.ass");
    EXPECT_TRUE(create_file(clean, kNew).ok);
    EXPECT_EQ(slurp(dir_ / "clean.ass"), kNewBytes);
}

// The write fails after some of the content went out: a full disk half way.
TEST_F(Replace, WriteThatFailsAfterSomeWritesLeavesTheFileAndNoTrace) {
    // Pieces past the writer's buffer, so that the content takes several writes.
    const ContentSource large = [](const PieceSink& put) {
        for (int i = 0; i < 8; ++i) put(std::string(200000, static_cast<char>('a' + i)));
        return true;
    };
    for (const bool proc_mounted : {true, false}) {
        for (const int writes : {1, 2, 5}) {
            const std::string path = file("a.srt", "original");
            FailingSteps steps(Step::write);
            steps.writes_before_failing = writes;
            steps.proc_mounted = proc_mounted;
            const WriteResult written = replace_file(read_whole_file(path).origin, large, steps);
            EXPECT_FALSE(written.ok) << writes;
            EXPECT_EQ(written.error, "injected failure") << writes;
            EXPECT_EQ(slurp(path), "original") << writes;
            EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"}) << writes;
        }
    }
}

TEST_F(Replace, WithoutProcTheTemporaryFileIsNamedFromTheStart) {
    const std::string path = file("a.srt", "original");
    FailingSteps steps;
    steps.proc_mounted = false;
    std::set<std::string> while_writing;
    steps.before = [&](Step step) {
        if (step == Step::flush) while_writing = entries(dir_);
    };
    EXPECT_TRUE(replace_file(read_whole_file(path).origin, kNew, steps).ok);
    EXPECT_EQ(while_writing.size(), 2u);
    EXPECT_EQ(slurp(path), kNewBytes);
    EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"});
}

TEST_F(Replace, FileChangedAfterTheReadIsNotWritten) {
    const std::string path = file("a.srt", "original");
    const struct {
        const char* what;
        std::function<void()> change;
        std::set<std::string> left;
    } cases[] = {
        {"written over in place", [&] { write_bytes(path, "edited elsewhere"); }, {"a.srt"}},
        {"saved by renaming a new file over it",
         [&] {
             write_bytes(dir_ / "other.tmp", "edited elsewhere");
             fs::rename(dir_ / "other.tmp", path);
         },
         {"a.srt"}},
        {"touched",
         [&] { fs::last_write_time(path, fs::last_write_time(path) + std::chrono::hours(1)); },
         {"a.srt"}},
        {"removed", [&] { fs::remove(path); }, {}},
        // As `touch -r`, `cp -p` or `rsync -t --inplace` leave an edit: only
        // the change time tells.
        {"edited to the same size, its modification time put back",
         [&] {
             const auto modified = fs::last_write_time(path);
             std::this_thread::sleep_for(std::chrono::milliseconds(30));  // past a clock tick
             write_bytes(path, "ORIGINAL");
             fs::last_write_time(path, modified);
         },
         {"a.srt"}},
    };
    for (const auto& c : cases) {
        write_bytes(path, "original");
        const ReadResult read = read_whole_file(path);
        ASSERT_TRUE(read.ok) << c.what;
        c.change();
        const std::string expected = fs::exists(path) ? slurp(path) : "";
        const WriteResult written = replace_file(read.origin, kNew);
        EXPECT_FALSE(written.ok) << c.what;
        EXPECT_EQ(written.failure, WriteResult::Failure::changed_since_read) << c.what;
        EXPECT_EQ(written.error, "changed since it was read") << c.what;
        if (fs::exists(path)) {
            EXPECT_EQ(slurp(path), expected) << c.what;
        }
        EXPECT_EQ(entries(dir_), c.left) << c.what;
    }
}

TEST_F(Replace, ReadFailuresAndNothingReadWriteNothing) {
    fs::create_directory(dir_ / "sub.srt");
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"", "no file name"},
        {(dir_ / "sub.srt").string(), "is a directory"},
    };
    for (const auto& c : cases) {
        const ReadResult read = read_whole_file(c.path);
        EXPECT_FALSE(read.ok) << c.path;
        EXPECT_EQ(read.error, c.error) << c.path;
        EXPECT_TRUE(read.origin.empty()) << c.path;
        const WriteResult written = replace_file(read.origin, kNew);
        EXPECT_FALSE(written.ok) << c.path;
        EXPECT_EQ(written.error, "no file was read") << c.path;
    }
    EXPECT_FALSE(read_whole_file((dir_ / "missing.srt").string()).ok);
    EXPECT_EQ(entries(dir_), std::set<std::string>{"sub.srt"});
}

TEST(ReadStream, StopsAtItsLimitAndAfterAZeroByte) {
    const std::string zero_early = "ab" + std::string(1, '\0') + std::string(200000, 'z');
    const struct {
        std::string input;
        std::size_t limit;
        bool ok;
        std::size_t kept_at_most;
    } cases[] = {
        {std::string(1000, 'x'), 1000, true, 1000},
        {std::string(1001, 'x'), 1000, false, 0},
        {zero_early, 1u << 30, true, 1 << 16},  // the first chunk only
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        const ReadResult read = read_stream(in, c.limit);
        EXPECT_EQ(read.ok, c.ok) << c.input.size();
        EXPECT_LE(read.bytes.size(), c.kept_at_most) << c.input.size();
        if (!c.ok) {
            EXPECT_EQ(read.error, "is larger than 2 GiB");
        }
        EXPECT_TRUE(read.origin.empty());
    }
}

TEST(WhyNotConvertible, NamesTheFirstZeroByte) {
    EXPECT_EQ(why_not_convertible("plain\r\n"), std::nullopt);
    EXPECT_EQ(why_not_convertible(""), std::nullopt);
    EXPECT_EQ(why_not_convertible(std::string("1\0\r\0", 4)),
              "holds a zero byte at offset 1 (UTF-16 or not a text file?)");
    // With its byte order mark UTF-16 is converted as such.
    EXPECT_EQ(why_not_convertible(std::string("\xFF\xFE"
                                              "1\0",
                                              4)),
              std::nullopt);
    EXPECT_EQ(why_not_convertible(std::string("\xFE\xFF\0"
                                              "1",
                                              4)),
              std::nullopt);
}

}  // namespace
}  // namespace bigsub
