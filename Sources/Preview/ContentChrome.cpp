#include "Preview/ContentChrome.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Platform/SafeFile.h"
#include "Platform/StandardPaths.h"
#include "Platform/SystemEvents.h"
#include "Preview/ContentPages.h"
#include "Preview/WebFindBar.h"
#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"
#include "UI/ImageResources.h"
#include "UI/ByteCountFormat.h"
#include "UI/PanelStyle.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <memory>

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
               Dispatch::DelayedCall &titleReset,
               const std::function<void(const QString &, const std::optional<FileStamp> &)> &finished)
{
    const QString path = url.toLocalFile();
    const QByteArray bytes = textView->toPlainText().toUtf8();
    const QString error = ContentPages::writeTextFile(path, QString::fromUtf8(bytes));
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
    finished(QString(), ContentPages::stampOf(path, bytes));
}

} // namespace

void ContentChrome::saveText(QWidget *window, CodeTextView *textView, QPushButton *saveButton, const QUrl &url,
                             const std::optional<FileStamp> &loaded, Dispatch::DelayedCall &titleReset,
                             std::function<void(const QString &error, const std::optional<FileStamp> &stamp)> finished)
{
    const QString path = url.toLocalFile();
    const std::optional<FileStamp> now = ContentPages::fileStamp(path);
    // A file that is gone loses nothing by being written again.
    if (!now || (loaded && *now == *loaded)) {
        writeText(window, textView, saveButton, url, titleReset, finished);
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
                     [owner, text, button, url, replace, &titleReset, finished](QAbstractButton *clicked) {
                         if (!owner || !text || !button)
                             return;
                         if (clicked != replace) {
                             Logger::info(QStringLiteral("Saving %1: kept the version on disk")
                                              .arg(Logger::redact(url.toLocalFile())));
                             return;
                         }
                         writeText(owner, text, button, url, titleReset, finished);
                     });
    question->open();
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

bool ContentChrome::showLoadedText(CodeTextView *textView, const TextContent &content, const QUrl &url,
                                   const std::optional<QString> &language)
{
    // The text first: the language then starts the colouring of this text, never of the one it replaces. A text
    // above the coloured-text limit stays plain (the highlighter sees to it).
    textView->setPlainText(content.text);
    textView->highlighter()->setLanguage(language);
    textView->document()->setModified(false);
    const bool writable = content.outcome == TextContent::Outcome::loaded && url.isLocalFile();
    textView->setReadOnly(!writable);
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

// Quitting closes every window first and stops when one refuses (a view asking about its edits). Whether a quit is
// under way is noted here, so that the quit goes on once the edits are settled.
class QuitWatch : public QObject {
public:
    static bool quitting()
    {
        static QuitWatch *watch = [] {
            auto *created = new QuitWatch;
            QCoreApplication::instance()->installEventFilter(created);
            return created;
        }();
        return watch->m_quitting;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit && !m_quitting) {
            m_quitting = true;
            QTimer::singleShot(0, this, [this] { m_quitting = false; });
        }
        return false;
    }

private:
    using QObject::QObject;
    QuitWatch() = default;
    bool m_quitting = false;
};

} // namespace

QString ContentChrome::unsavedEditsFolder()
{
    const QString application = StandardPaths::applicationFolder();
    return application.isEmpty() ? QString() : application + QStringLiteral("/Unsaved Edits");
}

namespace {

void keepForLater(const ContentChrome::UnsavedEdits &edits)
{
    const QString folder = ContentChrome::unsavedEditsFolder();
    if (folder.isEmpty() || !edits.text || !StandardPaths::ensurePrivateDirectory(folder)) {
        Logger::error(QStringLiteral("Unsaved edits could not be kept: no private folder for them"));
        return;
    }
    // The file's own name after the time, made safe for a name: no folder part of it can leave the folder.
    QString name = edits.fileName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1String("edits"));
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    QString path = folder + QLatin1Char('/') + stamp + QLatin1Char(' ') + name;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + QLatin1Char('/') + stamp + QStringLiteral(" (%1) ").arg(n) + name;
    const SafeFile::Result written = SafeFile::write(path, edits.text(), 0600);
    if (written)
        Logger::info(QStringLiteral("The session is ending: unsaved edits kept in the Unsaved Edits folder"));
    else
        Logger::error(QStringLiteral("Unsaved edits could not be kept: %1").arg(written.error));
}

} // namespace

bool ContentChrome::keepIfSessionEnds(const UnsavedEdits &edits)
{
    if (!edits.dirty || !SystemEvents::isTerminating())
        return false;
    keepForLater(edits);
    if (edits.discard)
        edits.discard();
    return true;
}

void ContentChrome::watchQuitting()
{
    QuitWatch::quitting();
}

bool ContentChrome::isAskingAboutUnsavedEdits(const QWidget *window)
{
    const auto it = openQuestions().constFind(window);
    return it != openQuestions().constEnd() && it->box;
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
    if (QuitWatch::quitting()) {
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
