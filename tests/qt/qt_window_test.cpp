// The Linux window driven in-process with real widgets on the offscreen
// platform: real keys, real clipboard, the real file dialog and message
// boxes, answered by the test as a person would answer them.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/style/style_tags.h"
#include "platform/qt/gbk.h"
#include "platform/qt/qt_platform.h"
#include "tests/support/braces_of.h"
#include "tests/support/scratch_files.h"
#include "tests/support/window_scenarios.h"
#include "ui/flow.h"
#include "ui/messages.h"

namespace bigsub::qt {
namespace {

using namespace test_support;

class QtDriver final : public WindowDriver {
public:
    QWidget* widget(ControlId id) const { return platform_->widget(id); }
    QLineEdit* size_box() const { return static_cast<QLineEdit*>(widget(ControlId::size_box)); }
    QPlainTextEdit* content_box() const {
        return static_cast<QPlainTextEdit*>(widget(ControlId::content_box));
    }

    void press(Keystroke key) override {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        switch (key) {
            case Keystroke::tab:
                return QTest::keyClick(target, Qt::Key_Tab);
            case Keystroke::shift_tab:
                return QTest::keyClick(target, Qt::Key_Tab, Qt::ShiftModifier);
            case Keystroke::escape:
                return QTest::keyClick(target, Qt::Key_Escape);
            case Keystroke::enter:
                return QTest::keyClick(target, Qt::Key_Return);
        }
    }
    void type(ControlId box, std::string_view characters) override {
        QWidget* target = focus_at(box, false);
        for (const char c : characters) {
            if (c == '\b') {
                // As X11 gives it: the key with a text of its own.
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key_Backspace, QStringLiteral("\b"),
                                    Qt::NoModifier);
            } else if (c == '\r') {
                QTest::keyClick(target, Qt::Key_Return);
            } else {
                QTest::keyClick(target, c);
            }
        }
    }
    void paste(ControlId box, std::string_view text) override {
        QApplication::clipboard()->setText(from_gbk(text));
        QTest::keyClick(focus_at(box, false), Qt::Key_V, Qt::ControlModifier);
    }
    void delete_first(ControlId box) override {
        // As X11 gives it: Delete with the text U+007F.
        QTest::sendKeyEvent(QTest::Click, focus_at(box, true), Qt::Key_Delete,
                            QStringLiteral("\x7f"), Qt::NoModifier);
    }
    void click(ControlId button) override {
        if (!window_open()) return;  // a closed window takes no click
        QTest::mouseClick(widget(button), Qt::LeftButton);
    }
    void drop(const std::string& path) override {
        EXPECT_FALSE(content_box()->acceptDrops()) << "the edit boxes take no drop of their own";
        EXPECT_FALSE(size_box()->acceptDrops()) << "the edit boxes take no drop of their own";
        drop_urls({QUrl::fromLocalFile(QString::fromStdString(path))});
    }
    // What a file manager hands over; the flow runs once the drop is over,
    // and has run when this returns.
    void drop_urls(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(200, 200);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(widget(ControlId::window), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(widget(ControlId::window), &drop);
        QTest::qWait(50);
    }
    void then(std::function<void()> look) override { look(); }

    std::string shown_text(ControlId box) override {
        if (box == ControlId::size_box) return size_box()->text().toStdString();
        return content_box()->toPlainText().toStdString();
    }
    ControlId focused() override {
        for (const ControlSettings& settings : kControls) {
            if (widget(settings.id) != nullptr &&
                widget(settings.id) == QApplication::focusWidget())
                return settings.id;
        }
        return ControlId::window;
    }
    bool window_open() override { return widget(ControlId::window)->isVisible(); }
    bool filling() override { return content_box()->isReadOnly(); }
    void wait_until_filled() override {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !filling(); }, 20000));
    }
    bool can_undo(ControlId) override { return content_box()->document()->isUndoAvailable(); }
    bool scrolled_to_top(ControlId) override {
        return content_box()->verticalScrollBar()->value() == 0;
    }

