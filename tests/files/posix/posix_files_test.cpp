// The replace against another program that moves names around between the
// read and the rename, and against a second replace of the same file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "files/file_io.h"
#include "files/folder_walk.h"
#include "files/remove_file.h"
#include "tests/support/failing_steps.h"
#include "tests/support/scratch_files.h"

namespace bigsub {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

class Names : public ScratchFolder {
protected:
    Names() : ScratchFolder("bigsub-names-") {}
    void SetUp() override {
        ScratchFolder::SetUp();
        fill();
    }
    void fill() {
        fs::create_directories(dir_ / "own");
        fs::create_directories(dir_ / "other");
        write_bytes(dir_ / "secret", "root only");
        chmod((dir_ / "secret").c_str(), 0600);
        write_bytes(dir_ / "own" / "a.srt", "original");
        write_bytes(dir_ / "other" / "a.srt", "someone else's");
        fs::create_symlink("a.srt", dir_ / "own" / "link.srt");
    }
};

// Each change is made between the read and the check, where the old replace
// looked the path up again and wrote wherever it led by then.
TEST_F(Names, TheReplaceGoesOnlyToTheFileThatWasRead) {
    const fs::path own = dir_ / "own";
    const struct {
        const char* what;
        fs::path read;
        std::function<void()> change;
        bool written;            // else refused as changed since read
        fs::path where_written;  // holds the new content when written
    } cases[] = {
        {"the link read through is pointed at another file", own / "link.srt",
         [&] {
             fs::remove(own / "link.srt");
             fs::create_symlink(dir_ / "secret", own / "link.srt");
         },
         true, own / "a.srt"},
        {"the name becomes a link to another file",
         own / "a.srt",
         [&] {
             fs::rename(own / "a.srt", own / "a.old");
             fs::create_symlink(dir_ / "secret", own / "a.srt");
         },
         false,
         {}},
        {"the name becomes a hard link to another file",
         own / "a.srt",
         [&] {
             fs::remove(own / "a.srt");
             fs::create_hard_link(dir_ / "secret", own / "a.srt");
         },
         false,
         {}},
        {"the folder is swapped for a link to another folder", own / "a.srt",
         [&] {
             fs::rename(own, dir_ / "own.old");
             fs::create_directory_symlink(dir_ / "other", own);
         },
         true, dir_ / "own.old" / "a.srt"},
    };
    for (const auto& c : cases) {
        const ReadResult read = read_whole_file(c.read.string());
        ASSERT_TRUE(read.ok) << c.what << ": " << read.error;
        FailingSteps steps;
        steps.before = [&](Step step) {
            if (step == Step::check) c.change();
        };
        const WriteResult written = replace_file(read.origin, whole("new"), steps);
        EXPECT_EQ(written.ok, c.written) << c.what << ": " << written.error;
        if (c.written) {
            EXPECT_EQ(slurp(c.where_written), "new") << c.what;
        } else {
            EXPECT_EQ(written.failure, WriteResult::Failure::changed_since_read) << c.what;
        }
        EXPECT_EQ(slurp(dir_ / "secret"), "root only") << c.what;
        EXPECT_EQ(slurp(dir_ / "other" / "a.srt"), "someone else's") << c.what;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            EXPECT_EQ(entry.path().filename().string().find(".bigsub"), std::string::npos)
                << c.what << ": left behind " << entry.path();
        }
        fs::remove_all(dir_);  // afresh for the next case
        fill();
    }
}

