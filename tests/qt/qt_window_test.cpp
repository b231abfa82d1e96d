// The Linux window driven in-process with real widgets on the offscreen
// platform: real keys, real clipboard, the real file dialog and message
// boxes, answered by the test as a person would answer them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/braces_pass.h"
#include "core/style_tags.h"
#include "platform/qt/gbk.h"
#include "platform/qt/qt_platform.h"
#include "tests/support/scratch_files.h"
#include "ui/flow.h"
#include "ui/messages.h"

namespace bigsub::qt {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

// What a person does with a modal window when it appears.
struct ModalAnswer {
    std::optional<std::string> file;  // a file dialog: type this name, or Cancel
    QMessageBox::StandardButton button = QMessageBox::NoButton;  // a message box
};

struct SeenBox {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
};

class QtWindow : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = fs::current_path();
        dir_ = make_scratch_dir("bigsub-qt-");
    }
    void TearDown() override {
        fs::current_path(before_);
        fs::remove_all(dir_);
    }

    QWidget* widget(ControlId id) { return platform_.widget(id); }
    QLineEdit* size_box() { return static_cast<QLineEdit*>(widget(ControlId::size_box)); }
    QPlainTextEdit* content_box() {
        return static_cast<QPlainTextEdit*>(widget(ControlId::content_box));
    }

    // Runs the program; `script` plays once the window is up, and the
    // window is closed after it unless the script closed it.
    int run(std::function<void()> script) {
        QTimer::singleShot(0, [this, script] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(widget(ControlId::window)));
            script();
            if (widget(ControlId::window)->isVisible()) widget(ControlId::window)->close();
        });
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [this] { answer_modal(); });
        answerer.start(20);
        return app_.run(dir_ / "bigsub");
    }

    void answer_modal() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible() || answers_.empty()) return;
        const ModalAnswer answer = answers_.front();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            answers_.pop_front();
            dialogs_seen_.push_back(dialog->selectedFiles().value(0).toStdString());
            if (!answer.file) {
                dialog->reject();
                return;
            }
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            // Filled in whole: typing would open the name completer's popup,
            // which then takes the Return.
            name->setText(QString::fromStdString(*answer.file));
            QTest::keyClick(name, Qt::Key_Return);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            answers_.pop_front();
            SeenBox seen{to_gbk(box->windowTitle()), to_gbk(box->text()), {}};
            for (QAbstractButton* button : box->buttons())
                seen.buttons.push_back(to_gbk(button->text()));
            boxes_.push_back(seen);
            QAbstractButton* button = box->button(answer.button);
            if (button == nullptr) {
                ADD_FAILURE() << "unexpected box: " << box->text().toStdString();
                box->done(0);  // rather than leave the run waiting on it
                return;
            }
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }

    std::string file(const std::string& name, const std::string& bytes) {
        write_bytes(dir_ / name, bytes);
        return (dir_ / name).string();
    }

    // The tags' style text as the application holds it now.
    std::string style_tag() const { return app_.style_tags().style; }

    QtPlatform platform_;
    Application app_{platform_};
    std::deque<ModalAnswer> answers_;
    std::vector<SeenBox> boxes_;
    std::vector<std::string> dialogs_seen_;
    fs::path dir_;
    fs::path before_;
};

