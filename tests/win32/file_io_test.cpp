// The Windows whole-file read and safe replace, on real files under Wine.
#include "files/file_io.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>

#include "files/win32/win32_names.h"
#include "files/win32/wine_unix.h"
#include "tests/support/failing_steps.h"
#include "tests/support/scratch_files.h"

namespace bigsub {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

class FileIo : public ScratchFolder {
protected:
    FileIo() : ScratchFolder("bigsub-io-") {}
    void TearDown() override {
        for (const auto& entry : fs::directory_iterator(dir_))
            SetFileAttributesW(entry.path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
        ScratchFolder::TearDown();
    }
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

// Run by KilledRunsLeaveNothingButWhatTheNextOneRemoves in a process of its
// own, which it ends at the step it is told, as a kill would.
TEST(KilledReplace, Helper) {
    char path[MAX_PATH] = {}, step[16] = {};
    if (GetEnvironmentVariableA("BIGSUB_KILL_PATH", path, sizeof path) == 0 ||
        GetEnvironmentVariableA("BIGSUB_KILL_AT", step, sizeof step) == 0) {
        GTEST_SKIP() << "run by another test";
    }
    const Step at = std::string(step) == "check" ? Step::check : Step::rename;
    FailingSteps steps;
    steps.before = [at](Step now) {
        if (now == at) TerminateProcess(GetCurrentProcess(), 9);
    };
    (void)replace_file(read_whole_file(path).origin, whole(std::string(300000, 'n')), steps);
}

DWORD run_killed_at(const std::string& path, const char* step) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    SetEnvironmentVariableA("BIGSUB_KILL_PATH", path.c_str());
    SetEnvironmentVariableA("BIGSUB_KILL_AT", step);
    std::string command = std::string("\"") + self + "\" --gtest_filter=KilledReplace.Helper";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    DWORD code = 0;
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process) != 0) {
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    SetEnvironmentVariableA("BIGSUB_KILL_PATH", nullptr);
    SetEnvironmentVariableA("BIGSUB_KILL_AT", nullptr);
    return code;
}

// Killed while it waits for the hold, a run leaves nothing: its temporary
// file is deleted when closed until it is complete. Killed at the rename it
// leaves its complete temporary file, which the next run in the folder
// removes once it is stale.
TEST_F(FileIo, KilledRunsLeaveNothingButWhatTheNextOneRemoves) {
    const std::string path = file("a.srt", "original");
    EXPECT_EQ(run_killed_at(path, "check"), 9u);
    EXPECT_EQ(slurp(path), "original");
    EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"});

    EXPECT_EQ(run_killed_at(path, "rename"), 9u);
    EXPECT_EQ(slurp(path), "original");
    std::set<std::string> left = entries(dir_);
    left.erase("a.srt");
    ASSERT_EQ(left.size(), 1u);
    const std::string dead = (dir_ / *left.begin()).string();
    write_bytes(dir_ / "~bigsub-12345678.tmp", "a run still writing");
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER old{};
    old.LowPart = now.dwLowDateTime;
    old.HighPart = now.dwHighDateTime;
    old.QuadPart -= 2ull * 60 * 60 * 10000000;
    const FILETIME two_hours_ago{old.LowPart, old.HighPart};
    HANDLE stale =
        CreateFileA(dead.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(stale, INVALID_HANDLE_VALUE);
    SetFileTime(stale, nullptr, nullptr, &two_hours_ago);
    CloseHandle(stale);

    const WriteResult written = replace_file(read_whole_file(path).origin, "new");
    EXPECT_TRUE(written.ok) << written.error;
    EXPECT_EQ(slurp(path), "new");
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"a.srt", "~bigsub-12345678.tmp"}));
}

// The Unix name of a Windows path, under Wine on Linux.
std::string unix_name(const fs::path& path) {
    return wine_unix::unix_path(system_path(path.string()));
}

// A Unix symbolic link, made as another program on the host would: Wine
// offers no Windows call that makes one.
long linux_call(long number, const char* first, const char* second) {
#if defined(__x86_64__)
    long result = 0;
    __asm__ __volatile__("syscall"
                         : "=a"(result)
                         : "a"(number), "D"(first), "S"(second)
                         : "rcx", "r11", "memory");
    return result;
#else
    (void)number;
    (void)first;
    (void)second;
    return -38;
#endif
}
bool make_unix_link(const std::string& target, const std::string& at) {
    return linux_call(88, target.c_str(), at.c_str()) == 0;
}
// Wine's own removal does not end on such a link.
void remove_unix_name(const std::string& at) {
    (void)linux_call(87, at.c_str(), nullptr);
}