// Two replaces of one file read at the same time: the first to reach the
// rename holds the file from its check to its rename; the second, started
// then, must not report success too.
TEST_F(Names, OfTwoReplacesOfOneReadOnlyTheFirstSucceeds) {
    const std::string path = (dir_ / "own" / "a.srt").string();
    const ReadResult first = read_whole_file(path);
    const ReadResult second = read_whole_file(path);
    ASSERT_TRUE(first.ok && second.ok);
    pid_t other = -1;
    FailingSteps steps;
    steps.before = [&](Step step) {
        if (step != Step::rename) return;
        other = fork();
        if (other == 0) {
            const WriteResult written = replace_file(second.origin, "second");
            _exit(written.ok                                                    ? 0
                  : written.failure == WriteResult::Failure::changed_since_read ? 1
                                                                                : 2);
        }
        // Let the other replace run to its end, if it can, before this one renames.
        for (int waited = 0; waited < 30; ++waited) {
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(other), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == other) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    const WriteResult written = replace_file(first.origin, whole("first"), steps);
    ASSERT_GT(other, 0);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(written.ok) << written.error;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the second replace did not see the file changed";
    EXPECT_EQ(slurp(path), "first");
    EXPECT_EQ(entries(dir_ / "own"), (std::set<std::string>{"a.srt", "link.srt"}));
}

// The script beside a file goes into the folder that was opened when the
// file was read, beside the name it was read by.
TEST_F(Names, WhatGoesBesideTheFileGoesToTheFolderItWasReadIn) {
    const fs::path own = dir_ / "own";
    const ReadResult through_link = read_whole_file((own / "link.srt").string());
    ASSERT_TRUE(through_link.ok) << through_link.error;
    const ReadResult read = read_whole_file((own / "a.srt").string());
    ASSERT_TRUE(read.ok) << read.error;
    fs::rename(own, dir_ / "own.old");
    fs::create_directory_symlink(dir_ / "other", own);

    WriteResult written = write_beside(read.origin, "a.ass", false, whole("script"));
    EXPECT_TRUE(written.ok) << written.error;
    written = write_beside(through_link.origin, "link.ass", false, whole("by the link"));
    EXPECT_TRUE(written.ok) << written.error;
    EXPECT_EQ(slurp(dir_ / "own.old" / "a.ass"), "script");
    EXPECT_EQ(slurp(dir_ / "own.old" / "link.ass"), "by the link");
    EXPECT_EQ(entries(dir_ / "other"), std::set<std::string>{"a.srt"});

    // Never over what is there, even when it comes while the content is made.
    written = write_beside(read.origin, "late.ass", false, [&](const PieceSink& put) {
        write_bytes(dir_ / "own.old" / "late.ass", "came meanwhile");
        put("script");
        return true;
    });
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.failure, WriteResult::Failure::exists);
    EXPECT_EQ(written.error, "exists already; left alone");
    EXPECT_EQ(slurp(dir_ / "own.old" / "late.ass"), "came meanwhile");
    EXPECT_EQ(entries(dir_ / "own.old"),
              (std::set<std::string>{"a.ass", "a.srt", "late.ass", "link.ass", "link.srt"}));
}

// A run killed between naming its temporary file and the rename leaves it;
// the next run in that folder removes it once it is stale, and nothing else.
TEST_F(Names, StaleTemporaryFilesOfDeadRunsAreRemoved) {
    const fs::path own = dir_ / "own";
    const std::string path = (own / "a.srt").string();
    const pid_t pid = fork();
    if (pid == 0) {
        const ReadResult read = read_whole_file(path);
        FailingSteps steps;
        steps.before = [](Step step) {
            if (step == Step::rename) raise(SIGKILL);
        };
        (void)replace_file(read.origin, whole("new"), steps);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(slurp(path), "original");
    std::set<std::string> left = entries(own);
    left.erase("a.srt");
    left.erase("link.srt");
    ASSERT_EQ(left.size(), 1u) << "killed at the rename, the named temporary file is there";
    const std::string dead = *left.begin();

    const auto age = [&](const fs::path& name) {
        const timespec two_hours_ago[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), two_hours_ago, AT_SYMLINK_NOFOLLOW), 0);
    };
    age(own / dead);
    // Not ours, or not stale: kept.
    write_bytes(own / ".bigsub-fresh000", "a run still writing");
    write_bytes(own / ".bigsub-short", "another name");
    write_bytes(own / "bigsub-abcdefgh", "another name");
    fs::create_symlink(dir_ / "secret", own / ".bigsub-symlink0");
    fs::create_directory(own / ".bigsub-folder00");
    std::set<std::string> kept = {".bigsub-fresh000", ".bigsub-short", "bigsub-abcdefgh",
                                  ".bigsub-symlink0", ".bigsub-folder00"};
    for (const char* name :
         {".bigsub-short", "bigsub-abcdefgh", ".bigsub-symlink0", ".bigsub-folder00"}) {
        age(own / name);
    }
    if (geteuid() == 0) {
        write_bytes(own / ".bigsub-others00", "another user's");
        ASSERT_EQ(chown((own / ".bigsub-others00").c_str(), 65534, 65534), 0);
        age(own / ".bigsub-others00");
        kept.insert(".bigsub-others00");
    }

    const WriteResult written = replace_file(read_whole_file(path).origin, "new");
    EXPECT_TRUE(written.ok) << written.error;
    EXPECT_EQ(slurp(path), "new");
    left = entries(own);
    left.erase("a.srt");
    left.erase("link.srt");
    EXPECT_EQ(left, kept);
    EXPECT_EQ(slurp(dir_ / "secret"), "root only");
}

