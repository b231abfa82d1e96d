#include "ui/flow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/forms/file_conversion.h"
#include "core/style/style_tags.h"
#include "platform/scripted/scripted_platform.h"
#include "tests/support/braces_of.h"
#include "tests/support/scratch_files.h"
#include "ui/messages.h"

namespace bigsub {
namespace {

namespace fs = std::filesystem;
using namespace test_support;
using scripted::ScriptedPlatform;

const std::string kSrt =
    "1\r\n00:00:01,000 --> 00:00:04,000\r\n\xC4\xE3\xBA\xC3\r\n\r\n"
    "2\r\n00:00:05,000 --> 00:00:06,000\r\nBye\r\n";

std::string converted(const std::string& text, std::string_view style = kStyleTagDefault,
                      std::string_view promo = kPromoTagDefault) {
    return braces_of(text, style, promo).output;
}

// Clicks the open button on the scripted window and answers what the flow asks.
class Flow : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = fs::current_path();
        dir_ = make_scratch_dir("bigsub-flow-");
    }
    void TearDown() override {
        fs::current_path(before_);
        fs::remove_all(dir_);
    }

    std::string file(const std::string& name, const std::string& bytes) {
        write_bytes(dir_ / name, bytes);
        return (dir_ / name).string();
    }

    // One click: the dialog answers `chosen` (nothing: Cancel), then the
    // message boxes answer in order.
    void click(std::optional<std::string> chosen, std::vector<MessageAnswer> answers = {}) {
        platform_.answer_dialog(std::move(chosen));
        for (MessageAnswer answer : answers) platform_.answer_message(answer);
        platform_.click(ControlId::open_button);
    }

    void run() { ASSERT_EQ(app_.run(dir_ / "bigsub"), kExitNormal); }
    void run(const StartOptions& start) {
        ASSERT_EQ(app_.run(dir_ / "bigsub", start), kExitNormal);
    }

    std::vector<ScriptedPlatform::Message> messages() const { return platform_.messages(); }

    ScriptedPlatform platform_;
    Application app_{platform_};
    fs::path dir_;
    fs::path before_;
};

TEST_F(Flow, YesConvertsAndWritesTheFile) {
    const std::string path = file("a.srt", kSrt);
    click(path, {MessageAnswer::yes, MessageAnswer::ok});
    run();
    EXPECT_EQ(slurp(path), converted(kSrt));
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0].text, confirmation_text(2));
    EXPECT_EQ(messages()[0].caption, kConfirmCaption);
    EXPECT_EQ(messages()[0].buttons, MessageButtons::yes_no);
    EXPECT_EQ(messages()[0].icon, MessageIcon::none);
    EXPECT_EQ(messages()[1].text, kWriteSucceeded);
    EXPECT_EQ(messages()[1].caption, kDefaultCaption);
    EXPECT_EQ(messages()[1].buttons, MessageButtons::ok);
    // The box shows the file as loaded, not as converted.
    EXPECT_EQ(platform_.text_of(ControlId::content_box), kSrt);
    EXPECT_EQ(platform_.cursor_log(), (std::vector<std::string>{"wait", "restore", "nudge"}));
    EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"});
}

TEST_F(Flow, ConfirmationTextIsExactBytes) {
    // 一共找到了 1051 处 并且已加大, an empty line, 是否进行文件写入?
    EXPECT_EQ(
        confirmation_text(1051),
        "\xD2\xBB\xB9\xB2\xD5\xD2\xB5\xBD\xC1\xCB 1051 \xB4\xA6 \xB2\xA2\xC7\xD2\xD2\xD1\xBC\xD3"
        "\xB4\xF3\r\n\r\n\xCA\xC7\xB7\xF1\xBD\xF8\xD0\xD0\xCE\xC4\xBC\xFE\xD0\xB4\xC8\xEB?");
    std::string text;
    for (int i = 1; i <= 1051; ++i)
        text += std::to_string(i) + "\r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n\r\n";
    click(file("long.srt", text), {MessageAnswer::no});
    run();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, confirmation_text(1051));
}

