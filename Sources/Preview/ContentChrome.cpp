#include "Preview/ContentChrome.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Core/Preferences.h"
#include "Platform/DiskSpace.h"
#include "Platform/SafeFile.h"
#include "Platform/SessionEnd.h"
#include "Platform/StandardPaths.h"
#include "Platform/SystemEvents.h"
#include "Platform/SystemLog.h"
#include "Preview/ContentPages.h"
#include "Preview/DownloadDestination.h"
#include "Preview/WebFindBar.h"
#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"
#include "UI/ImageResources.h"
#include "UI/ByteCountFormat.h"
#include "UI/PanelStyle.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

QString ContentChrome::decimal(double value)
{
    QString text = QString::number(value, 'g', 17);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

void ContentChrome::setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QToolButton *ContentChrome::makeIconButton(QWidget *parent, const QString &artwork, const QString &tip)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    const qreal ratio = parent->devicePixelRatioF();
    QImage image = ImageResources::tinted(artwork, PanelStyle::textPrimary(), 16, ratio);
    image.setDevicePixelRatio(ratio);
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setIconSize(QSize(16, 16));
    return button;
}

namespace {

// Writes and reports; the caller has made sure the file may be replaced.
void writeText(QWidget *window, CodeTextView *textView, QPushButton *saveButton, const QUrl &url,
               const LoadedText &loaded, Dispatch::DelayedCall &titleReset,
               const std::function<void(const QString &, const std::optional<LoadedText> &)> &finished)
{
    const QString path = url.toLocalFile();
    textView->finishShowing();
    const QByteArray bytes = loaded.bytesFor(textView->document()->toRawText());
    const QString error = ContentPages::writeFileBytes(path, bytes);
    if (!error.isEmpty()) {
        Logger::error(QStringLiteral("Saving %1 failed: %2").arg(Logger::redact(path), error));
        const QString title = LanguageService::tr("Couldn't save %@").replace(QLatin1String("%@"), url.fileName());
        auto *alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, window);
        alert->setInformativeText(error);
        alert->setWindowModality(Qt::WindowModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->open();
        finished(error, std::nullopt);
        return;
    }
    textView->document()->setModified(false);
    saveButton->setEnabled(false);
    saveButton->setText(LanguageService::tr("Saved ✓"));
    titleReset.cancel();
    QPointer<QPushButton> button(saveButton);
    titleReset = Dispatch::mainAfter(1.5, saveButton, [button] {
        if (button)
            button->setText(LanguageService::tr("Save"));
    });
    finished(QString(), LoadedText(bytes, ContentPages::stampOf(path, bytes)));
}

} // namespace

QByteArray ContentChrome::fileBytes(const CodeTextView *textView, const std::optional<LoadedText> &loaded)
{
    textView->finishShowing();
    return loaded ? loaded->bytesFor(textView->document()->toRawText()) : textView->toPlainText().toUtf8();
}

void ContentChrome::saveText(QWidget *window, CodeTextView *textView, QPushButton *saveButton, const QUrl &url,
                             const std::optional<LoadedText> &loaded, Dispatch::DelayedCall &titleReset,
                             std::function<void(const QString &error, const std::optional<LoadedText> &written)> finished)
{
    const QString path = url.toLocalFile();
    // Only a text read whole from the file can be written back over it: a cut one would cut the file.
    if (!loaded) {
        const QString error = QStringLiteral("the text was not read whole from the file");
        Logger::error(QStringLiteral("Saving %1 refused: %2").arg(Logger::redact(path), error));
        finished(error, std::nullopt);
        return;
    }
    const std::optional<FileStamp> now = ContentPages::fileStamp(path);
    // A file that is gone loses nothing by being written again.
    if (!now || (loaded->stamp() && *now == *loaded->stamp())) {
        writeText(window, textView, saveButton, url, *loaded, titleReset, finished);
        return;
    }
    // Another program wrote the file since it was shown: its version must not be lost unasked.
    Logger::info(QStringLiteral("Saving %1: the file changed on disk since it was loaded; asking").arg(Logger::redact(path)));
    const QString title = LanguageService::tr("“%@” changed on disk").replace(QLatin1String("%@"), url.fileName());
    auto *question = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, window);
    question->setInformativeText(LanguageService::tr(
        "Another program changed this file after it was opened here. Replace its version with yours?"));
    QPushButton *replace = question->addButton(LanguageService::tr("Replace"), QMessageBox::DestructiveRole);
    QPushButton *keep = question->addButton(LanguageService::tr("Cancel"), QMessageBox::RejectRole);
    question->setDefaultButton(keep);
    question->setEscapeButton(keep);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> owner(window);
    QPointer<CodeTextView> text(textView);
    QPointer<QPushButton> button(saveButton);
    QObject::connect(question, &QMessageBox::buttonClicked, window,
                     [owner, text, button, url, replace, document = *loaded, &titleReset,
                      finished](QAbstractButton *clicked) {
                         if (!owner || !text || !button)
                             return;
                         if (clicked != replace) {
                             Logger::info(QStringLiteral("Saving %1: kept the version on disk")
                                              .arg(Logger::redact(url.toLocalFile())));
                             return;
                         }
                         writeText(owner, text, button, url, document, titleReset, finished);
                     });
    question->open();
}

