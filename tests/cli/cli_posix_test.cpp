// The batch command against what a POSIX system can do to it: other users
// and their files' attributes, special files, limits, a missing /proc, and
// failures and stalls brought about from outside.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <streambuf>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cli/cli.h"
#include "tests/support/cli_runs.h"
#include "tests/support/scratch_files.h"

#if defined(__SANITIZE_ADDRESS__)
#define BIGSUB_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BIGSUB_SANITIZED 1
#endif
#endif

namespace bigsub {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

const std::string kSrt = kCliSrt;
constexpr uid_t kNobody = 65534;

int in_child_body(const std::function<int()>& body) {
    try {
        return body();
    } catch (...) {
        return 98;  // never back into the test runner
    }
}

// Runs `body` in a child process (to drop privileges or set limits without
// touching the test runner) and gives its exit status.
int in_child(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(in_child_body(body));
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool become_nobody() {
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

// The command run in a child process, as the unprivileged user if asked;
// its messages come back through a pipe.
Outcome run_in_child(const std::vector<std::string>& args, bool as_nobody) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {-1, "", "no pipe"};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        _exit(in_child_body([&] {
            if (as_nobody && !become_nobody()) return 99;
            const Outcome r = run(args);
            (void)!write(pipe_ends[1], r.err.data(), r.err.size());
            return r.status;
        }));
    }
    close(pipe_ends[1]);
    std::string err;
    char chunk[4096];
    for (ssize_t got; (got = read(pipe_ends[0], chunk, sizeof chunk)) > 0;) err.append(chunk, got);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), "", err};
}

bool strace_works() {
    return std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0;
}

std::map<std::string, std::string> attributes_of(const std::string& path) {
    std::map<std::string, std::string> found;
    std::string names(llistxattr(path.c_str(), nullptr, 0), '\0');
    names.resize(static_cast<std::size_t>(llistxattr(path.c_str(), names.data(), names.size())));
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        std::string value(lgetxattr(path.c_str(), name.c_str(), nullptr, 0), '\0');
        lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        found[name] = value;
    }
    return found;
}

// An access control list as the kernel stores it: a version, then entries
// of tag, permissions and id. This one: the owner rw, user 1000 rw, the
// owning group r only, a mask of rw, others r.
std::string access_control_list() {
    std::string list;
    const auto put = [&list](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) list += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    const std::uint32_t kAnyone = 0xFFFFFFFF;
    for (const auto& [tag, permissions, id] :
         {std::tuple{0x01u, 6u, kAnyone}, std::tuple{0x02u, 6u, 1000u},
          std::tuple{0x04u, 4u, kAnyone}, std::tuple{0x10u, 6u, kAnyone},
          std::tuple{0x20u, 4u, kAnyone}}) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return list;
}

class CliPosix : public CliFiles {
protected:
    void SetUp() override {
        CliFiles::SetUp();
        chmod(dir_.c_str(), 0755);
    }
    bool root() const { return geteuid() == 0; }
};

TEST_F(CliPosix, ReplacingKeepsPermissionsAndFollowsSymbolicLinks) {
    const std::string a = file("a.srt", kSrt);
    chmod(a.c_str(), 0640);
    fs::create_symlink("a.srt", dir_ / "link.srt");
    ASSERT_EQ(run({(dir_ / "link.srt").string()}).status, kExitOk);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.srt"));
    EXPECT_EQ(slurp(a), converted(kSrt));
    struct stat info {};
    ASSERT_EQ(stat(a.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"a.srt", "link.srt"}));
}

TEST_F(CliPosix, NamesAsLongAsTheSystemTakesAreConverted) {
    for (const std::size_t length : {240u, 250u, 255u}) {
        const std::string name = std::string(length - 4, 'n') + ".srt";
        const std::string path = file(name, kSrt);
        const Outcome r = run({path});
        EXPECT_EQ(r.status, kExitOk) << length << ": " << r.err;
        EXPECT_EQ(slurp(path), converted(kSrt)) << length;
        EXPECT_EQ(entries(dir_), std::set<std::string>{name}) << length;
        fs::remove(path);
    }
}

