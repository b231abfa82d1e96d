// Implements, for Qt 6 Widgets:
//  - the fixed 380x268 window, centred, with only the close button, and the
//    six controls at their places with their texts, colours and alignment
//  - the keyboard rules (Tab, Shift+Tab, Esc, Enter) and the size box's
//    typing filter, ahead of the focused control
//  - byte-exact edit boxes, the file-open dialog, message boxes with Chinese
//    buttons, and the wait cursor
// Of a file dialog request it ignores path_must_exist (the dialog returns
// only existing files when the file must exist), prompt_to_create (the open
// dialog never creates) and keep_current_directory (Qt's dialog never
// changes the current directory).

#include "platform/qt/qt_platform.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <vector>

#include "platform/qt/gbk.h"
#include "ui/input_rules.h"
#include "ui/messages.h"

// Resources of a static library are registered by hand, outside any
// namespace.
static void register_resources() {
    Q_INIT_RESOURCE(bigsub);
}

namespace bigsub::qt {
namespace {

// GBK button captions of the message boxes.
const char* const kOk = "\xC8\xB7\xB6\xA8";  // 确定
const char* const kYes = "\xCA\xC7(&Y)";     // 是(&Y)
const char* const kNo = "\xB7\xF1(&N)";      // 否(&N)

// How CR LF shows in a widget: as a line break. A lone CR or LF stays in
// the bytes the box keeps but has no face of its own.
QString shown_text(std::string_view bytes, Encoding encoding = Encoding::gbk) {
    std::string lines;
    lines.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            lines.push_back('\n');
            ++i;
        } else if (bytes[i] != '\r' && bytes[i] != '\n') {
            lines.push_back(bytes[i]);
        }
    }
    if (encoding == Encoding::utf8) {
        return QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size()));
    }
    return from_gbk(lines);
}

std::string typed_bytes(const QString& text, Encoding encoding) {
    std::string bytes;
    const QByteArray utf8 = encoding == Encoding::utf8 ? text.toUtf8() : QByteArray();
    for (const char c :
         encoding == Encoding::utf8 ? std::string(utf8.constData(), utf8.size()) : to_gbk(text)) {
        if (c == '\n')
            bytes += "\r\n";
        else
            bytes.push_back(c);
    }
    return bytes;
}

// Keys and clicks the program had not taken yet when a question opens were
// meant for what was on the screen then. Qt gives a key to the window that
// has the focus when the key is taken, not when it was pressed: left
// queued, a "y" typed into the window would answer the box.
class StaleInputDropper final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
                return true;
            default:
                return false;
        }
    }
};

void drop_stale_input() {
    StaleInputDropper dropper;
    QCoreApplication::instance()->installEventFilter(&dropper);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(&dropper);
}

// Qt puts the program's name into an empty title; the title bar is to
// carry no text, so on X11 the window's name is emptied after Qt set it.
void clear_title(QWidget& window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) return;
    const auto atom = [connection](const char* name) {
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return found;
    };
    const auto id = static_cast<xcb_window_t>(window.winId());
    for (const xcb_atom_t name : {atom("_NET_WM_NAME"), atom("_NET_WM_VISIBLE_NAME")}) {
        if (name != XCB_ATOM_NONE) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, name, atom("UTF8_STRING"), 8,
                                0, "");
        }
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        0, "");
    xcb_flush(connection);
}

}  // namespace

bool display_available() {
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
           std::getenv("QT_QPA_PLATFORM") != nullptr;
}

