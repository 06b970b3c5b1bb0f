#include "Preview/ContentChrome.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Preview/ContentPages.h"
#include "Preview/WebFindBar.h"
#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"
#include "UI/ImageResources.h"
#include "UI/PanelStyle.h"

#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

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
    textView->highlighter()->setLanguage(language);
    textView->setPlainText(content.text);
    textView->document()->setModified(false);
    const bool writable = content.outcome == TextContent::Outcome::loaded && url.isLocalFile();
    textView->setReadOnly(!writable);
    return writable;
}
