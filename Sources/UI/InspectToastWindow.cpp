#include "UI/InspectToastWindow.h"

#include "Platform/Theme.h"
#include "UI/TextDrawing.h"

#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

InspectToastWindow::InspectToastWindow()
    : FloatingPanel(false)
    , m_content(new ToastPanelContent(this))
{
    setCornerRadius(16);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    resize(200, 48);
    setAlpha(0);
}

InspectToastWindow::~InspectToastWindow()
{
    m_hide.cancel();
}

ToastKind InspectToastWindow::inferKind(const QString &firstLine)
{
    if (firstLine.contains(QStringLiteral("✓")) && !firstLine.toLower().contains(QStringLiteral("copied")) &&
        !firstLine.contains(QStringLiteral("复制")) && !firstLine.contains(QStringLiteral("拷贝")))
        return ToastKind::Success;
    return ToastKind::Info;
}

InspectToastWindow::Layout InspectToastWindow::layout(const QString &message, std::optional<ToastKind> kind,
                                                      const QSizeF &windowSize, std::optional<double> duration)
{
    Layout result;
    const qsizetype lineBreak = message.indexOf(QLatin1Char('\n'));
    const QString firstLine = lineBreak < 0 ? message : message.left(lineBreak);
    if (lineBreak >= 0)
        result.detail = message.mid(lineBreak + 1);
    QString title = firstLine;
    title.remove(QStringLiteral("✓"));
    auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (!title.isEmpty() && isBlank(title.front()))
        title.remove(0, 1);
    while (!title.isEmpty() && isBlank(title.back()))
        title.chop(1);
    result.title = title;
    result.kind = kind ? *kind : inferKind(firstLine);

    const qreal largestWidth = std::max(160.0, windowSize.width() / 2);
    const qreal largestHeight = std::max(48.0, windowSize.height() / 2);
    qreal textWidth = std::ceil(TextDrawing::unwrappedWidth(title, ToastStyle::titleFont()));
    if (result.detail)
        textWidth = std::max(textWidth, std::ceil(TextDrawing::unwrappedWidth(*result.detail, ToastStyle::detailFont())));
    textWidth = std::max(textWidth, 0.0);
    const qreal width = std::clamp(textWidth + 78, std::min(200.0, largestWidth), largestWidth);
    const qreal column = width - 78;

    const qreal titleAllowance =
        result.detail ? std::max(largestHeight - 27, 18.0) : std::max(largestHeight - 30, 18.0);
    const qreal titleHeight = std::min(
        std::ceil(TextDrawing::wrappedHeight(title, ToastStyle::titleFont(), column, TextDrawing::Wrap::Words)),
        titleAllowance);
    qreal height;
    if (result.detail) {
        const qreal detailAllowance = std::max(titleAllowance - titleHeight - 3, 16.0);
        const qreal detailHeight = std::min(std::ceil(TextDrawing::wrappedHeight(*result.detail, ToastStyle::detailFont(),
                                                                                 column, TextDrawing::Wrap::Characters)),
                                            detailAllowance);
        height = titleHeight + 3 + detailHeight + 27;
    } else {
        height = titleHeight + 30;
    }
    height = std::clamp(height, 48.0, largestHeight);
    result.size = QSizeF(width, height);
    result.duration = duration ? *duration : (result.detail ? 3.0 : 1.4);
    return result;
}

InspectToastWindow::Layout InspectToastWindow::wholeLayout(const QString &message)
{
    // Laid out as over a window twice the widest card and taller than any screen: nothing of the text is cut.
    Layout result = layout(message, std::nullopt, QSizeF(2 * wholeWidth, 1 << 16));
    result.duration = std::max(result.duration, readingTime(result.title + result.detail.value_or(QString())));
    return result;
}

double InspectToastWindow::readingTime(const QString &text)
{
    double seconds = 1.5;
    for (const QChar c : text) {
        if (c.isSpace() || c.isLowSurrogate())
            continue;
        // A Chinese character carries about as much as a short word.
        seconds += c.script() == QChar::Script_Han ? 0.2 : 0.08;
    }
    return std::min(seconds, 20.0);
}

void InspectToastWindow::showWhole(const QString &message, QWidget *over)
{
    if (over)
        showCard(wholeLayout(message), over);
}

void InspectToastWindow::show(const QString &message, std::optional<ToastKind> kind, QWidget *over,
                              std::optional<double> duration)
{
    if (!over)
        return;
    showCard(layout(message, kind, over->window()->frameGeometry().size(), duration), over);
}

void InspectToastWindow::showCard(const Layout &toast, QWidget *over)
{
    m_content->showCard();
    ToastCardView *card = m_content->card();
    card->kind = toast.kind;
    card->title = toast.title;
    card->detail = toast.detail;
    // Read by screen readers as it is shown: the title, then the detail.
    card->setAccessibleName(toast.title);
    card->setAccessibleDescription(toast.detail.value_or(QString()));
    card->update();
    present(toast.size, over, toast.duration);
}

void InspectToastWindow::showShortcuts(QWidget *over)
{
    m_content->showShortcuts();
    present(QSizeF(ToastShortcutsView::designSize), over, 7.0);
}

void InspectToastWindow::present(const QSizeF &size, QWidget *over, double duration)
{
    if (!over)
        return;
    QWidget *window = over->window();
    m_hide.cancel();
    ++m_presentations;
    const QRectF frame = window->frameGeometry();
    QPoint target(int(std::round(frame.center().x() - size.width() / 2)),
                  int(std::round(frame.center().y() - size.height() / 2)));
    const QSize pixels(int(std::round(size.width())), int(std::round(size.height())));
    // A card larger than a window near the screen's edge stays on the screen.
    if (const QScreen *screen = window->screen()) {
        const QRect area = screen->availableGeometry();
        target.setX(std::clamp(target.x(), area.left(), std::max(area.left(), area.right() + 1 - pixels.width())));
        target.setY(std::clamp(target.y(), area.top(), std::max(area.top(), area.bottom() + 1 - pixels.height())));
    }
    attachTo(window);
    const bool still = Theme::reduceMotion();
    stopAnimation();
    setGeometry(QRect(still ? target : target + QPoint(0, 8), pixels));
    setAlpha(0);
    QWidget::show();
    raise();
    animate(1, QRect(target, pixels), 0.18);
    m_hide = Dispatch::mainAfter(duration, this, [this] { hideNow(); });
}

void InspectToastWindow::hideNow()
{
    const quint64 presentation = m_presentations;
    animate(0, std::nullopt, 0.2, [this, presentation] {
        // A newer toast shown while this one faded keeps the panel for its own time.
        if (presentation != m_presentations)
            return;
        detach();
        QWidget::hide();
    });
}