void ContentChrome::saveEdits(QWidget *window, const std::optional<QUrl> &url, CodeTextView *textView,
                              QPushButton *saveButton, bool &dirty, std::optional<LoadedText> &loaded,
                              Dispatch::DelayedCall &titleReset, std::function<void(const QString &error)> finished,
                              std::function<void(bool saved)> done)
{
    if (!url) {
        if (done)
            done(false);
        return;
    }
    // saveText calls back only while the window lives, and so its members with it.
    saveText(window, textView, saveButton, *url, loaded, titleReset,
             [&dirty, &loaded, finished = std::move(finished), done = std::move(done)](
                 const QString &error, const std::optional<LoadedText> &written) {
                 if (error.isEmpty()) {
                     dirty = false;
                     loaded = written;
                 }
                 finished(error);
                 if (done)
                     done(error.isEmpty());
             });
}

ContentChrome::UnsavedEdits ContentChrome::textEdits(QWidget *window, bool unsaved, const std::optional<QUrl> &url,
                                                     CodeTextView *textView, const std::optional<LoadedText> &loaded,
                                                     bool &dirty, std::function<void(std::function<void(bool)>)> save,
                                                     std::function<void()> refresh)
{
    UnsavedEdits edits;
    edits.window = window;
    edits.dirty = unsaved;
    edits.fileName = url ? url->fileName() : QString();
    edits.save = std::move(save);
    edits.discard = [&dirty, refresh = std::move(refresh)] {
        dirty = false;
        refresh();
    };
    edits.take = [textView, &loaded]() -> std::function<QByteArray()> {
        // The text with everything still coming in (a paste being taken in, the rest of a long text), copied now and
        // made whole where the bytes are made: the end never waits for the main thread to take a paste in. The view
        // may go while the bytes are made.
        // A text not read from a file has no breaks of its own to give back: its new lines take LF.
        return [raw = textView->rawTextToCome(), file = loaded.value_or(LoadedText(QByteArray()))] {
            return file.bytesFor(raw());
        };
    };
    return edits;
}

bool ContentChrome::handleKey(const QKeyEvent *event, bool shortcutOverride, const KeyTargets &targets)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    auto act = [shortcutOverride](const std::function<void()> &action) {
        if (!shortcutOverride && action)
            action();
        return true;
    };
    switch (event->key()) {
    case Qt::Key_F:
        return (targets.webShown || targets.textShown) && act(targets.find);
    case Qt::Key_G:
        if (targets.findBar && targets.findBar->isVisible())
            return act([&] { shift ? targets.findBar->findPrevious() : targets.findBar->findNext(); });
        if (targets.textShown && targets.textView)
            return act([&] { shift ? targets.textView->findPrevious() : targets.textView->findNext(); });
        return false;
    case Qt::Key_0:
        return act(targets.resetZoom);
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return act(targets.zoomIn);
    case Qt::Key_Minus:
        return act(targets.zoomOut);
    case Qt::Key_S:
        return targets.saveEnabled && act(targets.save);
    default:
        return false;
    }
}

bool ContentChrome::handleZoomEvent(QEvent *event, const std::function<void()> &zoomIn,
                                    const std::function<void()> &zoomOut, const std::function<void(double)> &pinch)
{
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier))
            return false;
        const int delta = wheel->angleDelta().y();
        if (delta > 0)
            zoomIn();
        else if (delta < 0)
            zoomOut();
        return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() != Qt::ZoomNativeGesture)
            return false;
        pinch(gesture->value());
        return true;
    }
    return false;
}