// Under Wine the temporary file is private to the user from the moment it
// exists, whatever the umask gives: nobody else can open it while the
// content of a private file goes in, and keep it open after. It gets the
// file's own mode only once complete.
TEST_F(FileIo, UnderWineTheTemporaryFileIsPrivateBeforeItsFirstByte) {
    if (!wine_unix::available()) GTEST_SKIP() << "not under Wine on Linux";
    const std::string path = file("private.srt", "original");
    std::optional<std::uint32_t> mode_at_write, mode_after;
    FailingSteps steps;
    steps.before = [&](Step step) {
        if (step != Step::write || mode_at_write) return;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename().string().starts_with("~bigsub-")) {
                mode_at_write = wine_unix::mode_of(unix_name(entry.path()), false);
            }
        }
    };
    const WriteResult written = replace_file(read_whole_file(path).origin, whole("new"), steps);
    EXPECT_TRUE(written.ok) << written.error;
    ASSERT_TRUE(mode_at_write.has_value());
    EXPECT_EQ(*mode_at_write & 0777, 0600u);
    mode_after = wine_unix::mode_of(unix_name(path), false);
    ASSERT_TRUE(mode_after.has_value());
    EXPECT_EQ(*mode_after & 0777, 0666u & ~0022u) << "the file's own mode, given back";
    EXPECT_EQ(slurp(path), "new");
}

// Under Wine a link put at the file's name between the check and the
// replace: the link is not followed (its target was moved to a backup and
// deleted), and the replace is refused, leaving the link and its target.
TEST_F(FileIo, UnderWineALinkPutAtTheNameBeforeTheReplaceIsNotFollowed) {
    if (!wine_unix::available()) GTEST_SKIP() << "not under Wine on Linux";
    const std::string path = file("a.srt", "original");
    const std::string secret = file("secret", "someone else's");
    FailingSteps steps;
    steps.before = [&](Step step) {
        if (step != Step::rename) return;
        fs::rename(path, dir_ / "a.old");
        ASSERT_TRUE(make_unix_link(unix_name(secret), unix_name(dir_) + "/a.srt"));
    };
    const WriteResult written = replace_file(read_whole_file(path).origin, whole("new"), steps);
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.error, "changed since it was read");
    EXPECT_EQ(slurp(secret), "someone else's");
    const auto mode = wine_unix::mode_of(unix_name(path), false);
    ASSERT_TRUE(mode.has_value());
    EXPECT_TRUE(wine_unix::is_link(*mode));
    EXPECT_EQ(slurp(dir_ / "a.old"), "original");
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"a.old", "a.srt", "secret"}));
    remove_unix_name(unix_name(path));
}

// A new file next to the one that was read: never over what is there, and
// never through a link.
TEST_F(FileIo, WhatGoesBesideTheFileNeverReplacesWhatIsThere) {
    const std::string srt = file("film.srt", "subtitles");
    const ReadResult read = read_whole_file(srt);
    ASSERT_TRUE(read.ok) << read.error;
    WriteResult written = write_beside(read.origin, "film.ass", false, whole("script"));
    EXPECT_TRUE(written.ok) << written.error;
    EXPECT_EQ(slurp(dir_ / "film.ass"), "script");
    written = write_beside(read.origin, "film.ass", false, whole("again"));
    EXPECT_EQ(written.failure, WriteResult::Failure::exists);
    EXPECT_EQ(slurp(dir_ / "film.ass"), "script");
    written = write_beside(read.origin, "film.ass", true, whole("replaced"));
    EXPECT_TRUE(written.ok) << written.error;
    EXPECT_EQ(slurp(dir_ / "film.ass"), "replaced");
    written = write_beside(read.origin, "late.ass", false, [&](const PieceSink& put) {
        write_bytes(dir_ / "late.ass", "came meanwhile");
        put("script");
        return true;
    });
    EXPECT_EQ(written.failure, WriteResult::Failure::exists) << written.error;
    EXPECT_EQ(slurp(dir_ / "late.ass"), "came meanwhile");
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"film.ass", "film.srt", "late.ass"}));
}

std::wstring wide_of(const fs::path& path) {
    return path.wstring();
}