private:
    int play(const std::function<void()>& script) override {
        app_.reset();
        platform_ = std::make_unique<QtPlatform>();
        app_.emplace(*platform_);
        QTimer::singleShot(0, [this, script] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(widget(ControlId::window)));
            script();
            open_after_script_ = window_open();
            if (open_after_script_) widget(ControlId::window)->close();
        });
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [this] { answer_modal(); });
        answerer.start(20);
        return app_->run(folder() / "bigsub");
    }
    Platform& platform() override { return *platform_; }
    Application& app() override { return *app_; }

    // Puts the focus in the box, the caret at its start or end.
    QWidget* focus_at(ControlId box, bool start) {
        QWidget* target = widget(box);
        target->setFocus();
        if (box == ControlId::size_box) {
            start ? size_box()->home(false) : size_box()->end(false);
        } else {
            content_box()->moveCursor(start ? QTextCursor::Start : QTextCursor::End);
        }
        return target;
    }

    void answer_modal() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible() || answers_.empty()) return;
        const ModalAnswer answer = answers_.front();
        answers_.pop_front();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            dialogs_.push_back(QFile::encodeName(dialog->selectedFiles().value(0)).toStdString());
            if (!answer.dialog) ADD_FAILURE() << "a file dialog where a message box was expected";
            if (!answer.dialog || !answer.file) {
                dialog->reject();
                return;
            }
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            // Filled in whole: typing would open the name completer's popup,
            // which then takes the Return.
            name->setText(QFile::decodeName(QByteArray::fromStdString(*answer.file)));
            QTest::keyClick(name, Qt::Key_Return);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes_.push_back(seen(*box));
            const auto button = [&] {
                switch (answer.button) {
                    case MessageAnswer::ok:
                        return QMessageBox::Ok;
                    case MessageAnswer::yes:
                        return QMessageBox::Yes;
                    case MessageAnswer::no:
                        return QMessageBox::No;
                    case MessageAnswer::none:
                        break;
                }
                return QMessageBox::NoButton;
            }();
            QAbstractButton* pressed = answer.dialog ? nullptr : box->button(button);
            if (pressed == nullptr) {
                ADD_FAILURE() << "unexpected box: " << box->text().toStdString();
                box->done(0);  // rather than leave the run waiting on it
                return;
            }
            QTest::mouseClick(pressed, Qt::LeftButton);
        }
    }

    // The box as the person sees it: a CR LF of the program's text is a line
    // break, shown without its CR; the buttons carry the program's captions.
    static SeenBox seen(const QMessageBox& box) {
        std::string shown = to_gbk(box.text());
        EXPECT_EQ(shown.find('\r'), std::string::npos) << "the box shows a CR";
        std::string text;
        for (const char c : shown) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
        std::vector<std::string> captions;
        for (QAbstractButton* button : box.buttons()) captions.push_back(to_gbk(button->text()));
        std::sort(captions.begin(), captions.end());
        MessageButtons buttons = MessageButtons::ok;
        if (captions == std::vector<std::string>{"\xB7\xF1(&N)", "\xCA\xC7(&Y)"}) {  // 否 是
            buttons = MessageButtons::yes_no;
        } else if (captions != std::vector<std::string>{"\xC8\xB7\xB6\xA8"}) {  // 确定
            ADD_FAILURE() << "buttons of unknown captions";
        }
        return {to_gbk(box.windowTitle()), text, buttons,
                !box.isModal() || box.windowModality() != Qt::ApplicationModal};
    }

    std::unique_ptr<QtPlatform> platform_ = std::make_unique<QtPlatform>();
    std::optional<Application> app_;
};

class QtScenario : public ::testing::TestWithParam<WindowScenario> {};

TEST_P(QtScenario, Plays) {
    QtDriver driver;
    GetParam().play(driver);
}

INSTANTIATE_TEST_SUITE_P(Qt, QtScenario,
                         ::testing::ValuesIn(window_scenarios().begin(), window_scenarios().end()),
                         scenario_name);