void ContentChrome::closeFindBars(WebFindBar *findBar, CodeTextView *textView)
{
    if (findBar && !findBar->isHidden())
        findBar->hideBar();
    if (textView && textView->isFindBarVisible())
        textView->hideFindBar();
}

bool ContentChrome::isInOpenFindBar(const QObject *target, const WebFindBar *findBar, const CodeTextView *textView)
{
    const auto *widget = qobject_cast<const QWidget *>(target);
    if (!widget)
        return false;
    if (findBar && !findBar->isHidden() && (widget == findBar || findBar->isAncestorOf(widget)))
        return true;
    return textView && textView->isFindBarVisible() && widget == static_cast<const QWidget *>(textView->findField());
}

bool ContentChrome::showEditableText(CodeTextView *textView, const TextContent &content, const QUrl &url,
                                     std::shared_ptr<CodeTextView::Pieces> pieces, bool &settingText, bool &dirty,
                                     std::optional<LoadedText> &loaded)
{
    settingText = true;
    const bool editable
        = showLoadedText(textView, content, url, ContentPages::hljsLanguage(url), std::move(pieces));
    settingText = false;
    loaded = editable ? std::optional(LoadedText(content.utf8, content.stamp)) : std::nullopt;
    dirty = false;
    return editable;
}

namespace {

// Tells the end that a view holds edits, or that one is being made in it: a paste of megabytes holds the main thread
// for seconds before the text is marked edited, and the end must wait for the main thread to take it. An event that
// turned out to change nothing lets go once it has been handled.
class EditHoldWatch : public QObject {
public:
    explicit EditHoldWatch(CodeTextView *view)
        : QObject(view)
        , m_view(view)
    {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        QObject::connect(view->document(), &QTextDocument::modificationChanged, this,
                         [this](bool modified) { SessionEnd::setHoldingEdits(m_view, modified); });
    }
    ~EditHoldWatch() override { SessionEnd::setHoldingEdits(m_view, false); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::Drop:
        case QEvent::MouseButtonRelease: // the middle button pastes the selection
        case QEvent::ContextMenu: // its Paste
            if (m_view->isReadOnly())
                break;
            SessionEnd::setHoldingEdits(m_view, true);
            QTimer::singleShot(0, this, [this] {
                SessionEnd::setHoldingEdits(m_view, m_view->document()->isModified());
            });
            break;
        default:
            break;
        }
        return false;
    }

private:
    CodeTextView *m_view;
};

} // namespace

void ContentChrome::watchEdits(CodeTextView *textView, QObject *context, const bool &settingText, bool &dirty,
                               std::function<void()> edited)
{
    QObject::connect(textView->document(), &QTextDocument::modificationChanged, context,
                     [&settingText, &dirty, edited = std::move(edited)](bool modified) {
                         if (!modified || settingText)
                             return;
                         dirty = true;
                         edited();
                     });
    new EditHoldWatch(textView);
}

void ContentChrome::fetchText(const QUrl &url, QObject *context,
                              std::function<void(const TextContent &, std::shared_ptr<CodeTextView::Pieces>)> completion,
                              bool withStamp)
{
    ContentPages::fetchTextContent(url, context, [context, completion = std::move(completion)](TextContent content) {
        if (TextPieces::fitsEditing(content.text)) {
            completion(content, nullptr);
            return;
        }
        // Asked after on the main thread only, where the context would go.
        const QPointer<QObject> guard(context);
        Dispatch::background([guard, completion, content = std::move(content)] {
            std::shared_ptr<CodeTextView::Pieces> pieces = CodeTextView::makePieces(LoadedText::shownText(content.text));
            Dispatch::main([guard, completion, content, pieces] {
                if (guard)
                    completion(content, pieces);
            });
        });
    }, withStamp);
}

bool ContentChrome::showLoadedText(CodeTextView *textView, const TextContent &content, const QUrl &url,
                                   const std::optional<QString> &language,
                                   std::shared_ptr<CodeTextView::Pieces> pieces)
{
    // The text first: the language then starts the colouring of this text, never of the one it replaces. A text
    // above the coloured-text limit stays plain (the highlighter sees to it), and so does one shown from its
    // pieces. The byte order mark is left out of the view; Save writes it back.
    textView->showText(LoadedText::shownText(content.text), std::move(pieces));
    textView->setLanguage(textView->isShownInPieces() ? std::nullopt : language);
    textView->document()->setModified(false);
    const bool writable = content.outcome == TextContent::Outcome::loaded && url.isLocalFile()
        && !textView->isShownInPieces();
    textView->setReadOnly(!writable);
    // A text that cannot be edited can still be walked and selected from the keyboard (Ctrl+End, Shift+arrows).
    if (!writable)
        textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return writable;
}