void install_translations() {
    if (QCoreApplication::instance() == nullptr) return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    // "qt" gathers qtbase and the rest; without a catalog for the language
    // the texts stay Qt's own English.
    if (translator->load(QLocale::system(), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

std::filesystem::path program_file() {
    return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
}

struct QtPlatform::State : QObject {
    EventSink* events = nullptr;
    std::unique_ptr<QWidget> window;
    std::map<ControlId, QWidget*> widgets;
    QPlainTextEdit* content_box = nullptr;

    // The bytes last set into each edit box, good until the user edits it.
    struct Shadow {
        std::string bytes;
        bool valid = false;
        Encoding encoding = Encoding::gbk;  // how the box shows them
    };
    std::array<Shadow, kControlIdCount> shadows{};  // by ControlId; only edit boxes use theirs
    bool setting = false;
    bool cursor_remembered = false;

    ControlId id_of(QObject* object) const {
        for (const auto& [id, widget] : widgets) {
            if (widget == object) return id;
        }
        return ControlId::window;
    }

    void changed(ControlId box) {
        if (filling) return;  // our own filling in, after the setting was reported
        if (!setting) shadows[index_of(box)].valid = false;
        events->raise(box, Event::content_changed);
    }

    // A big text goes into the content box piece by piece: the first piece
    // at once, the rest from a zero timer, which Qt runs only once the
    // window system's events are handled, so that the window answers (and
    // the flow goes on to its confirmation, which takes keys at once) while
    // the box fills. Each piece is decoded only when its turn comes, and is
    // small, so that a key never waits long behind one. The box takes no
    // edit until it holds everything; its bytes are the shadow's meanwhile.
    static constexpr std::size_t kFillPiece = 16 * 1024;  // bytes
    std::string unfilled;                                 // the bytes being filled in
    std::size_t filled = 0;
    Encoding fill_encoding = Encoding::gbk;
    bool filling = false;
    QTimer fill_timer;

    // Where the piece starting at `from` ends: after a line feed, which is
    // neither half of a CR LF nor part of a two-byte character, in GBK as in
    // UTF-8; or at the end.
    std::size_t piece_end(std::size_t from) const {
        if (unfilled.size() - from <= kFillPiece) return unfilled.size();
        const std::size_t line_feed = unfilled.find('\n', from + kFillPiece - 1);
        return line_feed == std::string::npos ? unfilled.size() : line_feed + 1;
    }

    void fill_content_box(std::string_view text, Encoding encoding) {
        fill_timer.stop();
        unfilled.assign(text);
        fill_encoding = encoding;
        filled = piece_end(0);
        ask_memory_for(filled);
        filling = true;
        content_box->setPlainText(
            shown_text(std::string_view(unfilled).substr(0, filled), encoding));
        filling = false;
        const bool more = filled < unfilled.size();
        content_box->setReadOnly(more);
        if (more) {
            fill_timer.start(0);
        } else {
            std::string().swap(unfilled);
        }
    }

    // Qt's text document does not throw when memory runs out: it dies on
    // the allocation that failed. So whether the memory a piece needs is
    // there is asked first, with room to spare: the document's text in
    // UTF-16, grown by copying, its layout, and what the flow still needs.
    // Without it the piece is not inserted and memory has run out as
    // anywhere else.
    static void ask_memory_for(std::size_t text_bytes) {
        const std::size_t needed = 8 * text_bytes + (64u << 20);
        void* probe = std::malloc(needed);
        if (probe == nullptr) throw std::bad_alloc();
        std::free(probe);
    }

    void fill_more() {
        try {
            const std::size_t end = piece_end(filled);
            ask_memory_for(end);
            const QString piece =
                shown_text(std::string_view(unfilled).substr(filled, end - filled), fill_encoding);
            QTextDocument* document = content_box->document();
            // The pieces are no edit that Undo could take back piece by piece.
            document->setUndoRedoEnabled(false);
            QTextCursor cursor(document);
            cursor.movePosition(QTextCursor::End);
            filling = true;
            cursor.insertText(piece);
            filling = false;
            document->setUndoRedoEnabled(true);
            filled = end;
        } catch (const std::bad_alloc&) {
            // The box keeps what it shows and takes no edit; the conversion
            // works from the bytes, which are whole.
            filling = false;
            fill_timer.stop();
            std::string().swap(unfilled);
            content_box->document()->setUndoRedoEnabled(true);
            out_of_memory();
            return;
        }
        if (filled == unfilled.size()) {
            fill_timer.stop();
            std::string().swap(unfilled);
            content_box->setReadOnly(false);
        }
    }
    // Set by the platform: says that memory ran out, with the program's message.
    std::function<void()> out_of_memory = [] {};

    // The outer size includes the frame, which the window manager reports
    // only some time after the window is shown: whenever it changes, the
    // window is sized and centred anew. Without a frame the outer size is
    // the window's own.
    QMargins fitted_frame{-1, -1, -1, -1};
    // The frame's report comes as a property of the window, which raises no
    // event of its own when no move or resize comes after it: look for it
    // for a while after showing. regression: a window left 382 x 289 and
    // above centre when the move came before the report.
    QTimer frame_watch;
    int frame_looks = 0;
    void watch_frame() {
        fit_to_frame();
        if (++frame_looks >= kFrameLooks) frame_watch.stop();
    }
    static constexpr int kFrameLooks = 200;  // every 25 ms for 5 s
    void fit_to_frame() {
        const QWindow* handle = window->windowHandle();
        if (handle == nullptr) return;
        const QMargins frame = handle->frameMargins();
        if (frame == fitted_frame) return;
        fitted_frame = frame;
        window->setFixedSize(kMainWindow.outer_width - frame.left() - frame.right(),
                             kMainWindow.outer_height - frame.top() - frame.bottom());
        if (const QScreen* screen = window->screen()) {
            const QRect area = screen->geometry();
            window->move(area.left() + (area.width() - kMainWindow.outer_width) / 2,
                         area.top() + (area.height() - kMainWindow.outer_height) / 2);
        }
    }

    // The window's events that the toolkit does not handle our way.
    bool window_event(QEvent* event) {
        switch (event->type()) {
            case QEvent::WindowActivate:
                // Whenever the window gets the focus it goes to 按钮1, not
                // back to the control that had it last.
                widgets.at(kFocusOrder.front())->setFocus(Qt::ActiveWindowFocusReason);
                break;
            case QEvent::Move:
            case QEvent::Resize:
                fit_to_frame();
                break;
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDropEvent*>(event);
                if (!dropped_file(*drag).empty()) drag->acceptProposedAction();
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                std::string file = dropped_file(*drop);
                if (file.empty()) return true;
                drop->acceptProposedAction();
                // The flow shows modal boxes: it runs once the drop is over,
                // not inside it, where the program that dragged would wait.
                QTimer::singleShot(0, window.get(),
                                   [this, name = std::move(file)] { events->file_dropped(name); });
                return true;
            }
            default:
                break;
        }
        return false;
    }

    // The first local file among what is dragged, as the file system's
    // bytes: the URL's path percent-decoded, never through a QString, so
    // that a name that is not UTF-8 stays itself. Empty when there is none.
    static std::string dropped_file(const QDropEvent& drop) {
        for (const QUrl& url : drop.mimeData()->urls()) {
            if (!url.isLocalFile()) continue;
            const QByteArray path =
                QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
            if (!path.isEmpty()) return path.toStdString();
        }
        return {};
    }

    // The window's keys, looked at before the focused control sees them.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window.get()) return window_event(event);
        if (event->type() != QEvent::KeyPress) return false;
        const auto* press = static_cast<QKeyEvent*>(event);
        const ControlId focused = id_of(watched);
        Key key = Key::other;
        bool shift = (press->modifiers() & Qt::ShiftModifier) != 0;
        switch (press->key()) {
            case Qt::Key_Tab:
                key = Key::tab;
                break;
            case Qt::Key_Backtab:
                key = Key::tab;
                shift = true;
                break;
            case Qt::Key_Escape:
                key = Key::escape;
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                key = Key::enter;
                break;
            default:
                break;
        }
        switch (main_window_key(key, shift, focused)) {
            case KeyAction::focus_next:
            case KeyAction::focus_previous:
                widgets.at(next_focus(focused, shift))->setFocus(Qt::TabFocusReason);
                return true;
            case KeyAction::close_window:
                window->close();
                return true;
            case KeyAction::swallow:
                return true;
            case KeyAction::pass:
                break;
        }
        // The editing shortcuts are control keys, not typed characters,
        // whatever text the platform attaches to them.
        const bool editing_shortcut =
            press->matches(QKeySequence::Paste) || press->matches(QKeySequence::Copy) ||
            press->matches(QKeySequence::Cut) || press->matches(QKeySequence::Undo) ||
            press->matches(QKeySequence::Redo) || press->matches(QKeySequence::SelectAll);
        // X11 gives Delete the text U+007F; it edits, as Backspace does.
        const bool editing_key = press->key() == Qt::Key_Delete ||
                                 (!press->text().isEmpty() && press->text().front() == QChar(0x7F));
        if (control_settings(focused).digits_and_minus_only && !editing_shortcut && !editing_key &&
            !press->text().isEmpty()) {
            const unsigned character = press->text().front().unicode();
            if (!size_box_accepts(character)) return true;  // discarded, no event
        }
        return false;
    }
};

QtPlatform::QtPlatform() : state_(std::make_unique<State>()) {
    register_resources();
    QObject::connect(&state_->fill_timer, &QTimer::timeout, [s = state_.get()] { s->fill_more(); });
    QObject::connect(&state_->frame_watch, &QTimer::timeout,
                     [s = state_.get()] { s->watch_frame(); });
    // Not from inside the timer's piece: once the event loop is back.
    state_->out_of_memory = [this] {
        QTimer::singleShot(0, state_->window.get(),
                           [this] { show_message(*this, kOutOfMemory, MessageIcon::error); });
    };
}

QtPlatform::~QtPlatform() = default;

QWidget* QtPlatform::widget(ControlId id) const {
    if (id == ControlId::window) return state_->window.get();
    const auto found = state_->widgets.find(id);
    return found == state_->widgets.end() ? nullptr : found->second;
}

bool QtPlatform::create_window(EventSink& events) {
    if (QApplication::instance() == nullptr) return false;
    State& s = *state_;
    s.events = &events;
    s.window = std::make_unique<QWidget>(
        nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QWidget& window = *s.window;
    window.setWindowTitle(from_gbk(kMainWindow.title));
    window.setWindowIcon(QIcon(QStringLiteral(":/bigsub/bigsub.png")));
    // A file dropped anywhere onto the window is opened; the edit boxes
    // take no drops of their own.
    window.setAcceptDrops(true);
    window.setFixedSize(kMainWindow.outer_width, kMainWindow.outer_height);
    window.move(kMainWindow.stored_left, kMainWindow.stored_top);

    for (const ControlSettings& settings : kControls) {
        QWidget* made = nullptr;
        switch (settings.kind) {
            case ControlKind::push_button: {
                auto* button = new QPushButton(from_gbk(settings.text), &window);
                button->setAutoDefault(false);
                QObject::connect(button, &QPushButton::clicked,
                                 [&s, id = settings.id] { s.events->raise(id, Event::clicked); });
                made = button;
                break;
            }
            case ControlKind::multi_line_edit: {
                auto* edit = new QPlainTextEdit(&window);
                edit->setAcceptDrops(false);
                edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
                edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                QObject::connect(edit, &QPlainTextEdit::textChanged,
                                 [&s, id = settings.id] { s.changed(id); });
                edit->setPlainText(shown_text(settings.text));
                s.content_box = edit;
                made = edit;
                break;
            }
            case ControlKind::single_line_edit: {
                auto* edit = new QLineEdit(&window);
                edit->setAcceptDrops(false);
                edit->setMaxLength(INT_MAX);
                edit->setAlignment(settings.align == Align::center ? Qt::AlignCenter
                                                                   : Qt::AlignLeft);
                QObject::connect(edit, &QLineEdit::textChanged,
                                 [&s, id = settings.id] { s.changed(id); });
                edit->setText(from_gbk(settings.text));
                made = edit;
                break;
            }
            case ControlKind::label: {
                auto* label = new QLabel(shown_text(settings.text), &window);
                label->setWordWrap(settings.word_wrap);
                label->setAlignment(Qt::AlignLeft | (settings.vertically_centred ? Qt::AlignVCenter
                                                                                 : Qt::AlignTop));
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText,
                                 QColor(settings.text_colour.red, settings.text_colour.green,
                                        settings.text_colour.blue));
                label->setPalette(palette);
                label->setFocusPolicy(Qt::NoFocus);
                made = label;
                break;
            }
            case ControlKind::file_dialog:
            case ControlKind::window:
                continue;  // the dialog component has no face
        }
        made->setGeometry(settings.place.left, settings.place.top, settings.place.width,
                          settings.place.height);
        if (settings.sunken_border || settings.kind == ControlKind::multi_line_edit) {
            // Black on white, and no selection shown while unfocused.
            QPalette palette = made->palette();
            palette.setColor(QPalette::Base, Qt::white);
            palette.setColor(QPalette::Text, Qt::black);
            palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
            palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
            made->setPalette(palette);
        }
        if (settings.takes_focus) made->installEventFilter(&s);
        made->hide();
        s.widgets[settings.id] = made;
    }
    QWidget::setTabOrder(s.widgets.at(kFocusOrder[0]), s.widgets.at(kFocusOrder[1]));
    QWidget::setTabOrder(s.widgets.at(kFocusOrder[1]), s.widgets.at(kFocusOrder[2]));
    return true;
}

void QtPlatform::show_controls() {
    for (const auto& [id, widget] : state_->widgets) widget->show();
}

void QtPlatform::show_window() {
    State& s = *state_;
    QWidget& window = *s.window;
    window.show();
    s.fit_to_frame();
    s.frame_looks = 0;
    s.frame_watch.start(25);
    clear_title(window);
    window.installEventFilter(&s);
    window.activateWindow();
    window.raise();
    s.widgets.at(kFocusOrder.front())->setFocus(Qt::ActiveWindowFocusReason);
}

void QtPlatform::run_event_loop() {
    if (state_->window->isVisible()) QApplication::exec();
}

ByteText QtPlatform::box_text(ControlId box) {
    assert(is_edit_box(box) && "only the edit boxes have content");
    State& s = *state_;
    const State::Shadow& shadow = s.shadows[index_of(box)];
    if (shadow.valid) return shadow.bytes;
    QWidget* edit = s.widgets.at(box);
    if (auto* lines = qobject_cast<QPlainTextEdit*>(edit)) {
        return typed_bytes(lines->toPlainText(), shadow.encoding);
    }
    return to_gbk(static_cast<QLineEdit*>(edit)->text());
}

void QtPlatform::set_box_text(ControlId box, std::string_view text, Encoding encoding) {
    assert(is_edit_box(box) && "only the edit boxes have content");
    State& s = *state_;
    s.setting = true;
    s.shadows[index_of(box)] = {std::string(text), true, encoding};
    QWidget* edit = s.widgets.at(box);
    if (edit == s.content_box) {
        s.fill_content_box(text, encoding);
    } else if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        line->setText(shown_text(text, encoding));
    }
    s.setting = false;
}