TEST(QtWindow, ControlsStandWhereTheModelPutsThem) {
    QtDriver d;
    d.run([&] {
        QWidget* window = d.widget(ControlId::window);
        EXPECT_EQ(window->frameGeometry().size(), QSize(380, 268));
        const QRect screen = window->screen()->geometry();
        EXPECT_EQ(window->frameGeometry().topLeft(),
                  QPoint((screen.width() - 380) / 2, (screen.height() - 268) / 2));
        EXPECT_EQ(window->windowTitle(), QString());
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
        for (const ControlSettings& settings : kControls) {
            QWidget* control = d.widget(settings.id);
            if (!settings.visible) continue;
            ASSERT_NE(control, nullptr);
            EXPECT_TRUE(control->isVisible());
            EXPECT_EQ(control->geometry(), QRect(settings.place.left, settings.place.top,
                                                 settings.place.width, settings.place.height));
            EXPECT_TRUE(window->rect().contains(control->geometry())) << "inside the client area";
        }
        EXPECT_EQ(to_gbk(static_cast<QPushButton*>(d.widget(ControlId::open_button))->text()),
                  control_settings(ControlId::open_button).text);
        EXPECT_EQ(to_gbk(static_cast<QLabel*>(d.widget(ControlId::size_label))->text()),
                  control_settings(ControlId::size_label).text);
        auto* notice = static_cast<QLabel*>(d.widget(ControlId::notice_label));
        EXPECT_TRUE(notice->wordWrap());
        EXPECT_EQ(notice->palette().color(QPalette::WindowText), QColor(192, 96, 0));
        EXPECT_EQ(d.size_box()->text(), QStringLiteral("30"));
        EXPECT_EQ(d.size_box()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        EXPECT_EQ(QApplication::focusWidget(), d.widget(ControlId::open_button));
        EXPECT_FALSE(window->windowIcon().isNull());
        EXPECT_EQ(d.tags(), default_style_tags());
    });
}

TEST(QtWindow, FocusGoesToTheOpenButtonWheneverTheWindowIsActivated) {
    QtDriver d;
    d.run([&] {
        QWidget* window = d.widget(ControlId::window);
        d.content_box()->setFocus();
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        EXPECT_EQ(QApplication::focusWidget(), d.widget(ControlId::open_button));
    });
}

// regression: a dropped name went through a QString, so a name that is not
// UTF-8 (GBK, from a Windows archive) could not be opened, and a file whose
// name held U+FFFD where those bytes were was converted instead.
TEST(QtWindow, DroppedNameIsTheFileSystemsBytes) {
    QtDriver d;
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:04,000\r\nx\r\n";
    const std::string gbk = d.file("\xD6\xD0\xCE\xC4 50%.srt", srt);  // 中文 50%.srt
    const std::string look_alike = d.file("\xEF\xBF\xBD\xEF\xBF\xBD 50%.srt", srt);
    d.answer_box(MessageAnswer::yes);
    d.answer_box(MessageAnswer::ok);
    d.run([&] {
        // As a file manager spells it: every byte of the name, percent-encoded.
        d.drop_urls(
            {QUrl::fromEncoded("file://" + QByteArray::fromStdString(gbk).toPercentEncoding("/"))});
    });
    EXPECT_EQ(slurp(gbk), braces_of(srt, kStyleTagDefault, kPromoTagDefault).output);
    EXPECT_EQ(slurp(look_alike), srt);
    EXPECT_EQ(d.boxes().size(), 2u);
}

// Memory that runs out while a big file fills the content box: Qt's text
// document dies on an allocation that failed rather than throw, so the
// window asks for the memory before each piece and fails the file with the
// out-of-memory message instead. The program itself, under two limits on
// its address space, must still be waiting on its question when it is
// stopped, never have crashed, and the file is as it was.
TEST(QtWindow, MemoryRunningOutWhileTheBoxFillsIsNoCrash) {
    const std::string folder =
        ::testing::TempDir() + "bigsub-memory-" + std::to_string(static_cast<long>(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/big.srt";
    std::string cues;
    for (int i = 1; i <= 1200000; ++i) {
        cues += std::to_string(i) +
                "\r\n00:00:01,000 --> 00:00:02,000\r\n\xC4\xE3\xBA\xC3 a caption line of some "
                "length\r\n\r\n";
    }
    write_bytes(path, cues);
    for (const char* limit : {"500000", "900000"}) {
        const std::string command = std::string("ulimit -v ") + limit +
                                    "; QT_QPA_PLATFORM=offscreen timeout 15 " BIGSUB_APP " '" +
                                    path + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status)) << limit << " KiB: " << status;
        EXPECT_EQ(WEXITSTATUS(status), 124) << limit << " KiB: ended before it was stopped";
    }
    EXPECT_TRUE(slurp(path) == cues) << "the file changed";
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace bigsub::qt

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