// A pipe would block the open until a writer came, and the read until it
// went; among many files it would stop the batch.
TEST_F(CliPosix, SpecialFilesAreRefusedWithoutWaiting) {
    const std::string pipe_path = (dir_ / "pipe.srt").string();
    ASSERT_EQ(mkfifo(pipe_path.c_str(), 0666), 0);
    fs::create_symlink("pipe.srt", dir_ / "link.srt");
    const std::string link = (dir_ / "link.srt").string();
    const std::string good = file("good.srt", kSrt);
    const std::vector<std::vector<std::string>> cases = {
        {pipe_path}, {"--dry-run", pipe_path}, {"--stdout", pipe_path}, {link}, {pipe_path, good},
    };
    for (const auto& args : cases) {
        const int status = in_child([&] {
            alarm(10);
            const Outcome r = run(args);
            return r.status == kExitFailed &&
                           r.err.find(": is not a regular file\n") != std::string::npos
                       ? 0
                       : 1;
        });
        EXPECT_EQ(status, 0) << ::testing::PrintToString(args);
    }
    EXPECT_EQ(slurp(good), converted(kSrt));  // by the last run
}

// Standard input as endless as /dev/zero.
class Zeros : public std::streambuf {
    int_type underflow() override {
        setg(chunk_, chunk_, chunk_ + sizeof chunk_);
        return traits_type::to_int_type(chunk_[0]);
    }
    char chunk_[4096] = {};
};

TEST_F(CliPosix, StandardInputStopsAtItsFirstZeroByte) {
    const int status = in_child([] {
        alarm(20);
#ifndef BIGSUB_SANITIZED
        const rlimit limit{1u << 30, 1u << 30};
        setrlimit(RLIMIT_AS, &limit);
#endif
        Zeros zeros;
        std::istream in(&zeros);
        const Outcome r = run_with({"-"}, in);
        return r.status == kExitFailed &&
                       r.err.find("-: holds a zero byte at offset 0") != std::string::npos
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(CliPosix, RunningOutOfMemoryFailsThatFileOnly) {
#ifdef BIGSUB_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocator does not honour an address space limit";
#endif
    // 1.5 GiB without the disk space: allowed in size, too big for the limit.
    const std::string huge = file("huge.srt", "");
    ASSERT_EQ(truncate(huge.c_str(), 1536l << 20), 0);
    const std::string good = file("good.srt", kSrt);
    const int status = in_child([&] {
        const rlimit limit{512u << 20, 512u << 20};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return 99;
        const Outcome r = run({huge, good});
        return r.status == kExitFailed &&
                       r.err.find(huge + ": not enough memory; left unchanged\n") !=
                           std::string::npos &&
                       r.err.find("2 timing lines: " + good) != std::string::npos
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(slurp(good), converted(kSrt));
}

// The old replace looked the link's target up by its full path, which the
// user cannot when a folder above is closed to them, and then replaced the
// link itself.
TEST_F(CliPosix, LinkWhoseFullPathCannotBeLookedUpIsStillFollowed) {
    if (!root()) GTEST_SKIP() << "needs root to become an unprivileged user";
    const fs::path sub = dir_ / "sub";
    fs::create_directory(sub);
    const std::string a = file("sub/a.srt", kSrt);
    fs::create_symlink("a.srt", sub / "link.srt");
    for (const fs::path& path : {sub, fs::path(a), sub / "link.srt"}) {
        ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0);
    }
    chmod(dir_.c_str(), 0700);
    const int status = in_child([&] {
        if (chdir(sub.c_str()) != 0 || !become_nobody()) return 99;
        return run({"link.srt"}).status;
    });
    EXPECT_EQ(status, kExitOk);
    EXPECT_TRUE(fs::is_symlink(sub / "link.srt"));
    EXPECT_EQ(slurp(a), converted(kSrt));
    EXPECT_EQ(entries(sub), (std::set<std::string>{"a.srt", "link.srt"}));
}

TEST_F(CliPosix, ConvertsWithoutProc) {
    if (!root()) GTEST_SKIP() << "needs root for a mount namespace";
    const std::string a = file("a.srt", kSrt);
    const int status = in_child([&] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
            return 77;
        }
        const int script = run({"--form", "ass", a}).status;
        return script != kExitOk ? script : run({a}).status;
    });
    if (status == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, kExitOk);
    EXPECT_EQ(slurp(a), converted(kSrt));
    EXPECT_FALSE(slurp(dir_ / "a.ass").empty());
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"a.ass", "a.srt"}));
}