TEST_F(Flow, AnyAnswerButYesWritesNothing) {
    const std::string path = file("a.srt", kSrt);
    click(path, {MessageAnswer::no});
    click(path, {MessageAnswer::ok});
    click(path);  // no answer queued: the box fails to show
    run();
    EXPECT_EQ(slurp(path), kSrt);
    ASSERT_EQ(messages().size(), 3u);
    for (const auto& message : messages()) EXPECT_EQ(message.text, confirmation_text(2));
}

TEST_F(Flow, CancelBeforeAnyFileWasChosen) {
    platform_.then([this] { app_.window().set_box_content(ControlId::content_box, "old"); });
    click(std::nullopt, {MessageAnswer::yes, MessageAnswer::ok});
    run();
    EXPECT_EQ(platform_.text_of(ControlId::content_box), "");
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0].text, confirmation_text(0));
    EXPECT_EQ(messages()[1].text, kWriteFailed);
    EXPECT_TRUE(entries(dir_).empty());
}

TEST_F(Flow, CancelAfterAFileWasChosenTakesItAgain) {
    const std::string path = file("a.srt", kSrt);
    click(path, {MessageAnswer::yes, MessageAnswer::ok});
    click(std::nullopt, {MessageAnswer::yes, MessageAnswer::ok});
    run();
    // The second run read the converted file and converted it once more.
    EXPECT_EQ(slurp(path), converted(converted(kSrt)));
    ASSERT_EQ(platform_.dialogs().size(), 2u);
    EXPECT_EQ(platform_.dialogs()[0].initial_file, "");
    EXPECT_EQ(platform_.dialogs()[1].initial_file, path);  // opens on the file chosen last
    EXPECT_EQ(messages()[2].text, confirmation_text(2));   // the same count
}

// A file given at start (from the shell) runs the flow from the read on,
// without the dialog, which then starts on it. (A dropped file does the
// same: the window scenarios play that on every backend.)
TEST_F(Flow, FileFromTheShellSkipsTheDialog) {
    const std::string given = file("given.srt", kSrt);
    platform_.answer_message(MessageAnswer::yes);
    platform_.answer_message(MessageAnswer::ok);
    platform_.then([this] {
        EXPECT_TRUE(platform_.dialogs().empty());
        platform_.answer_dialog(std::nullopt);
        platform_.answer_message(MessageAnswer::no);
    });
    platform_.click(ControlId::open_button);
    ASSERT_EQ(app_.run(dir_ / "bigsub", given), kExitNormal);

    EXPECT_EQ(slurp(given), converted(kSrt));
    ASSERT_EQ(platform_.dialogs().size(), 1u);
    EXPECT_EQ(platform_.dialogs()[0].initial_file, given);
    ASSERT_EQ(messages().size(), 3u);
    EXPECT_EQ(messages()[0].text, confirmation_text(2));
    EXPECT_EQ(messages()[1].text, kWriteSucceeded);
    EXPECT_EQ(messages()[2].text, confirmation_text(2));  // Cancel: the given file again
}

TEST_F(Flow, EmptyFileIsWrittenBackEmpty) {
    const std::string path = file("empty.srt", "");
    click(path, {MessageAnswer::yes, MessageAnswer::ok});
    run();
    EXPECT_EQ(slurp(path), "");
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0].text, confirmation_text(0));
    EXPECT_EQ(messages()[1].text, kWriteSucceeded);
}

TEST_F(Flow, UnreadableFileStopsWithAMessage) {
    const std::string path = file("a.srt", kSrt);
    platform_.fail_next_read();
    click(path, {MessageAnswer::ok});
    click((dir_ / "missing.srt").string(), {MessageAnswer::ok});
    run();
    EXPECT_EQ(slurp(path), kSrt);
    ASSERT_EQ(messages().size(), 2u);
    for (const auto& message : messages()) {
        EXPECT_EQ(message.text, kReadFailed);
        EXPECT_EQ(message.caption, kDefaultCaption);
        EXPECT_EQ(message.buttons, MessageButtons::ok);
    }
    EXPECT_EQ(platform_.text_of(ControlId::content_box), "");
    EXPECT_TRUE(platform_.cursor_log().empty());  // nothing was converted
    EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"});
}

