// The batch command on existing .ass and .ssa scripts: --scale, the look
// options and --undo, in-process on every system.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cli/cli.h"
#include "core/ass/ass_scale.h"
#include "core/codecs/encoding.h"
#include "tests/support/cli_runs.h"
#include "tests/support/scratch_files.h"

namespace bigsub {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

using CliScripts = CliFiles;

// 你好 in the text, as UTF-8.
const std::string kScript =
    "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
    "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,"
    "1,2,10,10,10,1\r\n\r\n[Events]\r\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
    "Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,{\\an8\\fs30}\xE4\xBD\xA0\xE5\xA5\xBD"
    "\r\n";

std::string utf16le(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    append_utf16(utf8, false, out);
    return out;
}

TEST_F(CliScripts, ScaleRescaleAndUndoInPlace) {
    // One script in UTF-8 and one in UTF-16 with an .SSA name.
    const std::string a = file("a.ass", kScript);
    const std::string b = file("b.SSA", utf16le(kScript));
    Outcome r = run({"--scale", "150", a, b});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "1 style, 1 override scaled to 150%: " + a +
                         "\n1 style, 1 override scaled to 150%: " + b + "\n");
    EXPECT_EQ(slurp(a), scale_script(kScript, 150, {}).output);
    EXPECT_NE(slurp(a).find("Arial,30,"), std::string::npos);
    EXPECT_EQ(slurp(b), utf16le(slurp(a)));

    AssLook look;
    look.box = AssBox::opaque;
    look.margin = 30;
    r = run({"--scale=200%", "--box=opaque", "--margin", "30", a});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err,
              "1 style, 1 override scaled to 200% (the earlier scale replaced): " + a + "\n");
    EXPECT_EQ(slurp(a), scale_script(kScript, 200, look).output);

    r = run({"--undo", a, b});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err, "undone: " + a + "\nundone: " + b + "\n");
    EXPECT_EQ(slurp(a), kScript);
    EXPECT_EQ(slurp(b), utf16le(kScript));

    r = run({"--undo", a});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.err, "nothing to undo: " + a + "\n");
    EXPECT_EQ(slurp(a), kScript);
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"a.ass", "b.SSA"}));
}

TEST_F(CliScripts, StdoutDryRunAndStandardInputLeaveTheFileAlone) {
    const std::string a = file("a.ass", kScript);
    const std::string scaled = scale_script(kScript, 150, {}).output;
    Outcome r = run({"--scale", "150", "--stdout", a});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, scaled);
    r = run({"--scale", "150", "--dry-run", a});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "1 style, 1 override scaled to 150%: " + a + "\n");
    EXPECT_EQ(slurp(a), kScript);

    EXPECT_EQ(run({"--scale", "150", "-"}, kScript).out, scaled);
    EXPECT_EQ(run({"--undo", "-"}, scaled).out, kScript);
    r = run({"--undo", "-"}, kScript);
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, kScript);
    EXPECT_EQ(r.err, "nothing to undo: -\n");
}