// Everything about the file is kept, or the file is left as it was with the
// reason; as root, and as a user who may write the file but not own it.
TEST_F(CliPosix, KeepsOwnerGroupModeAndAttributesOrRefuses) {
    if (!root()) GTEST_SKIP() << "needs root to give files to other users";
    const struct {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool access_list;  // and a user attribute besides
        bool as_nobody;
        const char* refusal;  // nothing: converted, everything kept
    } cases[] = {
        {"another user's set-id file, by root", 1000, 1234, 06775, false, false, nullptr},
        {"a file with an access control list, by root", 1000, 1234, 0664, true, false, nullptr},
        {"own file with an access control list", kNobody, kNobody, 0640, true, true, nullptr},
        {"own file of a group the user is not in", kNobody, 1234, 0664, false, true,
         "its group (1234) cannot be kept: Operation not permitted"},
        {"another user's file that anyone may write", 1000, 1234, 0666, false, true,
         "its owner (user 1000) cannot be kept: Operation not permitted"},
    };
    const fs::path sub = dir_ / "sub";
    fs::create_directory(sub);
    chown(sub.c_str(), kNobody, kNobody);
    for (const auto& c : cases) {
        const std::string path = (sub / "a.srt").string();
        write_bytes(path, kSrt);
        ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        if (c.access_list) {
            const std::string list = access_control_list();
            ASSERT_EQ(
                setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0), 0);
            ASSERT_EQ(setxattr(path.c_str(), "user.origin", "camera", 6, 0), 0);
        }
        struct stat before {
        }, after{};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        const auto attributes = attributes_of(path);

        const Outcome r = run_in_child({path}, c.as_nobody);

        ASSERT_EQ(stat(path.c_str(), &after), 0);
        if (c.refusal == nullptr) {
            EXPECT_EQ(r.status, kExitOk) << c.what << ": " << r.err;
            EXPECT_EQ(slurp(path), converted(kSrt)) << c.what;
        } else {
            EXPECT_EQ(r.status, kExitFailed) << c.what;
            EXPECT_NE(r.err.find(path + ": " + c.refusal + "; left unchanged"), std::string::npos)
                << c.what << ": " << r.err;
            EXPECT_EQ(slurp(path), kSrt) << c.what;
            EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        }
        EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
        EXPECT_EQ(after.st_gid, before.st_gid) << c.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
        EXPECT_EQ(attributes_of(path), attributes) << c.what;
        EXPECT_EQ(attributes.size(), c.access_list ? 2u : 0u) << c.what;
        EXPECT_EQ(entries(sub), std::set<std::string>{"a.srt"}) << c.what;
        fs::remove(path);
    }
}