TEST_F(Flow, Utf8AndUtf16FilesAreShownAndWrittenInTheirOwnEncoding) {
    // UTF-8: 中 (its last byte would swallow the CR of the CR LF after it in
    // GBK's two-byte stepping).
    const std::string text = "1\r\n00:00:01,000 --> 00:00:02,000\r\n\xE4\xB8\xAD\r\n";
    std::string utf16 = "\xFE\xFF";
    append_utf16(text, true, utf16);
    std::string with_bom = text;
    with_bom.insert(0, "\xEF\xBB\xBF");
    const std::vector<std::string> files = {text, with_bom, utf16};
    const std::vector<std::string> paths = {file("u8.srt", files[0]), file("bom.srt", files[1]),
                                            file("u16.srt", files[2])};
    for (const std::string& path : paths) click(path, {MessageAnswer::yes, MessageAnswer::ok});
    run();
    ASSERT_EQ(messages().size(), 2 * files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(messages()[2 * i].text, confirmation_text(1)) << i;
        EXPECT_EQ(messages()[2 * i + 1].text, kWriteSucceeded) << i;
        const ConvertedOutput expected = convert_file(files[i], ConversionOptions{});
        EXPECT_EQ(slurp(paths[i]), expected.output) << i;
        EXPECT_NE(expected.output, files[i]) << i;
    }
    // The box shows the last one's text as UTF-8, without its BOM.
    EXPECT_EQ(platform_.encoding_of(ControlId::content_box), Encoding::utf8);
    EXPECT_EQ(platform_.text_of(ControlId::content_box), text);
}

// regression: a file whose lines end in LF alone was one line, reported as
// 0 timing lines and written back with a CR LF appended
TEST_F(Flow, LineFeedOnlyFileGetsItsTagsWithItsOwnLineEnds) {
    const std::string lf = "1\n00:00:01,000 --> 00:00:02,000\nHello\n";
    const std::string path = file("lf.srt", lf);
    click(path, {MessageAnswer::yes, MessageAnswer::ok});
    run();
    EXPECT_EQ(messages()[0].text, confirmation_text(1));
    EXPECT_EQ(slurp(path),
              braces_of(lf, kStyleTagDefault, kPromoTagDefault, LineEnds::follow).output);
    EXPECT_EQ(slurp(path).find('\r'), std::string::npos);
}

// What cannot be written back whole is shown as far as it reads, refused
// by name with an OK box, and left exactly as it was, Yes or not.
TEST_F(Flow, RefusedFilesAreShownButLeftAlone) {
    struct Refused {
        const char* what;
        std::string bytes;
        std::string_view message;
        std::optional<std::string> shown;  // the box's text, when it is checked
    };
    const std::vector<Refused> cases = {
        // UTF-16 without its byte order mark: the box shows up to the zero.
        {"zero byte", std::string("1\0\r\0\n\0x\0", 8), kZeroByteRefused, "1"},
        {"lone low surrogate",
         std::string("\xFF\xFE"
                     "1\0\x00\xDC",
                     6),
         kInvalidUtf16Refused, std::nullopt},
        {"UTF-32",
         std::string("\xFF\xFE\0\0"
                     "1\0\0\0\r\0\0\0\n\0\0\0",
                     16),
         kUtf32Refused, ""},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = file("refused.srt", c.bytes);
        ScriptedPlatform platform;
        Application app(platform);
        platform.answer_message(MessageAnswer::yes);
        platform.answer_message(MessageAnswer::ok);
        ASSERT_EQ(app.run(dir_ / "bigsub", StartOptions{Form::braces, {}, path}), kExitNormal);
        ASSERT_EQ(platform.messages().size(), 1u);  // no question was asked
        EXPECT_EQ(platform.messages()[0].text, c.message);
        EXPECT_EQ(platform.messages()[0].buttons, MessageButtons::ok);
        if (c.shown) {
            EXPECT_EQ(platform.text_of(ControlId::content_box), *c.shown);
        }
        EXPECT_EQ(slurp(path), c.bytes);
        EXPECT_EQ(entries(dir_), std::set<std::string>{"refused.srt"});
    }
}

