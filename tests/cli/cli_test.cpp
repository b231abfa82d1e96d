#include "cli/cli.h"

#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/convert.h"
#include "core/style_tags.h"
#include "tests/support/scratch_files.h"

namespace bigsub {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

const std::string kSrt =
    "1\r\n00:00:01,000 --> 00:00:04,000\r\n\xC4\xE3\xBA\xC3\r\n\r\n"  // 你好
    "2\r\n00:00:05,000 --> 00:00:06,000\r\nBye\r\n";

std::string converted(const std::string& text) {
    return convert_subtitles(text, kStyleTagDefault, kPromoTagDefault).output;
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome run(std::vector<std::string> args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = run_cli(args, in, out, err);
    return {status, out.str(), err.str()};
}

// Runs `body` in a child process (to drop privileges or set limits without
// touching the test runner) and gives its exit status.
int in_child(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool become_nobody() {
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bigsub-cli-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // Give back write bits so that everything can be removed.
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            if (!entry.is_symlink()) chmod(entry.path().c_str(), 0700);
        }
        fs::remove_all(dir_);
    }

    fs::path file(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        write_bytes(path, bytes);
        return path;
    }

    fs::path dir_;
};

TEST_F(Cli, ConvertsEachFileInPlaceAndReportsItsCount) {
    const fs::path a = file("a.srt", kSrt);
    const fs::path b = file("b.srt", "no timing lines");
    const Outcome r = run({a, b});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "2 timing lines: " + a.string() + "\n0 timing lines: " + b.string() + "\n");
    EXPECT_EQ(slurp(a), converted(kSrt));
    EXPECT_EQ(slurp(b), "no timing lines\r\n");
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"a.srt", "b.srt"}));
}

TEST_F(Cli, SizeRebuildsTheTagsAsTheSizeBoxDoes) {
    const fs::path a = file("a.srt", "00:00:01,000 --> x\r\n");
    ASSERT_EQ(run({"--size", "40", a}).status, kExitOk);
    const std::string style = std::string(kStyleTagStem) + "40}";
    const std::string promo = std::string(kPromoTagStem) + "42}";
    EXPECT_EQ(slurp(a), convert_subtitles("00:00:01,000 --> x\r\n", style, promo).output);

    const fs::path b = file("b.srt", "00:00:01,000 --> x\r\n");
    ASSERT_EQ(run({"--size=1.5", b}).status, kExitOk);
    EXPECT_NE(slurp(b).find("\\fs1.5}"), std::string::npos);
    EXPECT_NE(slurp(b).find("\\fs3.5}"), std::string::npos);
}

TEST_F(Cli, SizeTheBoxWouldRefuseIsAUsageError) {
    const fs::path a = file("a.srt", kSrt);
    for (const char* size : {"abc", "1", "0", "", "-30"}) {
        const Outcome r = run({"--size", size, a});
        EXPECT_EQ(r.status, kExitUsage) << size;
        EXPECT_NE(r.err.find("not a font size"), std::string::npos) << size;
        EXPECT_EQ(slurp(a), kSrt) << size;
    }
}

TEST_F(Cli, StdoutGetsTheBytesAndNothingElse) {
    const fs::path a = file("a.srt", kSrt);
    const Outcome r = run({"--stdout", a});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, converted(kSrt));
    EXPECT_EQ(r.err, "2 timing lines: " + a.string() + "\n");
    EXPECT_EQ(slurp(a), kSrt);
}

TEST_F(Cli, DryRunCountsOnly) {
    const fs::path a = file("a.srt", kSrt);
    const Outcome r = run({"--dry-run", a});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "2 timing lines: " + a.string() + "\n");
    EXPECT_EQ(slurp(a), kSrt);
}

TEST_F(Cli, DashReadsStandardInputAndWritesStandardOutput) {
    const Outcome r = run({"-"}, kSrt);
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, converted(kSrt));
    EXPECT_EQ(r.err, "2 timing lines: -\n");
    EXPECT_EQ(run({"--dry-run", "-"}, kSrt).out, "");
}

TEST_F(Cli, DoubleDashEndsTheOptions) {
    const fs::path odd = file("--stdout", kSrt);
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    const Outcome r = run({"--", "--stdout"});
    fs::current_path(before);
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(odd), converted(kSrt));
}

TEST_F(Cli, UsageErrorsTouchNothing) {
    const fs::path a = file("a.srt", kSrt);
    const fs::path b = file("b.srt", kSrt);
    const std::vector<std::vector<std::string>> cases = {
        {},         {"--bogus", a}, {"--stdout", a, b}, {"--stdout", "--dry-run", a}, {a, "--size"},
        {"-", "-"}, {"--stdout"},
    };
    for (const auto& args : cases) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, kExitUsage) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("Usage: bigsub-cli"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(slurp(a), kSrt);
    EXPECT_EQ(slurp(b), kSrt);
}

TEST_F(Cli, HelpAndVersion) {
    EXPECT_EQ(run({"--version"}).out, "bigsub-cli " PROJECT_VERSION "\n");
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, kExitOk);
    EXPECT_NE(help.out.find("--dry-run"), std::string::npos);
}