// Another program edits the file while the command is between its read and
// its rename: the command is held there by a lock on the file until the edit
// is done. An edit that puts the size and the modification time back, as
// `touch -r` or `rsync -t --inplace` do, is caught all the same.
TEST_F(CliPosix, FileChangedWhileBeingConvertedIsLeftAsTheOtherProgramLeftIt) {
    const fs::path sub = dir_ / "sub";
    fs::create_directory(sub);
    const std::string a = (sub / "a.srt").string();
    const struct {
        const char* what;
        std::string edited;
        bool time_put_back;
    } cases[] = {
        {"edited", "edited elsewhere", false},
        {"edited to the same size, its time put back", std::string(kSrt.size(), 'e'), true},
    };
    for (const auto& c : cases) {
        write_bytes(a, kSrt);
        const std::string err = (dir_ / "err").string();
        const int held = open(a.c_str(), O_RDONLY);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            const int to = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(to, 2);
            execl(BIGSUB_CLI, "bigsub-cli", a.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // At the check it holds the file open beside its complete temporary
        // file, which has no name yet.
        const auto at_the_check = [&] {
            bool file = false, temporary = false;
            std::error_code error;
            for (const auto& fd :
                 fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
                const std::string target = fs::read_symlink(fd.path(), error).string();
                file = file || target == a;
                temporary = temporary || target.ends_with(" (deleted)");
            }
            return file && temporary;
        };
        for (int waited = 0; waited < 2000 && !at_the_check(); ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(at_the_check()) << c.what << ": never reached the check";
        EXPECT_EQ(entries(sub), std::set<std::string>{"a.srt"})
            << c.what << ": named before the check";
        const auto modified = fs::last_write_time(a);
        write_bytes(a, c.edited);
        if (c.time_put_back) fs::last_write_time(a, modified);
        flock(held, LOCK_UN);
        close(held);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), kExitFailed) << c.what;
        EXPECT_NE(slurp(err).find(a + ": changed since it was read; left unchanged\n"),
                  std::string::npos)
            << c.what << ": " << slurp(err);
        EXPECT_EQ(slurp(a), c.edited) << c.what;
        EXPECT_EQ(entries(sub), std::set<std::string>{"a.srt"}) << c.what;
    }
}

TEST_F(CliPosix, FolderThatCannotBeSyncedIsReported) {
    if (!strace_works()) GTEST_SKIP() << "needs strace";
    const fs::path sub = dir_ / "sub";
    fs::create_directory(sub);
    const std::string a = file("sub/a.srt", kSrt);
    const std::string err = (dir_ / "err").string();
    // The second sync is the folder's, after the rename. (The leak checker of
    // a sanitized build cannot run under strace.)
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=0 strace -qq -f -o /dev/null -e trace=fsync "
        "-e inject=fsync:error=EIO:when=2 " BIGSUB_CLI " " +
        a + " 2>" + err;
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), kExitFailed);
    EXPECT_EQ(slurp(err), "bigsub-cli: " + a + ": replaced, but its folder could not be synced: " +
                              "Input/output error\n");
    EXPECT_EQ(slurp(a), converted(kSrt));
    EXPECT_EQ(entries(sub), std::set<std::string>{"a.srt"});
}

std::string many_cues() {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "00:00:01,000 --> 00:00:02,000\r\ntext\r\n\r\n";
    return text;
}

// regression guard for the safe replace, and for the script beside the file:
// the write itself fails half way.
TEST_F(CliPosix, WriteThatFailsHalfWayLeavesTheOriginal) {
    const std::string big = many_cues();
    const std::string a = file("a.srt", big);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{a}, std::vector<std::string>{"--form", "ass", a}}) {
        const int status = in_child([&] {
            // The file size limit cuts the temporary file's write short.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{64 * 1024, 64 * 1024};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 99;
            return run(args).status;
        });
        EXPECT_EQ(status, kExitFailed) << args.size();
        EXPECT_EQ(slurp(a), big) << args.size();
        EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"}) << args.size();
    }
}

// Killed half way through writing, the file is as it was and no part of the
// new one is anywhere, under its own name least of all: a player would load a
// cut script as complete, and later runs would refuse to replace it.
TEST_F(CliPosix, ProcessKilledHalfWayThroughTheWriteLeavesNoTrace) {
    const std::string big = many_cues();
    const std::string a = file("a.srt", big);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{a}, std::vector<std::string>{"--form", "ass", a}}) {
        const int status = in_child([&] {
            // Left at its default, the file size signal kills the writer.
            const rlimit limit{64 * 1024, 64 * 1024};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 99;
            return run(args).status;
        });
        EXPECT_EQ(status, 128 + SIGXFSZ) << args.size();
        EXPECT_EQ(slurp(a), big) << args.size();
        EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"}) << args.size();
    }
}