TEST_F(Flow, LegacyCodePageIsShownReadablyAndWrittenInItsOwnBytes) {
    // windows-1252 French: déjà, été, café.
    const std::string french =
        "1\r\n00:00:01,000 --> 00:00:02,000\r\nD\xE9j\xE0 l'\xE9t\xE9 au caf\xE9\r\n";
    const std::string path = file("fr.srt", french);
    click(path, {MessageAnswer::yes, MessageAnswer::ok});
    run();
    EXPECT_EQ(platform_.encoding_of(ControlId::content_box), Encoding::utf8);
    EXPECT_NE(platform_.text_of(ControlId::content_box).find("D\xC3\xA9j\xC3\xA0"),
              std::string::npos);
    EXPECT_EQ(messages()[0].text, confirmation_text(1));
    EXPECT_EQ(slurp(path), convert_file(french, ConversionOptions{}).output);
    EXPECT_NE(slurp(path).find("\\fnSimHei"), std::string::npos);
}

TEST_F(Flow, WriteThatFailsHalfWayLeavesTheOriginal) {
    const std::string path = file("a.srt", kSrt);
    platform_.fail_next_write_half_way();
    click(path, {MessageAnswer::yes, MessageAnswer::ok});
    platform_.fail_next_write_at_open();
    click(path, {MessageAnswer::yes, MessageAnswer::ok});
    run();
    EXPECT_EQ(slurp(path), kSrt);
    ASSERT_EQ(messages().size(), 4u);
    EXPECT_EQ(messages()[1].text, kWriteFailed);
    EXPECT_EQ(messages()[1].caption, kDefaultCaption);
    EXPECT_EQ(messages()[3].text, kWriteFailed);
    EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"});
}

// The question may stand open for long; another editor saves meanwhile.
TEST_F(Flow, FileChangedWhileTheQuestionIsOpenIsNotWritten) {
    const std::string path = file("a.srt", kSrt);
    const std::function<void()> changes[] = {
        [&] { write_bytes(path, "saved in place by another editor"); },
        [&] {
            write_bytes(dir_ / "a.srt.new", "saved by another editor");
            fs::rename(dir_ / "a.srt.new", path);
        },
    };
    for (const auto& change : changes) {
        platform_.answer_dialog(path);
        platform_.answer_message(MessageAnswer::yes, change);
        platform_.answer_message(MessageAnswer::ok);
        platform_.click(ControlId::open_button);
    }
    run();
    EXPECT_EQ(slurp(path), "saved by another editor");
    ASSERT_EQ(messages().size(), 4u);
    for (const std::size_t i : {1u, 3u}) {
        EXPECT_EQ(messages()[i].text, kChangedSinceRead);
        EXPECT_EQ(messages()[i].caption, kDefaultCaption);
        EXPECT_EQ(messages()[i].buttons, MessageButtons::ok);
    }
    EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"});
}

// The size of the moment of the click decides, for every code page: the
// last text the size box accepted (a refused "1" keeps the 3 before it).
TEST_F(Flow, UsesTheSizeOfTheMomentOfTheClick) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string typed;  // after two backspaces: 30 -> 3 -> ""
        bool pasted;
        std::string size;  // what a conversion takes
    };
    const std::vector<Case> cases = {
        {"GBK, a refused text typed", kSrt, "1", false, "3"},
        {"UTF-8, full-width digits pasted",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\n\xE4\xB8\xAD\r\n", "4\xA3\xB5", true,
         "4\xA3\xB5"},  // 4５
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = file("a.srt", c.bytes);
        ScriptedPlatform platform;
        Application app(platform);
        platform.backspace(ControlId::size_box);
        platform.backspace(ControlId::size_box);
        if (c.pasted) {
            platform.paste(ControlId::size_box, c.typed);
        } else {
            platform.type(ControlId::size_box, c.typed);
        }
        platform.answer_dialog(path);
        platform.answer_message(MessageAnswer::yes);
        platform.answer_message(MessageAnswer::ok);
        platform.click(ControlId::open_button);
        ASSERT_EQ(app.run(dir_ / "bigsub"), kExitNormal);
        ConversionOptions options;
        options.size = c.size;
        EXPECT_EQ(slurp(path), convert_file(c.bytes, options).output);
        EXPECT_NE(slurp(path), convert_file(c.bytes, ConversionOptions{}).output);
    }
    // The GBK file's tags are the size box's, as the box builds them.
    EXPECT_EQ(
        convert_file(kSrt,
                     [] {
                         ConversionOptions options;
                         options.size = "3";
                         return options;
                     }())
            .output,
        converted(kSrt, std::string(kStyleTagStem) + "3}", std::string(kPromoTagStem) + "5}"));
}