TEST_F(QtWindow, ControlsStandWhereTheModelPutsThem) {
    EXPECT_EQ(
        run([this] {
            QWidget* window = widget(ControlId::window);
            EXPECT_EQ(window->frameGeometry().size(), QSize(380, 268));
            const QRect screen = window->screen()->geometry();
            EXPECT_EQ(window->frameGeometry().topLeft(),
                      QPoint((screen.width() - 380) / 2, (screen.height() - 268) / 2));
            EXPECT_EQ(window->windowTitle(), QString());
            EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
            EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
            for (const ControlSettings& settings : kControls) {
                QWidget* control = widget(settings.id);
                if (!settings.visible) continue;
                ASSERT_NE(control, nullptr);
                EXPECT_TRUE(control->isVisible());
                EXPECT_EQ(control->geometry(), QRect(settings.place.left, settings.place.top,
                                                     settings.place.width, settings.place.height));
            }
            EXPECT_EQ(to_gbk(static_cast<QPushButton*>(widget(ControlId::open_button))->text()),
                      control_settings(ControlId::open_button).text);
            EXPECT_EQ(to_gbk(static_cast<QLabel*>(widget(ControlId::size_label))->text()),
                      control_settings(ControlId::size_label).text);
            auto* notice = static_cast<QLabel*>(widget(ControlId::notice_label));
            EXPECT_TRUE(notice->wordWrap());
            EXPECT_EQ(notice->palette().color(QPalette::WindowText), QColor(192, 96, 0));
            EXPECT_EQ(size_box()->text(), QStringLiteral("30"));
            EXPECT_EQ(size_box()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
            EXPECT_EQ(QApplication::focusWidget(), widget(ControlId::open_button));
            EXPECT_FALSE(window->windowIcon().isNull());
            EXPECT_EQ(app_.style_tags(), default_style_tags());
        }),
        kExitNormal);
    EXPECT_EQ(app_.style_tags(), StyleTags{});  // released at exit
}

TEST_F(QtWindow, TabAndShiftTabWalkTheFocusOrder) {
    run([this] {
        std::vector<QWidget*> seen;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.push_back(QApplication::focusWidget());
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        seen.push_back(QApplication::focusWidget());
        EXPECT_EQ(seen, (std::vector<QWidget*>{
                            widget(ControlId::content_box), widget(ControlId::size_box),
                            widget(ControlId::open_button), widget(ControlId::size_box)}));
        EXPECT_EQ(content_box()->toPlainText(), QString());  // Tab typed nothing
    });
}

TEST_F(QtWindow, SizeBoxFiltersTypingButNotPasting) {
    run([this] {
        size_box()->setFocus();
        size_box()->end(false);
        // Each change rebuilds the tags from the box's text at once.
        const std::string stem(kStyleTagStem);
        QTest::keyClick(size_box(), Qt::Key_A);
        EXPECT_EQ(size_box()->text(), QStringLiteral("30"));
        EXPECT_EQ(style_tag(), kStyleTagDefault);
        QTest::keyClick(size_box(), Qt::Key_5);
        EXPECT_EQ(style_tag(), stem + "305}");
        QTest::keyClick(size_box(), Qt::Key_Minus);
        EXPECT_EQ(style_tag(), stem + "305-}");
        QTest::keyClick(size_box(), Qt::Key_Backspace);
        EXPECT_EQ(style_tag(), stem + "305}");
        QApplication::clipboard()->setText(QStringLiteral("abc"));
        QTest::keyClick(size_box(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(size_box()->text(), QStringLiteral("305abc"));
        EXPECT_EQ(style_tag(), stem + "305abc}");
        EXPECT_EQ(app_.style_tags().promo, std::string(kPromoTagStem) + "307}");
    });
}

TEST_F(QtWindow, FocusGoesToTheOpenButtonWheneverTheWindowIsActivated) {
    run([this] {
        QWidget* window = widget(ControlId::window);
        content_box()->setFocus();
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        EXPECT_EQ(QApplication::focusWidget(), widget(ControlId::open_button));
    });
}

// On X11 the editing keys arrive with a text of their own (Delete with
// U+007F, Backspace with U+0008): they edit, they are not typed characters.
TEST_F(QtWindow, SizeBoxEditingKeysPassWithTheTextX11GivesThem) {
    run([this] {
        size_box()->setFocus();
        size_box()->home(false);
        QTest::sendKeyEvent(QTest::Click, size_box(), Qt::Key_Delete, QStringLiteral("\x7f"),
                            Qt::NoModifier);
        EXPECT_EQ(size_box()->text(), QStringLiteral("0"));
        size_box()->end(false);
        QTest::sendKeyEvent(QTest::Click, size_box(), Qt::Key_Backspace, QStringLiteral("\b"),
                            Qt::NoModifier);
        EXPECT_EQ(size_box()->text(), QString());
    });
}

TEST_F(QtWindow, EscapeClosesFromEveryControl) {
    for (const ControlId id : kFocusOrder) {
        QtPlatform platform;
        Application app(platform);
        QTimer::singleShot(0, [&platform, id] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(platform.widget(ControlId::window)));
            platform.widget(id)->setFocus();
            QTest::keyClick(platform.widget(id), Qt::Key_Escape);
        });
        EXPECT_EQ(app.run(dir_ / "bigsub"), kExitNormal);
        EXPECT_FALSE(platform.widget(ControlId::window)->isVisible());
        EXPECT_EQ(app.style_tags(), StyleTags{});
    }
}

TEST_F(QtWindow, EnterMakesALineOnlyInTheContentBox) {
    run([this] {
        QTest::keyClick(widget(ControlId::open_button), Qt::Key_Return);  // clicks nothing
        EXPECT_TRUE(boxes_.empty() && dialogs_seen_.empty());
        content_box()->setFocus();
        QTest::keyClicks(content_box(), QStringLiteral("a"));
        QTest::keyClick(content_box(), Qt::Key_Return);
        QTest::keyClicks(content_box(), QStringLiteral("b"));
        EXPECT_EQ(platform_.box_text(ControlId::content_box), "a\r\nb");
        size_box()->setFocus();
        QTest::keyClick(size_box(), Qt::Key_Return);
        EXPECT_EQ(size_box()->text(), QStringLiteral("30"));
    });
}

TEST_F(QtWindow, ContentBoxGivesBackTheBytesItWasGiven) {
    run([this] {
        // Lone CR and LF, a byte GBK cannot map before CR LF, a long text.
        const std::string awkward = "a\rb\nc\xA1\r\n\xFF" + std::string(70000, 'x') + "\xC4\xE3";
        platform_.set_box_text(ControlId::content_box, awkward, Encoding::gbk);
        EXPECT_EQ(platform_.box_text(ControlId::content_box), awkward);
        // Once the person edits the box, its content is what it shows.
        platform_.set_box_text(ControlId::content_box, "x\r\n\xC4\xE3", Encoding::gbk);
        content_box()->setFocus();
        content_box()->moveCursor(QTextCursor::End);
        QTest::keyClicks(content_box(), QStringLiteral("y"));
        EXPECT_EQ(platform_.box_text(ControlId::content_box), "x\r\n\xC4\xE3y");
    });
}

TEST_F(QtWindow, ContentBoxShowsUtf8Readably) {
    run([this] {
        // UTF-8: 中文 and a character GBK has not (U+1F600).
        const std::string utf8 = "1\r\n\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80";
        platform_.set_box_text(ControlId::content_box, utf8, Encoding::utf8);
        EXPECT_EQ(
            content_box()->toPlainText(),
            QStringLiteral("1\n") + QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"));
        EXPECT_EQ(platform_.box_text(ControlId::content_box), utf8);
        // Edited, it gives back what it shows, still in UTF-8.
        content_box()->setFocus();
        content_box()->moveCursor(QTextCursor::End);
        QTest::keyClicks(content_box(), QStringLiteral("y"));
        EXPECT_EQ(platform_.box_text(ControlId::content_box), utf8 + "y");
    });
}

// A big text shows its beginning at once and fills in from the event loop;
// the box's bytes are exact all along, and it takes no edit until full.
TEST_F(QtWindow, BigTextFillsInWhileTheWindowAnswers) {
    run([this] {
        std::string big;
        for (int line = 0; big.size() < 1'000'000; ++line)
            big += std::to_string(line) + " \xC4\xE3\xBA\xC3\r\n";
        platform_.set_box_text(ControlId::content_box, "first text\r\n" + big, Encoding::gbk);
        // It replaces a fill under way.
        platform_.set_box_text(ControlId::content_box, big, Encoding::gbk);
        EXPECT_EQ(platform_.box_text(ControlId::content_box), big);
        EXPECT_TRUE(content_box()->toPlainText().startsWith(QStringLiteral("0 ")));
        EXPECT_LT(content_box()->toPlainText().size(), from_gbk(big).size() / 2);
        EXPECT_TRUE(content_box()->isReadOnly());

        QString shown = from_gbk(big);
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !content_box()->isReadOnly(); }, 20000));
        EXPECT_TRUE(content_box()->toPlainText() == shown);
        EXPECT_FALSE(content_box()->document()->isUndoAvailable());
        EXPECT_EQ(platform_.box_text(ControlId::content_box), big);
        // Editable again, and an edit is the person's.
        content_box()->setFocus();
        content_box()->moveCursor(QTextCursor::End);
        QTest::keyClicks(content_box(), QStringLiteral("y"));
        EXPECT_EQ(platform_.box_text(ControlId::content_box), big + "y");
    });
}