// Another program that holds the file locked past the wait: the replace
// gives up with the reason and leaves everything as it was.
TEST_F(Names, AFileLockedPastTheWaitIsLeftAlone) {
    const std::string path = (dir_ / "own" / "a.srt").string();
    const ReadResult read = read_whole_file(path);
    ASSERT_TRUE(read.ok) << read.error;
    const int held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // The wait made short: what counts is what happens after it.
    FailingSteps steps(std::nullopt, std::chrono::milliseconds(200));
    const auto started = std::chrono::steady_clock::now();
    const WriteResult written = replace_file(read.origin, whole("new"), steps);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
    close(held);
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.failure, WriteResult::Failure::left_unchanged);
    EXPECT_EQ(written.error, "is locked by another program");
    EXPECT_EQ(slurp(path), "original");
    EXPECT_EQ(entries(dir_ / "own"), (std::set<std::string>{"a.srt", "link.srt"}));
}

// Between a walk's listing and the read of a file it found, another program
// moves folders and files around: the file is read only through the folders
// the walk listed, and only if it is the file the walk listed.
TEST_F(Names, AFoundFileIsReadOnlyThroughTheFoldersTheWalkListed) {
    static constexpr std::string_view kSrt[] = {".srt"};
    const fs::path own = dir_ / "own";
    const struct {
        const char* what;
        std::function<void()> change;
        bool read;  // else refused unread
    } cases[] = {
        {"nothing changed", [] {}, true},
        {"the folder is swapped for a link to another folder",
         [&] {
             fs::rename(own, dir_ / "own.old");
             fs::create_directory_symlink(dir_ / "other", own);
         },
         false},
        {"the folder is swapped for another folder",
         [&] {
             fs::rename(own, dir_ / "own.old");
             fs::rename(dir_ / "other", own);
         },
         false},
        {"the folder is moved away", [&] { fs::rename(own, dir_ / "other" / "own"); }, false},
        {"the file is swapped for another",
         [&] {
             fs::rename(own / "a.srt", own / "a.old");
             fs::copy_file(dir_ / "other" / "a.srt", own / "a.srt");
         },
         false},
        {"the file is swapped for a link to another",
         [&] {
             fs::rename(own / "a.srt", own / "a.old");
             fs::create_symlink(dir_ / "other" / "a.srt", own / "a.srt");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::path& entry : fs::directory_iterator(dir_)) fs::remove_all(entry);
        fill();
        const std::vector<FoundFile> found = find_files_below(dir_.string(), kSrt);
        const auto listed = std::find_if(found.begin(), found.end(), [&](const FoundFile& f) {
            return f.path() == (own / "a.srt").string();
        });
        ASSERT_NE(listed, found.end());
        // The walk ends elsewhere: the read comes back to the folder.
        const auto other = std::find_if(found.begin(), found.end(), [&](const FoundFile& f) {
            return f.path() == (dir_ / "other" / "a.srt").string();
        });
        ASSERT_NE(other, found.end());
        EXPECT_TRUE(read_found_file(*other).ok);
        c.change();
        const ReadResult read = read_found_file(*listed);
        EXPECT_EQ(read.ok, c.read) << read.error;
        if (read.ok) {
            EXPECT_EQ(read.bytes, "original");
        } else {
            EXPECT_TRUE(read.bytes.empty());
            EXPECT_NE(read.error.find("left unchanged"), std::string::npos) << read.error;
        }
    }
}

// Another program puts another file at the checked file's name right
// before the removal: that file stays, and the removal fails.
TEST_F(Names, TheRemovalTakesOnlyTheFileThatWasChecked) {
    const fs::path own = dir_ / "own";
    write_bytes(own / "a.ass", "checked");
    const ReadResult read = read_whole_file((own / "a.ass").string());
    ASSERT_TRUE(read.ok) << read.error;
    write_bytes(own / "b.ass", "someone else's");
    const WriteResult written =
        remove_read_file(read.origin, [&] { fs::rename(own / "b.ass", own / "a.ass"); });
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.failure, WriteResult::Failure::changed_since_read);
    EXPECT_EQ(slurp(own / "a.ass"), "someone else's");
    EXPECT_EQ(entries(own), (std::set<std::string>{"a.ass", "a.srt", "link.srt"}));

    // Unhindered, it goes; held locked by a replace, it waits for none.
    const ReadResult again = read_whole_file((own / "a.ass").string());
    ASSERT_TRUE(again.ok);
    const int locked = open((own / "a.ass").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(locked, LOCK_EX), 0);
    EXPECT_EQ(remove_read_file(again.origin).error, "is locked by another program");
    close(locked);
    EXPECT_TRUE(remove_read_file(again.origin).ok);
    EXPECT_EQ(entries(own), (std::set<std::string>{"a.srt", "link.srt"}));
}

}  // namespace
}  // namespace bigsub