// The forms for other players, chosen at start: font overwrites the file,
// ass writes NAME.ass beside it, both with the bytes bigsub-cli writes for
// the same size; a NAME.ass that BigSub did not write is left alone.
TEST_F(Flow, StartedWithAFormWritesThatForm) {
    const std::string utf8 = "1\r\n00:00:01,000 --> 00:00:04,000\r\n\xE4\xBD\xA0\xE5\xA5\xBD\r\n";
    for (const std::string& original : {kSrt, utf8}) {
        SCOPED_TRACE(original);
        ConversionOptions options;
        options.size = "45";
        options.form = Form::font;
        const std::string font = convert_file(original, options).output;
        options.form = Form::ass;
        const std::string script = convert_file(original, options).output;

        const std::string srt = file("Film.srt", original);
        fs::remove(dir_ / "Film.ass");
        {
            ScriptedPlatform platform;
            Application app(platform);
            platform.answer_message(MessageAnswer::yes);
            platform.answer_message(MessageAnswer::ok);
            ASSERT_EQ(app.run(dir_ / "bigsub", StartOptions{Form::font, "45", srt}), kExitNormal);
            EXPECT_EQ(platform.text_of(ControlId::size_box), "45");
            EXPECT_EQ(slurp(srt), font);
        }
        write_bytes(srt, original);
        // Created, then replaced as BigSub's own; the SRT stays as it is.
        for (int round = 0; round < 2; ++round) {
            ScriptedPlatform platform;
            Application app(platform);
            platform.answer_message(MessageAnswer::yes);
            platform.answer_message(MessageAnswer::ok);
            if (round == 1) write_bytes(dir_ / "Film.ass", script + "old\r\n");
            ASSERT_EQ(app.run(dir_ / "bigsub", StartOptions{Form::ass, "45", srt}), kExitNormal);
            EXPECT_EQ(slurp(dir_ / "Film.ass"), script);
            EXPECT_EQ(slurp(srt), original);
            ASSERT_EQ(platform.messages().size(), 2u);
            EXPECT_EQ(platform.messages()[1].text, kWriteSucceeded);
        }
        // Someone else's script of that name.
        const std::string theirs = "[Script Info]\r\nTitle: mine\r\n";
        write_bytes(dir_ / "Film.ass", theirs);
        ScriptedPlatform platform;
        Application app(platform);
        platform.answer_message(MessageAnswer::yes);
        platform.answer_message(MessageAnswer::ok);
        ASSERT_EQ(app.run(dir_ / "bigsub", StartOptions{Form::ass, {}, srt}), kExitNormal);
        EXPECT_EQ(slurp(dir_ / "Film.ass"), theirs);
        EXPECT_EQ(slurp(srt), original);
        ASSERT_EQ(platform.messages().size(), 2u);
        EXPECT_EQ(platform.messages()[1].text, kScriptNotOurs);
        EXPECT_EQ(entries(dir_), (std::set<std::string>{"Film.srt", "Film.ass"}));
    }
}