TEST_F(QtWindow, ConvertsAFileThroughTheRealDialogAndBoxes) {
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:04,000\r\n\xC4\xE3\xBA\xC3\r\n";
    const std::string path = file("a.srt", srt);
    answers_ = {{path, {}}, {{}, QMessageBox::Yes}, {{}, QMessageBox::Ok}};
    run([this] {
        size_box()->setFocus();
        QTest::keyClick(size_box(), Qt::Key_5);  // 305: the tags of the click
        QTest::mouseClick(widget(ControlId::open_button), Qt::LeftButton);
    });
    EXPECT_EQ(slurp(path), convert_subtitles(srt, std::string(kStyleTagStem) + "305}",
                                             std::string(kPromoTagStem) + "307}")
                               .output);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].title, kConfirmCaption);
    // The box shows CR LF as a line break.
    EXPECT_EQ(boxes_[0].text + "",
              std::string(kConfirmBefore) + "1" +
                  " \xB4\xA6 \xB2\xA2\xC7\xD2\xD2\xD1\xBC\xD3\xB4\xF3\n\n"
                  "\xCA\xC7\xB7\xF1\xBD\xF8\xD0\xD0\xCE\xC4\xBC\xFE\xD0\xB4\xC8\xEB?");
    EXPECT_EQ(boxes_[0].buttons.size(), 2u);
    EXPECT_NE(std::find(boxes_[0].buttons.begin(), boxes_[0].buttons.end(), "\xCA\xC7(&Y)"),
              boxes_[0].buttons.end());  // 是(&Y)
    EXPECT_EQ(boxes_[1].title, kDefaultCaption);
    EXPECT_EQ(boxes_[1].text, kWriteSucceeded);
    EXPECT_EQ(boxes_[1].buttons, std::vector<std::string>{"\xC8\xB7\xB6\xA8"});  // 确定
    EXPECT_EQ(platform_.box_text(ControlId::content_box), srt);
}