QString ContentChrome::cutNotice(const TextContent &content)
{
    if (content.outcome != TextContent::Outcome::truncated)
        return {};
    QString whole = LanguageService::tr("It is %@ in all and read-only here: saving would cut it to this part.");
    whole.replace(QLatin1String("%@"), ByteCountFormat::file(content.fileSize));
    return LanguageService::tr("The file is longer than 16 MiB; only its beginning is shown.") + QLatin1Char(' ')
        + whole;
}

QString ContentChrome::readNotice(const TextContent &content)
{
    if (content.outcome == TextContent::Outcome::truncated)
        return cutNotice(content);
    if (content.outcome != TextContent::Outcome::notUtf8)
        return {};
    QString notText = LanguageService::tr(
        "The file is not valid UTF-8 text: bytes that are not text show as %@. It is read-only here and will not be "
        "saved.");
    notText.replace(QLatin1String("%@"), QString(QChar::ReplacementCharacter));
    if (content.fileSize > ContentPages::textSizeLimit)
        return LanguageService::tr("The file is longer than 16 MiB; only its beginning is shown.") + QLatin1Char(' ')
            + notText;
    return notText;
}

QString ContentChrome::textNotice(const TextContent &content, const CodeTextView *textView)
{
    if (const QString notice = readNotice(content); !notice.isEmpty())
        return notice;
    if (content.outcome == TextContent::Outcome::loaded && textView->isShownInPieces())
        return LanguageService::tr("Its lines are too long or too many to edit here, so it is shown read-only.");
    return {};
}

QString ContentChrome::plainNotice(const CodeTextView *textView, const std::optional<QString> &language)
{
    if (!language || language->isEmpty())
        return {};
    if (textView->isShownInPieces())
        return LanguageService::tr("Shown without colours: its lines are too long or too many to colour.");
    switch (textView->highlighter()->plainReason()) {
    case CodeHighlighter::PlainReason::tooLong: {
        QString text = LanguageService::tr("Shown without colours: only texts up to %@ are coloured.");
        return text.replace(QLatin1String("%@"), ByteCountFormat::file(CodeHighlighter::colouredTextLimit));
    }
    case CodeHighlighter::PlainReason::overBudget:
        return LanguageService::tr("Shown without colours: colouring it took longer than it may.");
    case CodeHighlighter::PlainReason::failed:
        return LanguageService::tr("Shown without colours: the colouring helper did not run.");
    case CodeHighlighter::PlainReason::no:
        break;
    }
    return {};
}

namespace {

// Follows the colouring of the one text a code view shows for its notice; the next text's follower replaces it.
class TextNoticeFollower : public QObject {
public:
    static constexpr const char *name = "textNoticeFollower";

    TextNoticeFollower(CodeTextView *textView, QObject *context, QString notice, std::optional<QString> language,
                       std::function<void(const QString &, bool)> show)
        : QObject(textView)
        , m_textView(textView)
        , m_context(context)
        , m_notice(std::move(notice))
        , m_language(std::move(language))
        , m_show(std::move(show))
    {
        setObjectName(QLatin1String(name));
        connect(textView->highlighter(), &CodeHighlighter::coloured, this, &TextNoticeFollower::tell);
        connect(textView->highlighter(), &CodeHighlighter::abandoned, this, &TextNoticeFollower::tell);
    }

    void tell()
    {
        if (!m_context)
            return;
        const QString plain = ContentChrome::plainNotice(m_textView, m_language);
        if (plain.isEmpty())
            m_show(m_notice, false);
        else
            m_show(m_notice.isEmpty() ? plain : m_notice + QLatin1Char(' ') + plain, m_notice.isEmpty());
    }

private:
    CodeTextView *m_textView;
    QPointer<QObject> m_context;
    QString m_notice;
    std::optional<QString> m_language;
    std::function<void(const QString &, bool)> m_show;
};

} // namespace