std::optional<ByteText> QtPlatform::run_file_dialog(const FileDialogRequest& request) {
    QFileDialog dialog(state_->window.get(), from_gbk(request.title));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(!request.save && request.file_must_exist ? QFileDialog::ExistingFile
                                                                : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.prompt_to_overwrite);
    dialog.setOption(QFileDialog::ReadOnly, false);
    QStringList filters;
    for (const FileFilter& filter : request.filters) {
        QString patterns = from_gbk(filter.pattern);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << from_gbk(filter.description) + QStringLiteral(" (") + patterns +
                       QStringLiteral(")");
    }
    dialog.setNameFilters(filters);
    if (request.start_filter > 0 && request.start_filter <= filters.size()) {
        dialog.selectNameFilter(filters[request.start_filter - 1]);
    }
    if (!request.initial_directory.empty()) {
        dialog.setDirectory(
            QFile::decodeName(QByteArray::fromStdString(request.initial_directory)));
    }
    if (!request.default_extension.empty())
        dialog.setDefaultSuffix(from_gbk(request.default_extension));
    // File names are the file system's own bytes, not GBK.
    if (!request.initial_file.empty()) {
        dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(request.initial_file)));
    }
    // The name as the dialog accepted it: a key typed right behind the Enter
    // may still reach the name field before exec() returns.
    QStringList chosen;
    QObject::connect(&dialog, &QFileDialog::filesSelected,
                     [&chosen](const QStringList& files) { chosen = files; });
    if (dialog.exec() != QDialog::Accepted || chosen.isEmpty()) return std::nullopt;
    return QFile::encodeName(chosen.front()).toStdString();
}

