#include "UI/InspectToastWindow.h"

#include "Platform/Theme.h"
#include "UI/TextDrawing.h"

#include <QScreen>

#include <algorithm>
#include <cmath>

InspectToastWindow::InspectToastWindow()
    : FloatingPanel(false)
    , m_content(ToastPanelContent::filling(this))
{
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
                                                      const QSizeF &windowSize, std::optional<double> duration,
                                                      std::optional<qreal> roomWidth)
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

    // A message is never cut: the card takes the lines its text wraps to. Over a small window it may be wider
    // than half the window, so a reason is not wrapped into a column of a few words.
    const qreal room = roomWidth.value_or(windowSize.width());
    const qreal largestWidth = std::max(std::min(std::max(windowSize.width() / 2, 360.0), room - 32), 200.0);
    qreal textWidth = std::ceil(TextDrawing::unwrappedWidth(title, ToastStyle::titleFont()));
    if (result.detail)
        textWidth = std::max(textWidth, std::ceil(TextDrawing::unwrappedWidth(*result.detail, ToastStyle::detailFont())));
    textWidth = std::max(textWidth, 0.0);
    const qreal width = std::clamp(textWidth + 78, 200.0, largestWidth);
    const qreal column = width - 78;

    const qreal titleHeight =
        std::ceil(TextDrawing::wrappedHeight(title, ToastStyle::titleFont(), column, TextDrawing::Wrap::Words));
    qreal height = titleHeight + 30;
    if (result.detail) {
        const qreal detailHeight = std::ceil(
            TextDrawing::wrappedHeight(*result.detail, ToastStyle::detailFont(), column, TextDrawing::Wrap::Characters));
        height = titleHeight + 3 + detailHeight + 27;
    }
    result.size = QSizeF(width, std::max(height, 48.0));
    result.duration = duration ? *duration : (result.detail ? 3.0 : 1.4);
    return result;
}

QPoint InspectToastWindow::placement(const QSizeF &size, const QRect &room, const QRect &screen)
{
    const QPointF centre = QRectF(room).center();
    const qreal x = centre.x() - size.width() / 2;
    qreal y = centre.y() - size.height() / 2;
    if (size.height() > room.height())
        y = room.top();
    QPoint point(int(std::round(x)), int(std::round(y)));
    if (screen.isValid()) {
        const QRect inside = screen.adjusted(8, 8, -8, -8);
        point.setX(std::clamp(point.x(), inside.left(), std::max(inside.left(), inside.right() + 1 - int(size.width()))));
        point.setY(std::clamp(point.y(), inside.top(), std::max(inside.top(), inside.bottom() + 1 - int(size.height()))));
    }
    return point;
}

QRect InspectToastWindow::roomOnScreen(QWidget *window) const
{
    const QRect frame = window->frameGeometry();
    if (!m_room)
        return frame;
    const QRect room = m_room();
    if (room.isEmpty())
        return frame;
    return QRect(window->mapToGlobal(room.topLeft()), room.size());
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
    QWidget *window = over->window();
    showCard(layout(message, kind, window->frameGeometry().size(), duration, roomOnScreen(window).width()), over);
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
    const QScreen *screen = window->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // Taller than the screen only for a message no one could read whole anyway.
    const QSize pixels(int(std::round(size.width())),
                       int(std::round(available.isValid() ? std::min(size.height(), available.height() - 16.0)
                                                          : size.height())));
    const QPoint target = placement(QSizeF(pixels), roomOnScreen(window), available);
    attachTo(window);
    const bool still = Theme::reduceMotion();
    stopAnimation();
    setGeometry(QRect(still ? target : target + QPoint(0, 8), pixels));
    setAlpha(0);
    QWidget::show();
    raise();
    // The card's time counts from when it is whole on the screen: a main thread held up while it fades in (a
    // hundred pictures arriving at once on a slow machine) must not use up the time to read it.
    const quint64 presentation = m_presentations;
    animate(1, QRect(target, pixels), 0.18, [this, presentation, duration] {
        if (presentation == m_presentations)
            m_hide = Dispatch::mainAfter(duration, this, [this] { hideNow(); });
    });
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