TEST_F(CliScripts, BadValuesAreUsageErrors) {
    const std::string a = file("a.ass", kScript);
    const std::vector<std::vector<std::string>> cases = {
        {"--scale", "0"},
        {"--scale", "9"},
        {"--scale", "1001"},
        {"--scale", "-150"},
        {"--scale", "abc"},
        {"--scale=1.5x"},
        {"--scale"},
        {"--scale", "150", "--outline", "-1"},
        {"--scale", "150", "--outline", "101"},
        {"--scale", "150", "--shadow", "x"},
        {"--scale", "150", "--margin", "4.5"},
        {"--scale", "150", "--margin"},
        {"--scale", "150", "--box=half"},
        {"--outline", "3"},
        {"--box"},
        {"--margin", "40"},
        {"--scale", "150", "--undo"},
        {"--scale", "150", "--size", "40"},
        {"--scale", "150", "--form", "ass"},
        {"--scale", "150", "--font", "Arial"},
        {"--scale", "150", "--outline-colour", "FFFFFF"},
        {"--scale", "150", "--no-captions"},
        {"--scale", "150", "--line-ends", "any"},
        {"--scale", "150", "--overwrite"},
        {"--scale-signs"},
        {"--undo", "--scale-signs"},
    };
    for (std::vector<std::string> args : cases) {
        const std::string shown = ::testing::PrintToString(args);
        args.push_back(a);
        const Outcome r = run(args);
        EXPECT_EQ(r.status, kExitUsage) << shown;
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << shown;
    }
    EXPECT_EQ(slurp(a), kScript);
    const std::string help = run({"--help"}).out;
    for (const char* option : {"--scale PERCENT", "--outline WIDTH", "--shadow DEPTH", "--box",
                               "--margin PIXELS", "--undo"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

TEST_F(CliScripts, WhatCannotBeScaledOrUndoneIsLeftExactlyAsItWas) {
    const std::string scaled = scale_script(kScript, 150, {}).output;
    std::string edited = scaled;
    edited.replace(edited.find("Arial,30,"), 9, "Arial,32,");
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {"a.srt", kScript, {"--scale", "150"}, "not an .ass or .ssa script; left unchanged"},
        {"b.ass",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n",
         {"--scale", "150"},
         "not an ASS or SSA script (no [Script Info] line); left unchanged"},
        {"c.ass", std::string("[Script Info]\r\n\0", 16), {"--scale", "150"}, "zero byte"},
        {"d.ass", edited, {"--undo"}, "were changed after BigSub scaled it; left unchanged"},
        {"e.ass",
         edited,
         {"--scale", "200"},
         "were changed after BigSub scaled it; left unchanged"},
    };
    const std::string good = file("good.ass", kScript);
    for (const auto& c : cases) {
        const std::string path = file(c.name, c.bytes);
        std::vector<std::string> args = c.args;
        args.push_back(path);
        args.push_back(good);
        const Outcome r = run(args);
        EXPECT_EQ(r.status, kExitFailed) << c.name;
        EXPECT_NE(r.err.find("bigsub-cli: " + path + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(slurp(path), c.bytes) << c.name;
        // The other file is still done.
        EXPECT_NE(r.err.find(": " + good + "\n"), std::string::npos) << c.name << ": " << r.err;
        run({"--undo", good});
    }
    const std::string missing = (dir_ / "missing.ass").string();
    EXPECT_EQ(run({"--scale", "150", missing}).status, kExitFailed);
    EXPECT_FALSE(fs::exists(missing));

    const std::string read_only = file("ro.ass", kScript);
    fs::permissions(read_only, fs::perms::owner_read);
    const Outcome r = run({"--scale", "150", read_only});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("left unchanged"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(read_only), kScript);
}

#ifndef _WIN32
// A typeset sign is kept and said so; a script already as asked is not
// written again (same file, same inode); a folder's undo counts the scripts
// BigSub never scaled as unchanged.
TEST_F(CliScripts, SignsAreKeptAndAScriptAsAskedIsLeftUntouched) {
    const std::string signed_script =
        kScript + "Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,{\\pos(10,20)}sign\r\n";
    const std::string a = file("a.ass", signed_script);
    const std::string b = file("b.ass", kScript);
    // The file's identity and time stamp, to the nanosecond.
    const auto inode = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return std::tuple(st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };
    Outcome r = run({"--scale", "150", a});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err, "1 style, 1 override scaled to 150%, 1 sign kept as they were: " + a + "\n");
    const std::string once = slurp(a);
    EXPECT_NE(once.find("{\\fs20\\bord2\\shad1}{\\pos(10,20)}sign"), std::string::npos) << once;
    const auto before = inode(a);
    r = run({"--scale", "150%", a});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err, "1 style, 1 override scaled to 150%, 1 sign kept as they were, unchanged: " +
                         a + "\n");
    EXPECT_EQ(inode(a), before);
    EXPECT_EQ(slurp(a), once);

    r = run({"--scale", "150", "--scale-signs", a});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err,
              "1 style, 1 override scaled to 150% (the earlier scale replaced): " + a + "\n");
    EXPECT_EQ(slurp(a),
              scale_script(signed_script, 150, {}, std::nullopt, SignScaling::whole).output);

    r = run({"--undo", "-r", dir_.string()});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err,
              "undone: " + a + "\nnothing to undo: " + b + "\n1 undone, 0 failed, 1 unchanged\n");
    EXPECT_EQ(slurp(a), signed_script);
    EXPECT_EQ(slurp(b), kScript);
}

// A script behind a link is changed where the link points and the link
// stays; a pipe named like a script is refused at once, never waited on.
TEST_F(CliScripts, ALinkStaysALinkAndAPipeIsRefusedWithoutWaiting) {
    const std::string target = file("real.ass", kScript);
    fs::create_symlink("real.ass", dir_ / "link.ass");
    const std::string link = (dir_ / "link.ass").string();
    EXPECT_EQ(run({"--scale", "150", link}).status, kExitOk);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(target), scale_script(kScript, 150, {}).output);
    EXPECT_EQ(run({"--undo", link}).status, kExitOk);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(target), kScript);

    const std::string pipe = (dir_ / "pipe.ass").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--scale", "150", pipe}, {"--undo", pipe}}) {
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            alarm(10);
            const Outcome r = run(args);
            _exit(r.status == kExitFailed && r.err.find("not a regular file") != std::string::npos
                      ? 0
                      : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << ::testing::PrintToString(args);
    }
}
#endif

}  // namespace
}  // namespace bigsub