MessageAnswer QtPlatform::message_box(std::string_view text, std::string_view caption,
                                      MessageButtons buttons, MessageIcon icon) {
    if (QApplication::instance() == nullptr) return MessageAnswer::none;
    // No owner window, but modal to the whole program.
    QMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(from_gbk(caption));
    box.setText(shown_text(text));
    switch (icon) {
        case MessageIcon::none:
            break;
        case MessageIcon::error:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        const char* caption;
        MessageAnswer answer;
    };
    std::vector<Choice> choices;
    switch (buttons) {
        case MessageButtons::ok:
            choices = {{QMessageBox::Ok, kOk, MessageAnswer::ok}};
            break;
        case MessageButtons::yes_no:
            choices = {{QMessageBox::Yes, kYes, MessageAnswer::yes},
                       {QMessageBox::No, kNo, MessageAnswer::no}};
            break;
    }
    std::map<QAbstractButton*, MessageAnswer> answers;
    QMessageBox::StandardButtons shown;
    for (const Choice& choice : choices) shown |= choice.button;
    box.setStandardButtons(shown);
    for (const Choice& choice : choices) {
        QAbstractButton* button = box.button(choice.button);
        button->setText(from_gbk(choice.caption));
        answers[button] = choice.answer;
    }
    box.setDefaultButton(choices.front().button);  // the first button is the default
    drop_stale_input();
    box.exec();
    const auto answer = answers.find(box.clickedButton());
    return answer == answers.end() ? MessageAnswer::none : answer->second;
}

void QtPlatform::begin_wait_cursor() {
    if (state_->cursor_remembered) {
        QApplication::changeOverrideCursor(Qt::WaitCursor);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    state_->cursor_remembered = true;
}

void QtPlatform::end_wait_cursor() {
    if (state_->cursor_remembered) {
        QApplication::restoreOverrideCursor();
        state_->cursor_remembered = false;
    }
    // Setting the pointer where it is makes the cursor under it be set anew.
    QCursor::setPos(QCursor::pos());
}

}  // namespace bigsub::qt
