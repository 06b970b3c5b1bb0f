#include "Inspect/CompressionProgressView.h"

#include "Core/LanguageService.h"
#include "UI/PanelButton.h"
#include "UI/PanelStyle.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr int margin = 18;
constexpr int barTop = 52;
constexpr int barHeight = 6;
} // namespace

CompressionProgressView::CompressionProgressView(QWidget *parent, std::function<void()> cancel)
    : QWidget(parent)
    , m_cancel(std::move(cancel))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_title = new QLabel(LanguageService::tr("Compressing…"), this);
    m_title->setFont(PanelStyle::inspectFont(13, QFont::DemiBold));
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, PanelStyle::textPrimary());
    m_title->setPalette(palette);
    m_title->setGeometry(margin, 16, cardWidth - 2 * margin, 24);
    m_cancelButton = new PanelButton(LanguageService::tr("Cancel"), [this] {
        if (m_cancel)
            m_cancel();
        close();
        deleteLater();
    }, this);
    const QSize button = m_cancelButton->sizeHint();
    m_cancelButton->setGeometry(cardWidth - margin - button.width(), cardHeight - 12 - button.height(),
        button.width(), button.height());
    parent->installEventFilter(this);
    place();
}

void CompressionProgressView::setFraction(double fraction)
{
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    if (std::abs(clamped - m_fraction) < 0.001)
        return;
    m_fraction = clamped;
    update();
}

void CompressionProgressView::place()
{
    const QWidget *over = parentWidget();
    setGeometry((over->width() - cardWidth) / 2, (over->height() - cardHeight) / 2, cardWidth, cardHeight);
    raise();
}

bool CompressionProgressView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void CompressionProgressView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(card, PanelStyle::surfaceElevated());
    painter.setPen(QPen(PanelStyle::hairline(), 1));
    painter.drawPath(card);

    const QRectF track(margin, barTop, cardWidth - 2 * margin, barHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PanelStyle::controlFill());
    painter.drawRoundedRect(track, barHeight / 2.0, barHeight / 2.0);
    if (m_fraction > 0) {
        QRectF filled = track;
        filled.setWidth(std::max(track.width() * m_fraction, double(barHeight)));
        painter.setBrush(PanelStyle::accent());
        painter.drawRoundedRect(filled, barHeight / 2.0, barHeight / 2.0);
    }
    painter.setPen(PanelStyle::textSecondary());
    painter.setFont(PanelStyle::inspectFont(11, QFont::Normal));
    painter.drawText(QRectF(margin, barTop + barHeight + 8, 120, 20), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("%1%").arg(int(std::lround(m_fraction * 100))));
}
