#include "WidgetWindows/WidgetMarketIconTile.h"

#include "UI/PanelCenteredTextView.h"
#include "UI/PanelStyle.h"
#include "WidgetWindows/WidgetMarketIconLoader.h"

#include <QPainter>
#include <QPainterPath>

WidgetMarketIconTile::WidgetMarketIconTile(QWidget *parent)
    : QWidget(parent)
    , m_monogramLabel(new PanelCenteredTextView(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_monogramLabel->setFont(PanelStyle::inspectFont(15, QFont::DemiBold));
    m_monogramLabel->setTextColor(PanelStyle::textSecondary());
}

QString WidgetMarketIconTile::monogram() const
{
    return m_monogramLabel->string();
}

void WidgetMarketIconTile::configure(const QString &monogram, const QColor &tint,
                                     const std::optional<QString> &iconURL)
{
    m_monogramLabel->setString(monogram);
    m_monogramLabel->setAccessibleName(monogram);
    m_tint = tint;
    m_pendingURL = iconURL;
    update();
    if (!iconURL)
        return;
    const QString address = *iconURL;
    WidgetMarketIconLoader::load(address, this, [this, address](const QImage &image) {
        if (m_pendingURL == address)
            applyIcon(image);
    });
}

void WidgetMarketIconTile::applyIcon(const QImage &image)
{
    m_icon = image;
    m_monogramLabel->hide();
    update();
}

void WidgetMarketIconTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_monogramLabel->setGeometry(rect());
}

void WidgetMarketIconTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, m_tint);
    if (!m_icon.isNull()) {
        // Fills the tile, keeping the picture's proportions; the overflow is cut off.
        painter.save();
        painter.setClipPath(path);
        const QSizeF fitted = QSizeF(m_icon.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                            fitted.height());
        painter.drawImage(target, m_icon);
        painter.restore();
    }
    painter.strokePath(path.translated(0, 0), QPen(PanelStyle::withAlpha(Qt::white, 0.08), 1));
}