// Whatever stands at NAME.ass that is not a regular file is refused with what
// it is, with or without --overwrite, and never written through: a link to
// the SRT itself, or, for root in a folder a user owns, to a file of root's.
TEST_F(CliPosix, ScriptNameTakenByAnythingButAFileIsRefusedWithWhatItIs) {
    const std::string srt = file("film.srt", kSrt);
    const std::string secret = file("secret", "root only");
    chmod(secret.c_str(), 0600);
    const fs::path script = dir_ / "film.ass";
    const struct {
        const char* what;
        std::function<bool()> make;
        const char* reason;
    } cases[] = {
        {"a link to the SRT",
         [&] {
             fs::create_symlink("film.srt", script);
             return true;
         },
         "is a symbolic link"},
        {"a link to another file",
         [&] {
             fs::create_symlink(secret, script);
             return true;
         },
         "is a symbolic link"},
        {"a dangling link",
         [&] {
             fs::create_symlink("gone", script);
             return true;
         },
         "is a symbolic link"},
        {"a folder", [&] { return fs::create_directory(script); }, "is a directory"},
        {"a pipe", [&] { return mkfifo(script.c_str(), 0644) == 0; }, "is not a regular file"},
        {"a device", [&] { return mknod(script.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         "is not a regular file"},
    };
    for (const auto& c : cases) {
        if (!c.make()) continue;  // a device needs root, and a system that allows it
        for (const bool overwrite : {false, true}) {
            std::vector<std::string> args = {"--form", "ass", srt};
            if (overwrite) args.insert(args.begin(), "--overwrite");
            const Outcome r = run_in_child(args, false);
            EXPECT_EQ(r.status, kExitFailed) << c.what;
            EXPECT_EQ(r.err, "bigsub-cli: " + script.string() + ": " + c.reason + "; left alone\n")
                << c.what << ", --overwrite " << overwrite;
            EXPECT_EQ(slurp(srt), kSrt) << c.what;
            EXPECT_EQ(slurp(secret), "root only") << c.what;
        }
        EXPECT_EQ(fs::symlink_status(script).type() == fs::file_type::symlink,
                  std::string(c.reason) == "is a symbolic link")
            << c.what;
        fs::remove(script);
        EXPECT_EQ(entries(dir_), (std::set<std::string>{"film.srt", "secret"})) << c.what;
    }
    // A script of the user's: the hint, and only here; replaced on request.
    write_bytes(script, "mine");
    Outcome r = run({"--form", "ass", srt});
    EXPECT_EQ(r.err, "bigsub-cli: " + script.string() +
                         ": exists already; left alone (--overwrite replaces it)\n");
    r = run({"--form", "ass", "--overwrite", srt});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(slurp(script), "mine");
    EXPECT_EQ(slurp(srt), kSrt);
}

class CliUnprivileged : public CliPosix {
protected:
    void SetUp() override {
        CliPosix::SetUp();
        if (!root()) GTEST_SKIP() << "needs root to become an unprivileged user";
        chmod(dir_.c_str(), 0777);
    }
};

TEST_F(CliUnprivileged, FileWithoutReadAccessIsNotWritten) {
    const std::string a = file("a.srt", kSrt);
    chmod(a.c_str(), 0622);  // others may write but not read
    const Outcome r = run_in_child({a}, true);
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(a), kSrt);
}

TEST_F(CliUnprivileged, FileOfAnotherUserIsNotReplaced) {
    const std::string a = file("a.srt", kSrt);
    chmod(a.c_str(), 0644);  // readable, writable only by root
    EXPECT_EQ(run_in_child({a}, true).status, kExitFailed);
    EXPECT_EQ(slurp(a), kSrt);
    EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"});
}

TEST_F(CliUnprivileged, FolderWithoutWriteAccessLeavesTheFile) {
    const fs::path sub = dir_ / "locked";
    fs::create_directory(sub);
    const std::string a = (sub / "a.srt").string();
    write_bytes(a, kSrt);
    chmod(a.c_str(), 0666);
    chmod(sub.c_str(), 0755);  // the file is writable, its folder is not
    const Outcome r = run_in_child({a}, true);
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("cannot create a temporary file"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(a), kSrt);
    EXPECT_EQ(entries(sub), std::set<std::string>{"a.srt"});
}

// A library as people keep one, with what a walk must not trip over.
TEST_F(CliPosix, RecursiveWalksATreeWithoutFollowingLinksOrWaiting) {
    const fs::path tree = dir_ / "library";
    fs::create_directories(tree / "Season 1" / "extras");
    fs::create_directories(tree / "Season 2");
    fs::create_directories(dir_ / "outside");
    const std::string e1 = file("library/Season 1/E01.srt", kSrt);
    const std::string e2 = file("library/Season 1/extras/E02.SRT", kSrt);
    const std::string e3 = file("library/Season 2/e03.Srt", converted(kSrt));
    const std::string empty = file("library/Season 2/empty.srt", "");
    const std::string away = file("outside/away.srt", kSrt);
    ASSERT_EQ(mkfifo((tree / "Season 2" / "pipe.srt").c_str(), 0666), 0);
    fs::create_directory_symlink("..", tree / "Season 1" / "loop");
    fs::create_directory_symlink(dir_ / "outside", tree / "elsewhere");
    const std::string odd = (tree / "odd\nname\x1b.srt").string();
    write_bytes(odd, kSrt);

    // The program itself, with a time limit: a walk that blocked on the pipe
    // or went round the loop would be stopped by it.
    const std::string command = "timeout 60 " BIGSUB_CLI " -r '" + tree.string() + "' 2>'" +
                                (dir_ / "err.txt").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), kExitOk);
    const std::string shown_odd = (tree / "odd\\x0Aname\\x1B.srt").string();
    EXPECT_EQ(slurp(dir_ / "err.txt"),
              "2 timing lines: " + e1 + "\n2 timing lines: " + e2 +
                  "\n2 timing lines, unchanged: " + e3 + "\n0 timing lines, unchanged: " + empty +
                  "\n2 timing lines: " + shown_odd + "\n3 converted, 0 failed, 2 unchanged\n");
    EXPECT_EQ(slurp(e1), converted(kSrt));
    EXPECT_EQ(slurp(e2), converted(kSrt));
    EXPECT_EQ(slurp(away), kSrt);  // behind a link to a folder: never reached
    EXPECT_TRUE(fs::is_fifo(tree / "Season 2" / "pipe.srt"));
    EXPECT_EQ(slurp(empty), "");
}