// A form written beside the file goes where bigsub-cli puts it: into the
// folder that was opened when the file was read, however the path is
// renamed meanwhile, and never through a link of its name.
TEST_F(Flow, SideFileGoesIntoTheFolderThatWasRead) {
#ifdef _WIN32
    // The Windows steps name the folder by its path again: a folder renamed
    // meanwhile is not followed there.
    GTEST_SKIP() << "the Windows steps write beside by path";
#endif
    const FormEntry* side = nullptr;
    for (const FormEntry& form : kForms) {
        if (!form.side_extension.empty()) side = &form;
    }
    ASSERT_NE(side, nullptr);
    fs::create_directory(dir_ / "in");
    const std::string srt = (dir_ / "in" / "Film.srt").string();
    write_bytes(srt, kSrt);
    const std::string name = "Film" + std::string(side->side_extension);
    ConversionOptions options;
    options.form = side->form;
    const std::string expected = convert_file(kSrt, options).output;
    {
        ScriptedPlatform platform;
        Application app(platform);
        platform.answer_message(MessageAnswer::yes, [&] {
            fs::rename(dir_ / "in", dir_ / "moved");
            fs::create_directory(dir_ / "in");
        });
        platform.answer_message(MessageAnswer::ok);
        ASSERT_EQ(app.run(dir_ / "bigsub", StartOptions{side->form, {}, srt}), kExitNormal);
        EXPECT_EQ(platform.messages().back().text, kWriteSucceeded);
        EXPECT_EQ(slurp(dir_ / "moved" / name), expected);
        EXPECT_FALSE(fs::exists(dir_ / "in" / name));
    }
    // A link of that name to a file BigSub wrote is refused, and what it
    // leads to stays as it was.
    fs::remove_all(dir_ / "in");
    fs::rename(dir_ / "moved", dir_ / "in");
    const fs::path elsewhere = dir_ / ("elsewhere" + std::string(side->side_extension));
    fs::rename(dir_ / "in" / name, elsewhere);
    write_bytes(elsewhere, expected + "old\r\n");
    fs::create_symlink(elsewhere, dir_ / "in" / name);
    ScriptedPlatform platform;
    Application app(platform);
    platform.answer_message(MessageAnswer::yes);
    platform.answer_message(MessageAnswer::ok);
    ASSERT_EQ(app.run(dir_ / "bigsub", StartOptions{side->form, {}, srt}), kExitNormal);
    EXPECT_EQ(platform.messages().back().text, kWriteFailed);
    EXPECT_TRUE(fs::is_symlink(dir_ / "in" / name));
    EXPECT_EQ(slurp(elsewhere), expected + "old\r\n");
    EXPECT_EQ(slurp(srt), kSrt);
}

// The window converts through the file conversion, as bigsub-cli does: a
// Yes on each golden file, in each form, writes that form's golden bytes
// (the ass form beside the file); and with a size of its own, what
// convert_file gives for that size.
TEST_F(Flow, YesWritesWhatTheFileConversionWrites) {
    for (const fs::directory_entry& entry : fs::directory_iterator(BIGSUB_GOLDEN_DIR)) {
        if (entry.path().extension() != ".srt") continue;
        const std::string original = slurp(entry.path());
        const std::string stem = entry.path().stem().string();
        for (const FormEntry& form : kForms) {
            for (const char* size : {"30", "4\xA3\xB5"}) {
                SCOPED_TRACE(stem + " " + std::string(form.name) + " " + size);
                ConversionOptions options;
                options.form = form.form;
                options.size = size;
                const std::string expected = convert_file(original, options).output;
                if (std::string_view(size) == "30") {
                    const fs::path golden = entry.path().parent_path() /
                                            (stem + "." + std::string(form.name) + ".expected");
                    ASSERT_EQ(expected, slurp(golden));
                }
                const std::string srt = file(stem + ".srt", original);
                fs::remove(dir_ / (stem + std::string(form.side_extension)));
                ScriptedPlatform platform;
                Application app(platform);
                platform.answer_message(MessageAnswer::yes);
                platform.answer_message(MessageAnswer::ok);
                ASSERT_EQ(app.run(dir_ / "bigsub", StartOptions{form.form, size, srt}),
                          kExitNormal);
                ASSERT_EQ(platform.messages().size(), 2u);
                EXPECT_EQ(platform.messages()[1].text, kWriteSucceeded);
                if (form.side_extension.empty()) {
                    EXPECT_EQ(slurp(srt), expected);
                } else {
                    EXPECT_EQ(slurp(srt), original);
                    EXPECT_EQ(slurp(dir_ / (stem + std::string(form.side_extension))), expected);
                }
            }
        }
    }
}

// regression: running out of memory ended the Qt program; it fails the file
// with a message, and the window goes on to the next file.
TEST_F(Flow, RunningOutOfMemoryFailsThatFileOnly) {
    const std::string path = file("a.srt", kSrt);
    platform_.run_out_of_memory_at_next_read();
    click(path, {MessageAnswer::ok});
    click(path, {MessageAnswer::yes, MessageAnswer::ok});
    run();
    ASSERT_EQ(messages().size(), 3u);
    EXPECT_EQ(messages()[0].text, kOutOfMemory);
    EXPECT_EQ(messages()[0].icon, MessageIcon::error);
    EXPECT_EQ(messages()[1].text, confirmation_text(2));
    EXPECT_EQ(slurp(path), converted(kSrt));
}

}  // namespace
}  // namespace bigsub