TEST_F(Cli, AFailedFileIsReportedAndTheOthersAreStillDone) {
    const fs::path good = file("good.srt", kSrt);
    const fs::path missing = dir_ / "missing.srt";
    const Outcome r = run({missing, good});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("bigsub-cli: " + missing.string() + ": cannot open: No such file"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("2 timing lines: " + good.string()), std::string::npos);
    EXPECT_EQ(slurp(good), converted(kSrt));
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(Cli, FileWithAZeroByteIsLeftAlone) {
    // UTF-16 text: every other byte is zero.
    const std::string utf16(
        "\xFF\xFE"
        "1\0\r\0\n\0",
        8);
    const fs::path a = file("a.srt", utf16);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{a}, {"--stdout", a}, {"--dry-run", a}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, kExitFailed);
        EXPECT_NE(r.err.find("holds a zero byte at offset 3"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(slurp(a), utf16);
    EXPECT_EQ(run({"-"}, utf16).status, kExitFailed);
}

TEST_F(Cli, DirectoryIsNoTarget) {
    fs::create_directory(dir_ / "sub.srt");
    const Outcome r = run({dir_ / "sub.srt"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("is a directory"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir_ / "sub.srt"));
}

TEST_F(Cli, ReadOnlyFileFailsEvenForRoot) {
    const fs::path a = file("a.srt", kSrt);
    chmod(a.c_str(), 0444);
    const Outcome r = run({a});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("is read-only; left unchanged"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(a), kSrt);
    EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"});
}

TEST_F(Cli, ReplacingKeepsPermissionsAndFollowsSymbolicLinks) {
    const fs::path a = file("a.srt", kSrt);
    chmod(a.c_str(), 0640);
    fs::create_symlink("a.srt", dir_ / "link.srt");
    ASSERT_EQ(run({dir_ / "link.srt"}).status, kExitOk);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.srt"));
    EXPECT_EQ(slurp(a), converted(kSrt));
    struct stat info {};
    ASSERT_EQ(stat(a.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"a.srt", "link.srt"}));
}

// regression guard for the safe replace: the write itself fails half way.
TEST_F(Cli, WriteThatFailsHalfWayLeavesTheOriginal) {
    const std::string big = [] {
        std::string text;
        for (int i = 0; i < 3000; ++i) text += "00:00:01,000 --> 00:00:02,000\r\ntext\r\n\r\n";
        return text;
    }();
    const fs::path a = file("a.srt", big);
    const int status = in_child([&] {
        // The file size limit cuts the temporary file's write short.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 99;
        return run({a}).status;
    });
    EXPECT_EQ(status, kExitFailed);
    EXPECT_EQ(slurp(a), big);
    EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"});
}

TEST_F(Cli, ProcessKilledHalfWayThroughTheWriteLeavesNoTrace) {
    const std::string big(200 * 1024, 'x');
    const fs::path a = file("a.srt", big);
    const int status = in_child([&] {
        // Left at its default, the file size signal kills the writer.
        const rlimit limit{64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 99;
        return run({a}).status;
    });
    EXPECT_EQ(status, 128 + SIGXFSZ);
    EXPECT_EQ(slurp(a), big);
    EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"});
}

class CliUnprivileged : public Cli {
protected:
    void SetUp() override {
        Cli::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "needs root to become an unprivileged user";
        chmod(dir_.c_str(), 0777);
    }
};

TEST_F(CliUnprivileged, FileWithoutReadAccessIsNotWritten) {
    const fs::path a = file("a.srt", kSrt);
    chmod(a.c_str(), 0622);  // others may write but not read
    const int status = in_child([&] {
        if (!become_nobody()) return 99;
        const Outcome r = run({a});
        return r.status == kExitFailed && r.err.find("Permission denied") != std::string::npos ? 0
                                                                                               : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(slurp(a), kSrt);
}

TEST_F(CliUnprivileged, FileOfAnotherUserIsNotReplaced) {
    const fs::path a = file("a.srt", kSrt);
    chmod(a.c_str(), 0644);  // readable, writable only by root
    const int status = in_child([&] {
        if (!become_nobody()) return 99;
        return run({a}).status;
    });
    EXPECT_EQ(status, kExitFailed);
    EXPECT_EQ(slurp(a), kSrt);
    EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"});
}

TEST_F(CliUnprivileged, FolderWithoutWriteAccessLeavesTheFile) {
    const fs::path sub = dir_ / "locked";
    fs::create_directory(sub);
    const fs::path a = sub / "a.srt";
    write_bytes(a, kSrt);
    chmod(a.c_str(), 0666);
    chmod(sub.c_str(), 0755);  // the file is writable, its folder is not
    const int status = in_child([&] {
        if (!become_nobody()) return 99;
        const Outcome r = run({a});
        return r.status == kExitFailed &&
                       r.err.find("cannot create a temporary file") != std::string::npos
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(slurp(a), kSrt);
    EXPECT_EQ(fs::directory_iterator(sub)->path().filename(), "a.srt");
}

}  // namespace
}  // namespace bigsub