// The library's streams take a path through the code page; these do not.
void write_wide(const fs::path& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path.wstring().size();
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::string read_wide(const fs::path& path) {
    HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(cannot open)";
    std::string bytes(1 << 16, '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

std::string utf8_of(const std::wstring& wide) {
    std::string bytes(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1,
                                                                   nullptr, 0, nullptr, nullptr)),
                      '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, bytes.data(), static_cast<int>(bytes.size()),
                        nullptr, nullptr);
    bytes.pop_back();  // the terminating zero
    return bytes;
}

// Under Wine a name must be spelt in the Unix locale's encoding too: with
// GBK, Thai cannot. .ci/win32 runs these tests again under zh_CN.UTF-8,
// where the ANSI code page is 936 all the same.
bool unix_locale_spells_any_name(const fs::path& dir) {
    const fs::path probe = dir / L"\u0E44\U0001F3AC";
    HANDLE file = CreateFileW(probe.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// Names are UTF-8 and reach the system as UTF-16: a name the code page
// cannot spell is read and replaced, and never mapped to a look-alike; a
// path near MAX_PATH, whose temporary file's path is past it, works.
TEST_F(FileIo, NamesOutsideTheCodePageAndLongPathsWork) {
    if (!unix_locale_spells_any_name(dir_))
        GTEST_SKIP() << "the Unix locale cannot spell the names";
    // A folder of 240 characters, as deep as one can be made without the
    // prefix, and names that make paths of 245 to 259.
    fs::path deep = dir_;
    while (deep.wstring().size() + 27 < 240) deep /= L"abcdefghijklmnopqrstuvwxyz";
    deep /= std::wstring(240 - deep.wstring().size() - 1, L'd');
    fs::create_directories(deep);
    ASSERT_EQ(deep.wstring().size(), 240u);
    for (const std::wstring& name :
         {std::wstring(L"Ch\u00E2teau.srt"), std::wstring(L"\u0E44\u0E17\u0E22 \U0001F3AC.srt"),
          std::wstring(L"long.srt"), std::wstring(14, L'n') + L".srt"}) {
        const fs::path folder = name.starts_with(L"long") || name.starts_with(L"n") ? deep : dir_;
        const fs::path path = folder / name;
        write_wide(path, "original");
        write_wide(dir_ / L"Chateau.srt", "look-alike");
        const ReadResult read = read_whole_file(utf8_of(wide_of(path)));
        ASSERT_TRUE(read.ok) << read.error << " (" << path.wstring().size() << " characters)";
        EXPECT_EQ(read.bytes, "original");
        const WriteResult written = replace_file(read.origin, "new");
        EXPECT_TRUE(written.ok) << written.error << " (" << path.wstring().size() << ")";
        EXPECT_EQ(read_wide(path), "new");
        EXPECT_EQ(read_wide(dir_ / L"Chateau.srt"), "look-alike");
        const WriteResult beside = write_beside(
            read.origin, utf8_of(path.stem().wstring() + L".ass"), false, whole("script"));
        EXPECT_TRUE(beside.ok) << beside.error;
        EXPECT_EQ(read_wide(fs::path(path).replace_extension(L".ass")), "script");
        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().wstring().starts_with(L"~bigsub")) {
                left.insert(utf8_of(entry.path().filename().wstring()));
            }
        }
        EXPECT_TRUE(left.empty());
    }
}

// bigsub-cli.exe with a command line as the shell hands it over, in UTF-16.
DWORD run_cli_exe(const std::wstring& arguments, const fs::path& folder) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const fs::path cli =
        fs::path(self).parent_path().parent_path().parent_path() / L"cli" / L"bigsub-cli.exe";
    std::wstring command = L"\"" + cli.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    DWORD code = 1000;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       folder.wstring().c_str(), &startup, &process) != 0) {
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    return code;
}

// Given through the ANSI code page, Château.srt became Chateau.srt and two
// soft hyphens before "stdout" became the option --stdout.
TEST_F(FileIo, TheBatchCommandTakesNamesAsTheShellGivesThem) {
    if (!unix_locale_spells_any_name(dir_))
        GTEST_SKIP() << "the Unix locale cannot spell the names";
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n";
    write_wide(dir_ / L"Ch\u00E2teau.srt", srt);
    write_wide(dir_ / L"Chateau.srt", srt);
    write_wide(dir_ / L"\u00AD\u00ADstdout", srt);
    write_wide(dir_ / L"\u0E44\u0E17\u0E22.srt", srt);
    EXPECT_EQ(run_cli_exe(L"Ch\u00E2teau.srt", dir_), 0u);
    EXPECT_EQ(run_cli_exe(L"\u00AD\u00ADstdout", dir_), 0u);
    EXPECT_EQ(run_cli_exe(L"\u0E44\u0E17\u0E22.srt", dir_), 0u);
    EXPECT_NE(read_wide(dir_ / L"Ch\u00E2teau.srt"), srt);
    EXPECT_NE(read_wide(dir_ / L"\u00AD\u00ADstdout"), srt);
    EXPECT_NE(read_wide(dir_ / L"\u0E44\u0E17\u0E22.srt"), srt);
    EXPECT_EQ(read_wide(dir_ / L"Chateau.srt"), srt);
}

}  // namespace
}  // namespace bigsub