void ContentChrome::followTextNotice(const QString &notice, const std::optional<QString> &language,
                                     CodeTextView *textView, QObject *context,
                                     std::function<void(const QString &notice, bool quiet)> show)
{
    delete textView->findChild<TextNoticeFollower *>(QLatin1String(TextNoticeFollower::name),
                                                     Qt::FindDirectChildrenOnly);
    auto *follower = new TextNoticeFollower(textView, context, notice, language, std::move(show));
    follower->tell();
}

void ContentChrome::setNoticeQuiet(QLabel *label, bool quiet)
{
    setTextColor(label, quiet ? PanelStyle::textSecondary() : PanelStyle::warmCue());
}

QLabel *ContentChrome::makeNoticeLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("cutNotice"));
    label->setFont(PanelStyle::systemFont(12, QFont::Medium));
    setTextColor(label, PanelStyle::warmCue());
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, PanelStyle::overlay());
    label->setPalette(palette);
    label->setWordWrap(true);
    // In line with the toolbar's labels: the indent is the label's own text layout, which nothing outside the label
    // resets; the margins only keep the text off the edges above, below and on the right.
    label->setIndent(18);
    label->setContentsMargins(0, 6, 18, 6);
    label->hide();
    return label;
}

int ContentChrome::noticeHeight(const QLabel *label, int width)
{
    if (!label || label->isHidden())
        return 0;
    return std::max(28, label->heightForWidth(width));
}

namespace {

// The open question of each window and the request that runs when it is answered.
struct OpenQuestion {
    QPointer<QMessageBox> box;
    std::shared_ptr<std::function<void()>> proceed;
};
QHash<const QWidget *, OpenQuestion> &openQuestions()
{
    static QHash<const QWidget *, OpenQuestion> questions;
    return questions;
}

// Quitting closes every window and stops at the first that refuses (a view asking about its edits), having closed
// those before it: the tray icon among them, which left the program running out of reach. So a quit is held here,
// before it reaches the windows, while a watched view holds edits: each is settled in turn, the view brought up for
// its question, and the quit is made again once all are. A Cancel ends the quit as if it had not been asked for:
// nothing is closed, and edits the user chose not to save on the way stay in their views (they are let go only
// when the quit goes on). A view not watched still refuses its close; for it a quit under way is noted, so that the
// quit goes on once its edits are settled.
class QuitWatch : public QObject {
public:
    static QuitWatch &shared()
    {
        static QuitWatch *watch = [] {
            auto *created = new QuitWatch;
            QCoreApplication::instance()->installEventFilter(created);
            return created;
        }();
        return *watch;
    }

    bool quitting() const { return m_quitting; }

    void watch(QWidget *view, std::function<ContentChrome::UnsavedEdits()> edits)
    {
        m_views.removeIf([](const Watched &watched) { return !watched.view; });
        m_views.append({view, std::move(edits)});
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit)
            return false;
        // Each quit starts a new round: a question still open joins it, an older round's answers are dropped.
        const quint64 round = ++m_round;
        m_settled.clear();
        m_discards.clear();
        m_holding = true;
        m_inFilter = true;
        settleNext(round);
        m_inFilter = false;
        if (m_holding) {
            Logger::info(QStringLiteral("Quitting waits for unsaved edits to be settled"));
            event->ignore();
            return true;
        }
        if (!m_quitting) {
            m_quitting = true;
            QTimer::singleShot(0, this, [this] { m_quitting = false; });
        }
        return false;
    }

private:
    struct Watched {
        QPointer<QWidget> view;
        std::function<ContentChrome::UnsavedEdits()> edits;
    };

    using QObject::QObject;
    QuitWatch() = default;

    // Asks about the next view holding edits; once every one is settled, lets go of the edits not to be saved and
    // the quit goes on: at once when nothing had to wait, else by quitting again.
    void settleNext(quint64 round)
    {
        if (round != m_round)
            return;
        for (const Watched &watched : std::as_const(m_views)) {
            QWidget *view = watched.view;
            if (!view || m_settled.contains(view))
                continue;
            ContentChrome::UnsavedEdits edits = watched.edits();
            if (!edits.dirty)
                continue;
            if (!SystemEvents::isTerminating()) {
                if (view->isMinimized())
                    view->showNormal();
                view->raise();
                view->activateWindow();
            }
            edits.discard = [this, round, discard = std::move(edits.discard)] {
                if (round == m_round && discard)
                    m_discards.append(discard);
            };
            QPointer<QWidget> guard(view);
            ContentChrome::settleUnsavedEdits(edits, [this, round, guard] {
                if (round != m_round)
                    return;
                m_settled.insert(guard.data());
                settleNext(round);
            });
            return;
        }
        m_holding = false;
        const QList<std::function<void()>> discards = std::exchange(m_discards, {});
        for (const std::function<void()> &discard : discards)
            discard();
        if (!m_inFilter)
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }

    QList<Watched> m_views;
    QSet<const QWidget *> m_settled;
    QList<std::function<void()>> m_discards;
    quint64 m_round = 0;
    bool m_holding = false;
    bool m_inFilter = false;
    bool m_quitting = false;
};

} // namespace

QString ContentChrome::unsavedEditsFolder()
{
    return StandardPaths::unsavedEditsFolder();
}

namespace {

// The paths promised to copies still being written: two views of files of the same name kept in the same second
// must not be given one name, which the later write would replace.
struct ReservedNames {
    std::mutex lock;
    QSet<QString> paths;
};
ReservedNames &reservedNames()
{
    static ReservedNames *shared = new ReservedNames;
    return *shared;
}

// Why `folder` (or, while it is missing, the nearest folder above it) could not take a copy of `bytes` bytes, as a
// user would put it: read-only, full, not private; else `error`, the system's words.
QString keepProblem(const QString &folder, qint64 bytes, const QString &error)
{
    QString existing = folder;
    struct stat info {};
    while (!existing.isEmpty() && ::lstat(QFile::encodeName(existing).constData(), &info) != 0) {
        const QString parent = QFileInfo(existing).absolutePath();
        existing = parent == existing ? QString() : parent;
    }
    struct statvfs disk {};
    if (!existing.isEmpty() && ::statvfs(QFile::encodeName(existing).constData(), &disk) == 0
        && (disk.f_flag & ST_RDONLY))
        return QStringLiteral("the Unsaved Edits folder is read-only");
    if (const qint64 room = existing.isEmpty() ? -1 : DiskSpace::available(existing); room >= 0 && room <= bytes)
        return QStringLiteral("the disk is full");
    if (existing == folder && (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()))
        return QStringLiteral("the Unsaved Edits folder is not private");
    return error;
}

// Edits that could not be kept: a fault every time. It is said in the log and the system log, on standard error
// (naming the file and why), and to the user at the next start; the end's status says so (exit status 2).
void reportLostEdits(const QString &fileName, const QString &reason)
{
    const QString name = fileName.isEmpty() ? QStringLiteral("an untitled text") : fileName;
    const QString message
        = QStringLiteral("the unsaved edits of “%1” could not be kept (%2); they are lost").arg(name, reason);
    Logger::error(QStringLiteral("Unsaved edits could not be kept: %1; they are lost").arg(reason));
    SystemLog::write(SystemLog::Level::Error, QStringLiteral("Shutdown"), message);
    std::fprintf(stderr, "tobrel: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    Preferences::shared().addLostEdits(name, reason);
    SessionEnd::editsLost();
}

// Takes the edits and has their copy written to the Unsaved Edits folder by a thread of its own; whether it is on its
// way. The text is taken here, on the main thread; making the file's bytes of it (a line diff over megabytes) and the
// write run on that thread, and the end waits for it (SessionEnd::KeptCopy) however long the guard's allowance.
bool keepForLater(const ContentChrome::UnsavedEdits &edits)
{
    const QString folder = ContentChrome::unsavedEditsFolder();
    if (folder.isEmpty() || !edits.take || !StandardPaths::ensurePrivateDirectory(folder)) {
        const int error = errno;
        Logger::error(QStringLiteral("Unsaved edits could not be kept: no private folder for them"));
        reportLostEdits(edits.fileName,
                        keepProblem(folder, 0, QString::fromLocal8Bit(std::strerror(error ? error : EACCES))));
        return false;
    }
    // The file's own name after the time, made safe for a name: no folder part of it can leave the folder. A long
    // name gives way from its end, before the extension, so the date and the kind of file stay readable.
    QString name = edits.fileName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1String("edits"));
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    ReservedNames &reserved = reservedNames();
    QString path;
    {
        std::lock_guard lock(reserved.lock);
        path = DownloadDestination::unique(folder, stamp + QLatin1Char(' ') + name,
                                           [&reserved](const QString &candidate) { return reserved.paths.contains(candidate); });
        if (!path.isEmpty())
            reserved.paths.insert(path);
    }
    if (path.isEmpty()) {
        Logger::error(QStringLiteral("Unsaved edits could not be kept: no free name for them in %1")
                          .arg(Logger::redact(folder)));
        reportLostEdits(edits.fileName, QStringLiteral("no free name in the Unsaved Edits folder"));
        return false;
    }
    auto copy = std::make_shared<SessionEnd::KeptCopy>();
    std::thread([path, folder, fileName = edits.fileName, bytesOf = edits.take(), copy] {
        const QByteArray bytes = bytesOf();
        const SafeFile::Result written = SafeFile::write(path, bytes, 0600);
        {
            std::lock_guard lock(reservedNames().lock);
            reservedNames().paths.remove(path);
        }
        if (!written) {
            copy->failed();
            reportLostEdits(fileName, keepProblem(folder, bytes.size(), written.error));
            return;
        }
        Logger::info(QStringLiteral("The session is ending: unsaved edits kept in the Unsaved Edits folder (%1 bytes, "
                                    "on the disk %2 ms after the signal)")
                         .arg(bytes.size())
                         .arg(SessionEnd::sinceSignalMs()));
    }).detach();
    return true;
}

} // namespace