// A file dropped onto the window goes straight to the confirmation; the
// dialog then starts on it. The edit boxes take no drop of their own.
TEST_F(QtWindow, DroppedFileSkipsTheDialog) {
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:04,000\r\n\xC4\xE3\xBA\xC3\r\n";
    const std::string dropped = file("dropped.srt", srt);
    run([&] {
        EXPECT_FALSE(content_box()->acceptDrops());
        EXPECT_FALSE(size_box()->acceptDrops());
        answers_ = {{{}, QMessageBox::Yes}, {{}, QMessageBox::Ok}};
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped))});
        QWidget* window = widget(ControlId::window);
        const QPoint at(200, 200);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(window, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(window, &drop);
        EXPECT_TRUE(QTest::qWaitFor([this] { return boxes_.size() == 2; }));
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
        answers_ = {{std::nullopt, {}}, {{}, QMessageBox::No}};
        QTest::mouseClick(widget(ControlId::open_button), Qt::LeftButton);
    });
    EXPECT_EQ(slurp(dropped), convert_subtitles(srt, kStyleTagDefault, kPromoTagDefault).output);
    ASSERT_EQ(boxes_.size(), 3u);
    EXPECT_EQ(boxes_[0].title, kConfirmCaption);
    EXPECT_EQ(boxes_[1].text, kWriteSucceeded);
    EXPECT_EQ(dialogs_seen_, std::vector<std::string>{dropped});  // the dialog starts on it
}

// regression: a dropped name went through a QString, so a name that is not
// UTF-8 (GBK, from a Windows archive) could not be opened, and a file whose
// name held U+FFFD where those bytes were was converted instead.
TEST_F(QtWindow, DroppedNameIsTheFileSystemsBytes) {
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:04,000\r\nx\r\n";
    const std::string gbk = file("\xD6\xD0\xCE\xC4 50%.srt", srt);  // 中文 50%.srt
    const std::string look_alike = file("\xEF\xBF\xBD\xEF\xBF\xBD 50%.srt", srt);
    run([&] {
        answers_ = {{{}, QMessageBox::Yes}, {{}, QMessageBox::Ok}};
        QMimeData data;
        // As a file manager spells it: every byte of the name, percent-encoded.
        data.setUrls(
            {QUrl::fromEncoded("file://" + QByteArray::fromStdString(gbk).toPercentEncoding("/"))});
        const QPoint at(200, 200);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(widget(ControlId::window), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(widget(ControlId::window), &drop);
        EXPECT_TRUE(QTest::qWaitFor([this] { return boxes_.size() == 2; }));
    });
    EXPECT_EQ(slurp(gbk), convert_subtitles(srt, kStyleTagDefault, kPromoTagDefault).output);
    EXPECT_EQ(slurp(look_alike), srt);
}

TEST_F(QtWindow, CancelledDialogOpensOnTheFileChosenLast) {
    const std::string path = file("a.srt", "x");
    answers_ = {{path, {}}, {{}, QMessageBox::No}, {std::nullopt, {}}, {{}, QMessageBox::No}};
    run([this] {
        QTest::mouseClick(widget(ControlId::open_button), Qt::LeftButton);
        QTest::mouseClick(widget(ControlId::open_button), Qt::LeftButton);
    });
    ASSERT_EQ(dialogs_seen_.size(), 2u);
    EXPECT_EQ(dialogs_seen_[1], path);
    EXPECT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(slurp(path), "x");
}

}  // namespace
}  // namespace bigsub::qt

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
