#include "UI/ErrorTooltip.h"

#include "Core/ScreenManager.h"
#include "UI/TextDrawing.h"
#include "UI/ToastPanelContent.h"

#include <cmath>

ErrorTooltip::ErrorTooltip()
    : FloatingPanel(true)
    , m_content(ToastPanelContent::filling(this))
{
}

ErrorTooltip::~ErrorTooltip()
{
    m_autoHide.cancel();
}

QSizeF ErrorTooltip::sizeFor(const QString &message)
{
    const QFont font = ToastStyle::titleFont();
    const qreal textWidth = std::max(std::ceil(TextDrawing::unwrappedWidth(message, font)), 0.0);
    const qreal width = std::clamp(textWidth + 78, 200.0, 420.0);
    const qreal textHeight =
        std::min(std::ceil(TextDrawing::wrappedHeight(message, font, width - 78, TextDrawing::Wrap::Words)), 170.0);
    const qreal height = std::clamp(textHeight + 30, 48.0, 200.0);
    return {width, height};
}

void ErrorTooltip::show(const QString &message, const QPointF &point, double duration)
{
    m_content->showCard();
    ToastCardView *card = m_content->card();
    card->kind = ToastKind::Error;
    card->title = message;
    card->detail.reset();
    card->setAccessibleName(message);
    card->setAccessibleDescription(QString());
    card->update();

    const QSizeF size = sizeFor(message);
    const QRectF frame = ScreenManager::adjustedFrame(size, point, offset);
    ++m_shows;
    stopAnimation();
    setGeometry(frame.toRect());
    setAlpha(0);
    QWidget::show();
    raise();
    animate(1, std::nullopt, 0.18);
    m_autoHide.cancel();
    m_autoHide = Dispatch::mainAfter(duration, this, [this] { hide(); });
}

void ErrorTooltip::hide()
{
    m_autoHide.cancel();
    if (!isVisible())
        return;
    const quint64 shown = m_shows;
    animate(0, std::nullopt, 0.2, [this, shown] {
        // A message shown while this one faded stays for its own time.
        if (shown == m_shows)
            QWidget::hide();
    });
}