bool ContentChrome::keepIfSessionEnds(const UnsavedEdits &edits)
{
    if (!edits.dirty || !SystemEvents::isTerminating())
        return false;
    // Edits that could not be given a copy stay in the view: nothing would keep them.
    if (!keepForLater(edits))
        return false;
    if (edits.discard)
        edits.discard();
    return true;
}

void ContentChrome::watchQuitting()
{
    QuitWatch::shared();
}

void ContentChrome::watchQuitting(QWidget *view, std::function<UnsavedEdits()> edits)
{
    QuitWatch::shared().watch(view, std::move(edits));
}

bool ContentChrome::closeWaitsForEdits(QWidget *window, bool unsaved, const std::function<UnsavedEdits()> &edits)
{
    if (!unsaved || keepIfSessionEnds(edits()))
        return false;
    QPointer<QWidget> self(window);
    settleUnsavedEdits(edits(), [self] {
        if (self)
            self->close();
    });
    return true;
}

void ContentChrome::settleUnsavedEdits(const UnsavedEdits &edits, std::function<void()> proceed)
{
    if (!edits.dirty) {
        proceed();
        return;
    }
    if (keepIfSessionEnds(edits)) {
        proceed();
        return;
    }
    if (QuitWatch::shared().quitting()) {
        proceed = [then = std::move(proceed)] {
            then();
            QCoreApplication::quit();
        };
    }
    QWidget *window = edits.window;
    auto it = openQuestions().find(window);
    if (it != openQuestions().end() && it->box) {
        *it->proceed = std::move(proceed);
        it->box->raise();
        return;
    }
    Logger::info(QStringLiteral("A view with unsaved edits is closing; asking whether to save them"));
    QString title = LanguageService::tr("Do you want to save the changes you made to “%@”?");
    title.replace(QLatin1String("%@"), edits.fileName);
    auto *question = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, window);
    question->setObjectName(QStringLiteral("unsavedEditsQuestion"));
    question->setInformativeText(LanguageService::tr("Your changes will be lost if you don't save them."));
    QPushButton *save = question->addButton(LanguageService::tr("Save"), QMessageBox::AcceptRole);
    QPushButton *discard = question->addButton(LanguageService::tr("Don't Save"), QMessageBox::DestructiveRole);
    QPushButton *cancel = question->addButton(LanguageService::tr("Cancel"), QMessageBox::RejectRole);
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    auto pending = std::make_shared<std::function<void()>>(std::move(proceed));
    openQuestions().insert(window, {question, pending});
    QObject::connect(question, &QObject::destroyed, window, [window] { openQuestions().remove(window); });
    QPointer<QWidget> owner(window);
    QObject::connect(question, &QMessageBox::buttonClicked, window,
                     [owner, pending, save, discard, edits](QAbstractButton *clicked) {
                         if (!owner)
                             return;
                         if (clicked == discard) {
                             Logger::info(QStringLiteral("Unsaved edits: not saved, as the user chose"));
                             if (edits.discard)
                                 edits.discard();
                             (*pending)();
                         } else if (clicked == save) {
                             edits.save([owner, pending](bool saved) {
                                 if (owner && saved)
                                     (*pending)();
                             });
                         } else {
                             Logger::info(QStringLiteral("Unsaved edits: kept open, as the user chose"));
                         }
                     });
    question->open();
}
