// bigsub-cli --preview in-process: its usage errors, and with libass the
// picture, the cue picked, the files it refuses and every encoding.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "preview/preview.h"
#include "tests/support/cli_runs.h"

namespace bigsub {
namespace {

using test_support::CliFiles;
using test_support::kCliSrt;
using test_support::run;
using test_support::slurp;

class CliPreview : public CliFiles {};

// The height a report gives for "now" or "after", or -1.
int reported_height(const std::string& report, const std::string& which) {
    std::smatch match;
    const std::regex line("(^|\n)" + which + ": caption ([0-9]+) px high");
    return std::regex_search(report, match, line) ? std::stoi(match[2]) : -1;
}

TEST_F(CliPreview, UsageErrorsWriteNothing) {
    const std::string srt = file("film.srt", kCliSrt);
    const std::string png = (dir_ / "p.png").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--preview", png, "--preview-size", "1920", srt}, "--preview-size takes WIDTHxHEIGHT"},
        {{"--preview", png, "--preview-size", "10x10", srt}, "each side 64 to 4096"},
        {{"--preview", png, "--at", "1:75", srt}, "--at takes a TIME"},
        {{"--preview-size", "1280x720", srt}, "go with --preview"},
        {{"--at", "5", srt}, "go with --preview"},
        {{"--preview", png, "--stdout", srt}, "--preview takes none of"},
        {{"--preview", png, "--undo", srt}, "--preview takes none of"},
        {{"--preview", png, srt, srt}, "--preview takes exactly one FILE"},
        {{"--preview", png}, "no FILE given"},
    };
    for (const Case& c : cases) {
        const auto outcome = run(c.args);
        EXPECT_EQ(outcome.status, 2) << c.message;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(png)) << c.message;
    }
    EXPECT_EQ(slurp(srt), kCliSrt);
}

TEST_F(CliPreview, DrawsTheCueAtTheTimeAndLeavesTheFile) {
    const std::string srt = file("film.srt", kCliSrt);
    const std::string png = (dir_ / "p.png").string();
    if (!preview_available()) {
        const auto outcome = run({"--preview", png, srt});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find(std::string(preview_unavailable_reason())), std::string::npos);
        GTEST_SKIP() << "built without libass and libpng";
    }
    struct Case {
        std::string at;  // empty: the default
        std::string shown;
    };
    // Cues at 1-4 s and 5-6 s.
    const std::vector<Case> cases = {{"", "cue 1 at 0:00:02.500"},
                                     {"0", "cue 1 at 0:00:02.500"},
                                     {"3.9", "cue 1 at 0:00:02.500"},
                                     {"4", "cue 2 at 0:00:05.500"},
                                     {"0:04.5", "cue 2 at 0:00:05.500"}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--preview",      png,      "--form", "font",
                                         "--preview-size", "640x360"};
        if (!c.at.empty()) args.insert(args.end(), {"--at", c.at});
        args.push_back(srt);
        const auto outcome = run(args);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.err.find(c.shown), std::string::npos) << c.at << ": " << outcome.err;
        EXPECT_TRUE(slurp(png).starts_with("\x89PNG\r\n\x1A\n"));
        // The font form at 30 against FFmpeg's 16: clearly taller.
        EXPECT_GT(reported_height(outcome.err, "after") * 10,
                  reported_height(outcome.err, "now") * 14)
            << outcome.err;
    }
    EXPECT_EQ(slurp(srt), kCliSrt);

    std::filesystem::remove(png);
    const auto after_all = run({"--preview", png, "--at", "6", srt});
    EXPECT_EQ(after_all.status, 1);
    EXPECT_NE(after_all.err.find("no caption at or after 0:00:06.000 (the last ends at "
                                 "0:00:06.000); no picture written"),
              std::string::npos)
        << after_all.err;
    EXPECT_FALSE(std::filesystem::exists(png));

    const std::string empty = file("empty.srt", "no cues here\r\n1\r\n");
    const auto no_cues = run({"--preview", png, empty});
    EXPECT_EQ(no_cues.status, 1);
    EXPECT_NE(no_cues.err.find("no caption with text in it; no picture written"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(png));

    // What is there and is no picture (the subtitle file itself, say) stays.
    const auto over_itself = run({"--preview", srt, srt});
    EXPECT_EQ(over_itself.status, 1);
    EXPECT_NE(over_itself.err.find("not a PNG picture; left alone"), std::string::npos);
    EXPECT_EQ(slurp(srt), kCliSrt);
}

// Every encoding of the golden files, each form: a picture, and the font
// and ass forms drawn clearly taller than the file is now.
TEST_F(CliPreview, EveryEncodingAndForm) {
    if (!preview_available()) GTEST_SKIP() << "built without libass and libpng";
    for (const auto& entry : std::filesystem::directory_iterator(BIGSUB_GOLDEN_DIR)) {
        // Its full-width timing lines are BigSub's alone: players take them
        // for text, so its first cue runs on through the next ones.
        if (entry.path().extension() != ".srt" || entry.path().stem() == "gbk-cues") continue;
        const std::string bytes = slurp(entry.path());
        const std::string srt = file(entry.path().filename().string(), bytes);
        for (const std::string form : {"braces", "font", "ass"}) {
            const std::string png = (dir_ / (form + ".png")).string();
            const auto outcome = run({"--preview", png, "--preview-size", "640x360", "--form", form,
                                      "--no-captions", srt});
            ASSERT_EQ(outcome.status, 0) << srt << " " << form << ": " << outcome.err;
            const int now = reported_height(outcome.err, "now");
            const int after = reported_height(outcome.err, "after");
            EXPECT_GT(now, 0) << srt << ": " << outcome.err;
            if (form == "braces") {
                EXPECT_EQ(after, now) << srt << ": " << outcome.err;
            } else {
                EXPECT_GT(after * 10, now * 14) << srt << " " << form << ": " << outcome.err;
            }
        }
        EXPECT_EQ(slurp(srt), bytes);
    }
}

}  // namespace
}  // namespace bigsub