// A tree far deeper than the longest path, as anyone who may create folders
// in a shared library can make one: the walk neither calls itself nor holds
// a folder open per level, and the files at the bottom, too deep to be
// opened by their path, are reached through their folder.
TEST_F(CliPosix, RecursiveWalksATreeDeeperThanAnyPath) {
    constexpr int kDepth = 15000;
    const fs::path tree = dir_ / "deep";
    fs::create_directory(tree);
    const std::string top = file("deep/top.srt", kSrt);
    int folder = open(tree.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (int level = 0; level < kDepth; ++level) {
        ASSERT_EQ(mkdirat(folder, "d", 0755), 0) << level;
        const int below = openat(folder, "d", O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        folder = below;
        ASSERT_GE(folder, 0) << level;
    }
    const auto at_bottom = [&](const char* name) {
        const int fd = openat(folder, name, O_RDONLY | O_CLOEXEC);
        std::string bytes(4096, '\0');
        const ssize_t got = fd < 0 ? -1 : read(fd, bytes.data(), bytes.size());
        if (fd >= 0) close(fd);
        bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        return bytes;
    };
    const int bottom = openat(folder, "bottom.srt", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_EQ(write(bottom, kSrt.data(), kSrt.size()), static_cast<ssize_t>(kSrt.size()));
    close(bottom);

    const std::string command = "timeout 300 " BIGSUB_CLI " -r '" + tree.string() + "' 2>'" +
                                (dir_ / "err.txt").string() + "'";
    const int status = std::system(command.c_str());
    const std::string err = slurp(dir_ / "err.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitOk)
        << status << err.substr(0, 300);
    EXPECT_TRUE(err.ends_with("\n2 converted, 0 failed\n")) << err.substr(0, 300);
    EXPECT_EQ(slurp(top), converted(kSrt));
    EXPECT_EQ(at_bottom("bottom.srt"), converted(kSrt));

    // Taken down from the bottom, one level at a time: no path reaches there.
    ASSERT_EQ(unlinkat(folder, "bottom.srt", 0), 0);
    for (int level = 0; level < kDepth; ++level) {
        const int above = openat(folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        folder = above;
        ASSERT_EQ(unlinkat(folder, "d", AT_REMOVEDIR), 0) << level;
    }
    close(folder);
}

TEST_F(CliPosix, ReRunWithNothingToReplaceLeavesTheFileUntouched) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> options;
        const char* counted;
    };
    const std::vector<Case> cases = {
        {"converted already", converted(kSrt), {}, "2 timing lines"},
        // Nothing to enlarge: not even the window's closing CR LF is added.
        {"no timing line, CR LF", "no timing line\r\nhere", {}, "0 timing lines"},
        {"an LF file cut at CR LF only",
         "1\n00:00:01,000 --> 00:00:02,000\nA",
         {"--line-ends", "crlf"},
         "0 timing lines"},
    };
    for (const Case& c : cases) {
        const std::string a = file("a.srt", c.bytes);
        struct stat before {
        }, after{};
        ASSERT_EQ(stat(a.c_str(), &before), 0);
        std::vector<std::string> args = c.options;
        args.push_back(a);
        const Outcome r = run(args);
        EXPECT_EQ(r.err, std::string(c.counted) + ", unchanged: " + a + "\n") << c.what;
        ASSERT_EQ(stat(a.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;  // not even replaced by a copy
        EXPECT_EQ(slurp(a), c.bytes) << c.what;
        EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"}) << c.what;
    }
}

TEST_F(CliUnprivileged, UnreadableFolderIsAFailureAndTheWalkGoesOn) {
    const fs::path tree = dir_ / "tree";
    fs::create_directories(tree / "closed");
    fs::create_directories(tree / "open");
    file("tree/closed/hidden.srt", kSrt);
    const std::string seen = file("tree/open/seen.srt", kSrt);
    chown(dir_.c_str(), kNobody, kNobody);
    for (const fs::path& path : {tree, tree / "open", fs::path(seen)}) {
        chown(path.c_str(), kNobody, kNobody);
    }
    chmod((tree / "closed").c_str(), 0700);  // root's, closed to nobody
    const Outcome r = run_in_child({"-r", tree.string()}, true);
    EXPECT_EQ(r.status, kExitFailed) << r.err;
    EXPECT_NE(r.err.find("bigsub-cli: " + (tree / "closed").string() +
                         ": cannot open the folder: Permission denied\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("2 timing lines: " + seen + "\n1 converted, 1 failed\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(slurp(seen), converted(kSrt));
}

// A folder the user may search and write but not read cannot be opened to
// be flushed: the rename is done, and the run says it may not last.
TEST_F(CliUnprivileged, FolderThatCannotBeOpenedToBeSyncedIsReported) {
    const fs::path sub = dir_ / "unlisted";
    fs::create_directory(sub);
    const std::string a = (sub / "a.srt").string();
    write_bytes(a, kSrt);
    ASSERT_EQ(chown(sub.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(a.c_str(), kNobody, kNobody), 0);
    chmod(sub.c_str(), 0333);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{a}, std::vector<std::string>{"--form", "ass", a}}) {
        const Outcome r = run_in_child(args, true);
        const std::string done = args.size() == 1 ? "replaced" : "created";
        const std::string target = args.size() == 1 ? a : (sub / "a.ass").string();
        EXPECT_EQ(r.status, kExitFailed) << done;
        EXPECT_EQ(r.err,
                  "bigsub-cli: " + target + ": " + done +
                      ", but its folder could not be opened to be synced: Permission denied\n");
    }
    chmod(sub.c_str(), 0755);
    EXPECT_EQ(slurp(a), converted(kSrt));
    EXPECT_EQ(entries(sub), (std::set<std::string>{"a.ass", "a.srt"}));
}

}  // namespace
}  // namespace bigsub
